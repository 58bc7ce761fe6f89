// The installation plan: the target dialog, the log, and the checks of the
// distribution diskette.
#include "run/plan.h"

#include <cstdio>

#include "host/cp866.h"
#include "host/dos.h"
#include "host/dos_string.h"
#include "run/abort_run.h"
#include "run/install_log.h"
#include "run/run_context.h"
#include "ui/dialogs.h"
#include "ui/error_dialog.h"
#include "ui/title_screen.h"

namespace {

// A plain file (not a directory) of that name in the current directory.
bool file_in_current_directory(const char* name) {
    unsigned attrib = 0;
    return dos_getfileattr(name, &attrib) == 0 && (attrib & FA_DIREC) == 0;
}

// Entry 0 names the installation directory; the dialog edits it, and every
// later entry that named the same directory follows the change. Backing out
// of the dialog ends the run (on the drive the emptied path names, that is
// on none: the current drive stays).
void choose_target() {
    auto& names = run_context.description.entry_names;
    char original[sizeof names[0]];
    std::snprintf(original, sizeof original, "%s", names[0]);
    TargetChoice start;
    start.letter = run_context.target_letter;
    start.drive = run_context.target_drive;
    start.network_version = run_context.network_version;
    start.server_install = run_context.server_install;
    TargetChoice choice = target_dialog(names[0], start);
    run_context.target_letter = choice.letter;
    run_context.target_drive = choice.drive;
    run_context.network_version = choice.network_version;
    run_context.server_install = choice.server_install;
    if (!choice.completed) abort_run();
    std::snprintf(run_context.target_dir, sizeof run_context.target_dir, "%s", names[0]);
    for (int i = 1; i < entry_name_slots && names[i][0] != 0; ++i)
        if (dos_stricmp(names[i], original) == 0)
            std::snprintf(names[i], sizeof names[i], "%s", names[0]);
}

}  // namespace

void run_installation_plan() {
    choose_target();
    open_install_log();
}

int check_disk1_files() {
    dos_setdisk(run_context.source_drive);
    // An empty source directory is the root of the drive.
    const char* dir = run_context.source_dir[0] ? run_context.source_dir : "\\";
    dos_chdir(dir);
    show_status("   Проверка дисков   "_cp);
    const auto& files = run_context.description.disk1_files;
    for (int i = 0; i <= max_disk1_files && files[i][0] != 0; ++i) {
        if (!file_in_current_directory(files[i])) {
            std::snprintf(error_context, sizeof error_context, "Не найден файл %c:\\%.13s"_cp,
                          run_context.source_letter, files[i]);
            return 0;
        }
    }
    return plan_check_passed;
}
