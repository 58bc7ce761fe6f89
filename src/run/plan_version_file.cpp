// The version file of an update: the installed version (and the answer to
// the first forms question) in the file "version" of the installation
// directory, for the package to read at its next start.
#include "run/plan_version_file.h"

#include <cstdio>
#include <cstring>

#include "host/cp866.h"
#include "host/dos.h"
#include "host/dos_paths.h"
#include "run/run_context.h"
#include "ui/error_dialog.h"

void write_version_file(const char* text) {
    dos_setdisk(run_context.target_drive);
    static_cast<void>(enter_path(run_context.target_dir));
    if (dos_replace_file("version", text, std::strlen(text)) != 0) {
        std::snprintf(error_context, sizeof error_context, "Ошибка создания %c:%sversion"_cp,
                      run_context.target_letter, run_context.target_dir);
        report_fatal(msg_cannot_create_file, DetailMode::with_system_error);
    }
    static_cast<void>(enter_path(run_context.target_dir));
}
