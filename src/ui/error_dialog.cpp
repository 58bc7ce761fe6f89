// The error dialog: every failure of the run is shown here as a numbered
// message in a red window, logged, and then either the run goes on or it
// ends through abort_run.
#include <cstdio>
#include <cstring>

#include "host/bios.h"
#include "host/cp866.h"
#include "host/dos.h"
#include "run/run_context.h"
#include "ui/error_dialog.h"
#include "ui/title_screen.h"
#include "ui/window.h"

char error_context[80];

namespace {

constexpr int window_top = 13;
constexpr int window_left = 1;
constexpr int window_bottom = 21;  // grows by `extra` rows for long messages
constexpr int window_right = 49;
constexpr int border_attr = 0x13;
constexpr int text_attr = 0x4F;
constexpr int context_attr = 0x4E;
constexpr int prompt_attr = 0x4B;
constexpr int status_attr = 0x4F;
constexpr int status_key_attr = 0x4E;

// Long enough for the longest catalogue text and for message 267 with a
// version text of 98 characters.
constexpr std::size_t message_size = 400;
// Lines wider than the 47-column interior are not shown at all, so a line
// cut at this size stays hidden just the same.
constexpr std::size_t line_size = 128;

const char* prompt_text(int prompt_mode) {
    switch (prompt_mode) {
    case 0: return "Нажмите любую клавишу для продолжения"_cp;
    case 1: return "Любая клавиша - выход из программы"_cp;
    default: return nullptr;
    }
}

// Prints the message line by line from `row`; the piece after the last line
// break is printed too, even when empty. Returns the row after the last line.
int print_message_lines(int row, const char* message) {
    const char* start = message;
    for (;;) {
        const char* end = std::strchr(start, '\n');
        std::size_t length = end ? static_cast<std::size_t>(end - start) : std::strlen(start);
        char line[line_size];
        if (length >= sizeof line) length = sizeof line - 1;
        std::memcpy(line, start, length);
        line[length] = 0;
        win_print_centered(row++, text_attr, line);
        if (!end) return row;
        start = end + 1;
    }
}

int count_line_breaks(const char* text) {
    int count = 0;
    for (; *text; ++text)
        if (*text == '\n') ++count;
    return count;
}

void show_status_line() {
    screen_print(24, 0, status_attr,
                 "Enter.Продолжить                                                       F10.Выход"_cp);
    screen_print(24, 0, status_key_attr, "Enter");
    screen_print(24, 71, status_key_attr, "F10");
}

}  // namespace

void report_error(ErrorCode code, int prompt_mode, int detail_mode) {
    if (detail_mode == 0) return;
    // The number the failed operation left, before anything below changes it.
    const int system_error = dos_errno;
    // A caller may have filled the whole buffer; it is one line of text.
    error_context[sizeof error_context - 1] = 0;

    alert_beep();

    char message[message_size];
    if (const char* text = error_message(code)) {
        if (code == 267)
            std::snprintf(message, sizeof message, "%s%s%s", text, installed_version_text(),
                          "\nПосле ее запуска повторите установку.\n"_cp);
        else
            std::snprintf(message, sizeof message, "%s", text);
    } else {
        std::snprintf(message, sizeof message, "Неизвестная ошибка: 0x%4.4x"_cp, code);
        prompt_mode = 1;  // an unlisted code always ends the run
    }

    const bool group0 = code < 256;
    const bool with_system_line = detail_mode == 2;
    char system_line[80];
    std::snprintf(system_line, sizeof system_line, "DOS report: %s (%2d)",
                  system_error_text(system_error), system_error);

    int rows = count_line_breaks(message) + 1 + (group0 ? 1 : 0) + (with_system_line ? 1 : 0);
    int extra = rows >= 5 ? rows - 5 : 0;
    int row = rows >= 5 ? 0 : 1;

    // Short of memory the window cannot open: the text then goes into the
    // caller's window, which must not be closed afterwards.
    const bool opened = win_open(window_top, window_left, window_bottom + extra, window_right,
                                 BOX_DOUBLE, border_attr, text_attr) != 0;
    if (group0) win_print_centered(row++, context_attr, error_context);
    row = print_message_lines(row, message);
    if (with_system_line) win_print_centered(row++, text_attr, system_line);

    if (const char* prompt = prompt_text(prompt_mode))
        win_print_centered(5 + extra, prompt_attr, prompt);
    else if (prompt_mode == 2)
        show_status_line();

    std::uint16_t key = get_key();

    if (prompt_mode == 1 || prompt_mode == 2) {
        // Failures to write the log are not reported: the report goes on.
        if (group0) dos_printf("%s\n", error_context);
        dos_printf("Error! Type=%4x, Errno=%d\n", static_cast<unsigned>(code), system_error);
        dos_printf("%s", message);
        if (with_system_line) dos_printf("%s\n", system_line);
    }

    if (prompt_mode == 1 || (prompt_mode == 2 && key == KEY_F10)) abort_run();

    if (opened) win_close();
    print_footer_line();
}

void alert_beep() {
    for (int tone = 0; tone < 3; ++tone) {
        speaker_sound(800);
        speaker_delay(80);
        speaker_nosound();
        if (tone < 2) speaker_delay(20);
    }
}

const char* installed_version_text() {
    static char text[100];
    const char* const not_found = "на которую проводится наложение."_cp;

    DosFind found;
    if (dos_findfirst("kov.exe", &found, 0) == 0) {
        dos_findclose(&found);
        return "Бухгалтерия"_cp;
    }

    char path[128];
    if (std::strcmp(run_context.source_dir, "\\") == 0)
        std::snprintf(path, sizeof path, "%c:\\%s", run_context.source_letter, "version");
    else
        std::snprintf(path, sizeof path, "%c:%s\\%s", run_context.source_letter,
                      run_context.source_dir, "version");

    std::FILE* file = dos_fopen(path, "rt");
    if (!file) return not_found;
    // At most 98 characters of the first line.
    bool have_line = std::fgets(text, 99, file) != nullptr;
    std::fclose(file);
    if (!have_line) return not_found;

    // The line end goes (only a real one: a last line without it keeps its
    // last character), then trailing blanks, then the version number: the
    // trailing ASCII digits and punctuation. "KOV 9.6" leaves "KOV ".
    std::size_t length = std::strlen(text);
    if (length && text[length - 1] == '\n') --length;
    if (length && text[length - 1] == '\r') --length;
    while (length && text[length - 1] == ' ') --length;
    while (length) {
        unsigned char c = static_cast<unsigned char>(text[length - 1]);
        bool ascii_digit = c >= '0' && c <= '9';
        bool ascii_punct = (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
                           (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
        if (!ascii_digit && !ascii_punct) break;
        --length;
    }
    text[length] = 0;
    return text;
}
