// The error dialog: every failure of the run is shown here as a numbered
// message in a red window and logged; then either the run goes on or it
// ends through end_run.
#include "ui/error_dialog.h"

#include <cstdio>
#include <cstring>

#include "host/bios.h"
#include "host/cp866.h"
#include "host/dos.h"
#include "host/end_of_run.h"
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

ErrorAnswer error_dialog(ErrorCode code, int prompt_mode, int detail_mode, const char* program_text) {
    if (detail_mode == 0) return ErrorAnswer::go_on;
    // The number the failed operation left, before anything below changes it.
    const int system_error = dos_errno;
    // A caller may have filled the whole buffer; it is one line of text.
    error_context[sizeof error_context - 1] = 0;

    alert_beep();

    char message[message_size];
    if (const char* text = error_message(code)) {
        if (code == 267)
            std::snprintf(message, sizeof message, "%s%s%s", text, program_text ? program_text : "",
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

    if (opened) win_close();
    print_footer_line();
    return prompt_mode == 1 || (prompt_mode == 2 && key == KEY_F10) ? ErrorAnswer::end_run
                                                                    : ErrorAnswer::go_on;
}

void report_error(ErrorCode code, int prompt_mode, int detail_mode, const char* program_text) {
    if (error_dialog(code, prompt_mode, detail_mode, program_text) == ErrorAnswer::end_run) end_run();
}

void alert_beep() {
    for (int tone = 0; tone < 3; ++tone) {
        speaker_sound(800);
        speaker_delay(80);
        speaker_nosound();
        if (tone < 2) speaker_delay(20);
    }
}
