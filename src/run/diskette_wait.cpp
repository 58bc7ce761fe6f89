// The wait for a labelled diskette: the operator is asked to put it in the
// drive until the file that shows it is there.
#include <cstdio>
#include <cstring>

#include "host/cp866.h"
#include "host/dos.h"
#include "host/dos_paths.h"
#include "run/entries.h"
#include "run/plan.h"
#include "run/run_context.h"
#include "ui/error_dialog.h"
#include "ui/title_screen.h"

const char* const first_diskette_label = "ДИСК 1"_cp;

namespace {

// A plain file (not a directory) of that name in the current directory.
bool file_here(const char* name) {
    unsigned attrib = 0;
    return dos_getfileattr(name, &attrib) == 0 && (attrib & FA_DIREC) == 0;
}

// Into the distribution directory of the source drive; false when it
// cannot be entered.
bool enter_source_directory() {
    dos_setdisk(run_context.source_drive);
    return enter_path(run_context.source_dir) == 0;
}

}  // namespace

void wait_for_diskette(const char* label, const char* file) {
    if (!enter_source_directory()) report_fatal(msg_diskette_removed);
    // The label may be error_context itself; it is copied before the
    // buffer is written.
    char shown[sizeof error_context];
    std::snprintf(shown, sizeof shown, "%s", label);
    std::snprintf(error_context, sizeof error_context, "%s", shown);

    ErrorCode code = msg_insert_diskette;
    PromptMode prompt = PromptMode::any_key_continues;
    // A medium change leaves the drive at the root of the new diskette, so
    // the distribution directory is entered again before every look.
    while (!file_here(file)) {
        report_error(code, prompt, DetailMode::message);
        code = msg_file_not_on_diskette;
        prompt = PromptMode::enter_or_f10;
        show_status("   Проверка дисков   "_cp);
        std::snprintf(error_context, sizeof error_context, "Не найден файл %c:%s"_cp,
                      run_context.source_letter, file);
        static_cast<void>(enter_source_directory());
    }

    if (std::strcmp(shown, first_diskette_label) != 0) return;
    static_cast<void>(enter_path(run_context.source_dir));
    while (check_disk1_files() != plan_check_passed)
        report_error(msg_file_not_on_diskette, PromptMode::enter_or_f10, DetailMode::message);
}
