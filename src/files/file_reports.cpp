// The reports that end the run when a file of the kit or of the machine
// cannot be copied or written.
#include <cstdio>

#include "files/files_internal.h"
#include "host/cp866.h"
#include "ui/error_dialog.h"

void report_file_failure(ErrorCode code, const char* name) {
    std::snprintf(error_context, sizeof error_context, "%s", name);
    report_fatal(code);
}

void report_not_written(const char* path) {
    std::snprintf(error_context, sizeof error_context, "Ошибка создания %s"_cp, path);
    report_fatal(msg_cannot_create_file, DetailMode::with_system_error);
}
