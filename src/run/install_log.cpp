// The installation log: standard output reopened on "\ins_info.$$$" in the
// root of the target drive, or of drive C: when the target refuses it.
#include "run/install_log.h"

#include <cstdio>

#include "host/cp866.h"
#include "host/dos.h"
#include "run/run_context.h"
#include "ui/error_dialog.h"

namespace {

bool reopen_log_on(int drive) {
    dos_setdisk(drive);
    dos_chdir("\\");
    // dos_setdisk leaves the current drive as it was when the drive does
    // not exist; the log must not land on whatever drive that was.
    if (dos_getdisk() != drive) return false;
    return dos_reopen_stdout("\\ins_info.$$$", "wt+") == 0;
}

}  // namespace

void open_install_log() {
    if (reopen_log_on(run_context.target_drive) || reopen_log_on(dos_drive_c)) {
        run_context.log_open = true;
        return;
    }
    std::snprintf(error_context, sizeof error_context, "%s", "Ошибка создания \\ins_info.$$$"_cp);
    report_fatal(msg_cannot_create_file, DetailMode::with_system_error);
}
