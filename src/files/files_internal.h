// What the routines of the file transfer share. Private to src/files.
#pragma once

#include <cstddef>
#include <cstdio>

#include "ui/message_codes.h"

// Copies the rest of `from` into `to` through buffer; the number of bytes
// copied, or -1 when a read or a write failed.
long copy_to_end(std::FILE* from, std::FILE* to, char* buffer, std::size_t size);

// Ends the run with a report about one file: error_context names it (the
// text as given), the log keeps dos_errno as it stands.
[[noreturn]] void report_file_failure(ErrorCode code, const char* name);
// Ends the run with message 2 and the system error line: the file of path
// could not be written ("Ошибка создания PATH").
[[noreturn]] void report_not_written(const char* path);
