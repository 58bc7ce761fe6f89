// The error dialog and its message catalogue.
#pragma once

#include <cstdint>

using ErrorCode = std::uint16_t;

// The one-line context a caller fills before reporting a group-0 code.
extern char error_context[80];

// code, prompt mode (0 continue on any key, 1 end the run after a key,
// 2 Enter continues and F10 ends), detail mode (0 nothing, 1 message,
// 2 message and the system error line). Returns only when the run goes on.
void report_error(ErrorCode code, int prompt_mode, int detail_mode);
// The catalogue text of a code, or nullptr for an unlisted code.
const char* error_message(ErrorCode code);
// The English text of a system error number (entry 14 above 22).
const char* system_error_text(int number);
void alert_beep();
// The third line of message 267 (at most 98 characters).
const char* installed_version_text();
