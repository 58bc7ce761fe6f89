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
#include "ui/palette.h"
#include "ui/title_screen.h"
#include "ui/window.h"

char error_context[80];

namespace {

constexpr int window_top = 13;
constexpr int window_left = 1;
constexpr int window_bottom = 21;  // grows by `extra` rows for long messages
constexpr int window_right = 49;

// Long enough for the longest catalogue text and for message 267 with a
// version text of 98 characters.
constexpr std::size_t message_size = 400;
// Lines wider than the 47-column interior are not shown at all, so a line
// cut at this size stays hidden just the same.
constexpr std::size_t line_size = 128;

// The prompt in the window; the Enter/F10 choice has its legend on row 24
// instead.
const char* prompt_text(PromptMode prompt) {
    switch (prompt) {
    case PromptMode::any_key_continues: return "Нажмите любую клавишу для продолжения"_cp;
    case PromptMode::any_key_ends: return "Любая клавиша - выход из программы"_cp;
    case PromptMode::enter_or_f10: break;
    }
    return nullptr;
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
        win_print_centered(row++, attr_error_text, line);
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

}  // namespace

ErrorAnswer error_dialog(ErrorCode code, PromptMode prompt, DetailMode detail,
                         const char* program_text) {
    if (detail == DetailMode::none) return ErrorAnswer::go_on;
    // The number the failed operation left, before anything below changes it.
    const int system_error = dos_errno;
    // A caller may have filled the whole buffer; it is one line of text.
    error_context[sizeof error_context - 1] = 0;

    alert_beep();

    char message[message_size];
    if (!error_message_whole(code, program_text, message, sizeof message))
        prompt = PromptMode::any_key_ends;  // an unlisted code always ends the run

    const bool group0 = code < 256;
    const bool with_system_line = detail == DetailMode::with_system_error;
    char system_line[80];
    std::snprintf(system_line, sizeof system_line, "DOS report: %s (%2d)",
                  system_error_text(system_error), system_error);

    int rows = count_line_breaks(message) + 1 + (group0 ? 1 : 0) + (with_system_line ? 1 : 0);
    int extra = rows >= 5 ? rows - 5 : 0;
    int row = rows >= 5 ? 0 : 1;

    // Short of memory the window cannot open: the text then goes into the
    // caller's window, which must not be closed afterwards.
    const bool opened = win_open(window_top, window_left, window_bottom + extra, window_right,
                                 BOX_DOUBLE, attr_error_border, attr_error_text) != 0;
    if (group0) win_print_centered(row++, attr_error_context, error_context);
    row = print_message_lines(row, message);
    if (with_system_line) win_print_centered(row++, attr_error_text, system_line);

    if (const char* text = prompt_text(prompt))
        win_print_centered(5 + extra, attr_error_prompt, text);
    else
        show_key_legend(
            "Enter.Продолжить                                                       F10.Выход"_cp);

    std::uint16_t key = get_key();

    if (prompt != PromptMode::any_key_continues) {
        // Failures to write the log are not reported: the report goes on.
        if (group0) dos_printf("%s\n", error_context);
        dos_printf("Error! Type=%4x, Errno=%d\n", static_cast<unsigned>(code), system_error);
        dos_printf("%s", message);
        if (with_system_line) dos_printf("%s\n", system_line);
    }

    if (opened) win_close();
    print_footer_line();
    const bool ends = prompt == PromptMode::any_key_ends ||
                      (prompt == PromptMode::enter_or_f10 && key == KEY_F10);
    return ends ? ErrorAnswer::end_run : ErrorAnswer::go_on;
}

bool error_message_whole(ErrorCode code, const char* program_text, char* out, std::size_t size) {
    const char* text = error_message(code);
    if (!text) {
        std::snprintf(out, size, "Неизвестная ошибка: 0x%4.4x"_cp, code);
        return false;
    }
    if (code == msg_never_started)
        std::snprintf(out, size, "%s%s%s", text, program_text ? program_text : "",
                      "\nПосле ее запуска повторите установку.\n"_cp);
    else
        std::snprintf(out, size, "%s", text);
    return true;
}

void report_error(ErrorCode code, PromptMode prompt, DetailMode detail, const char* program_text) {
    if (error_dialog(code, prompt, detail, program_text) == ErrorAnswer::end_run) end_run();
}

void report_fatal(ErrorCode code, DetailMode detail, const char* program_text) {
    static_cast<void>(error_dialog(code, PromptMode::any_key_ends, detail, program_text));
    end_run();
}

void alert_beep() {
    for (int tone = 0; tone < 3; ++tone) {
        speaker_sound(800);
        speaker_delay(80);
        speaker_nosound();
        if (tone < 2) speaker_delay(20);
    }
}
