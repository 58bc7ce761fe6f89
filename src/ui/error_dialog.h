// The error dialog and its message catalogue.
#pragma once

#include <cstdint>

using ErrorCode = std::uint16_t;

// The one-line context a caller fills before reporting a group-0 code.
extern char error_context[80];

// What the operator chose in the error dialog.
enum class ErrorAnswer { go_on, end_run };

// Shows the report and logs it, and returns what the operator chose; it
// ends nothing itself. code, prompt mode (0 continue on any key, 1 end the
// run after a key, 2 Enter continues and F10 ends), detail mode (0 nothing
// at all, 1 message, 2 message and the system error line). Code 267 is
// completed with program_text, the program to start once (its third line).
[[nodiscard]] ErrorAnswer error_dialog(ErrorCode code, int prompt_mode, int detail_mode,
                                       const char* program_text = nullptr);
// error_dialog, then the end of the run (end_run) when that is the answer.
// Returns only when the run goes on.
void report_error(ErrorCode code, int prompt_mode, int detail_mode,
                  const char* program_text = nullptr);
// The catalogue text of a code, or nullptr for an unlisted code.
const char* error_message(ErrorCode code);
// The English text of a system error number (entry 14 above 22).
const char* system_error_text(int number);
void alert_beep();
