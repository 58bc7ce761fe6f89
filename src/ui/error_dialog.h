// The error dialog: every failure of the run is reported through it as a
// numbered message (message_codes.h) in a red window and a record in the
// log.
#pragma once

#include <cstddef>

#include "ui/message_codes.h"

// The one-line context a caller fills before reporting a group-0 code.
extern char error_context[80];

// What the operator may do with a report.
enum class PromptMode {
    any_key_continues = 0,   // "Нажмите любую клавишу ..."; not logged
    any_key_ends = 1,        // "Любая клавиша - выход ..."; logged, the run ends
    enter_or_f10 = 2,        // the Enter/F10 legend on row 24; logged, F10 ends
};

// How much is reported.
enum class DetailMode {
    none = 0,                // nothing at all: no sound, window or record
    message = 1,             // the message
    with_system_error = 2,   // the message and the "DOS report:" line of dos_errno
};

// What the operator chose.
enum class ErrorAnswer { go_on, end_run };

// Shows the report and logs it, and returns what the operator chose; it
// ends nothing itself. An unlisted code is shown with its number and always
// answers end_run. Message 267 is completed with program_text, the program
// to start once (its third line).
[[nodiscard]] ErrorAnswer error_dialog(ErrorCode code, PromptMode prompt, DetailMode detail,
                                       const char* program_text = nullptr);
// error_dialog, then the end of the run (end_run) when that is the answer.
// Returns only when the run goes on.
void report_error(ErrorCode code, PromptMode prompt, DetailMode detail,
                  const char* program_text = nullptr);
// Reports with PromptMode::any_key_ends and ends the run after the key.
[[noreturn]] void report_fatal(ErrorCode code, DetailMode detail = DetailMode::message,
                               const char* program_text = nullptr);

// The catalogue text of a code, or nullptr for an unlisted code.
const char* error_message(ErrorCode code);
// The message of a code whole, as the dialog shows it (lines separated by
// "\n") and the log records it: the catalogue text, message 267 completed
// with program_text, or the number of an unlisted code. false for an
// unlisted code.
bool error_message_whole(ErrorCode code, const char* program_text, char* out, std::size_t size);
// The English text of a system error number (entry 14 above 22).
const char* system_error_text(int number);
// The three-tone alert that opens every report.
void alert_beep();
