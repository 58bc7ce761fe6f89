// The entry routine: start-up in its fixed order, then the steps of the run.
#include <cstdio>
#include <cstring>

#include "host/cp866.h"
#include "host/dos.h"
#include "host/dos_paths.h"
#include "host/dos_string.h"
#include "host/end_of_run.h"
#include "run/abort_run.h"
#include "run/completion.h"
#include "run/description.h"
#include "run/entries.h"
#include "run/entry.h"
#include "run/plan.h"
#include "run/run_context.h"
#include "run/variants.h"
#include "ui/error_dialog.h"
#include "ui/palette.h"
#include "ui/title_screen.h"
#include "ui/window.h"

namespace {

// Exit status of the two early ends with a usage text.
constexpr int status_usage = 1;

void reset_run_context() {
    run_context.install_mode = 0;
    run_context.disk_number = 1;
    run_context.installed_version = 0;
    run_context.stand0o_present = 0;
    run_context.stand55a_recent = 0;
    run_context.stand550_present = 0;
    std::memcpy(run_context.description.version_key, "    ", 5);
    std::memset(run_context.source_dir, 0, sizeof run_context.source_dir);
}

// The directory of the program's path: without the drive and colon, cut
// just before the last backslash ("A:\INST\START.EXE" gives "\INST",
// "A:\START.EXE" gives "").
void take_program_directory(const char* program) {
    const char* last = std::strrchr(program, '\\');
    std::size_t length = 0;
    if (last && last - program > 2) length = static_cast<std::size_t>(last - program - 2);
    if (length >= sizeof run_context.source_dir) length = sizeof run_context.source_dir - 1;
    if (length) std::memcpy(run_context.source_dir, program + 2, length);
    run_context.source_dir[length] = 0;
}

bool description_present() {
    DosFind found;
    if (dos_findfirst("*.###", &found, 0) != 0) return false;
    dos_findclose(&found);
    return true;
}

// Saves PATH in a heap copy with 15 spare bytes and empties it for the run.
void save_and_clear_path() {
    const char* path = dos_getenv("PATH");
    if (!path) path = "";
    std::size_t length = std::strlen(path);
    char* copy = static_cast<char*>(dos_malloc(length + 15));
    if (!copy) report_fatal(msg_no_memory);
    std::memcpy(copy, path, length + 1);
    run_context.saved_path = copy;
    dos_putenv("PATH=;");
}

}  // namespace

int installer_main(int argc, char** argv) {
    // A clean run context; from here on whatever ends the run from below
    // (the error dialog among others) ends it through abort_run.
    reset_run_context();
    set_end_of_run(abort_run);

    // The distribution is where the program is: its own drive and directory.
    char* program = argv[0];
    dos_strupr(program);
    run_context.source_letter = program[0];
    run_context.source_drive = static_cast<std::int16_t>(program[0] - 'A');
    take_program_directory(program);

    // Into the program's directory; a failure shows at the description
    // search below, so the result is not looked at.
    dos_setdisk(run_context.source_drive);
    static_cast<void>(enter_path(run_context.source_dir));

    // The optional argument names the distribution directory instead; without
    // it, a program started other than from its batch file finds no
    // description here and says how to start it.
    if (argc < 2) {
        if (!description_present()) {
            dos_printf("%s", "Запуск инсталяции производится .BAT файлом \nНапример : START_B.BAT     \n"_cp);
            return status_usage;
        }
    } else {
        // A directory that does not fit source_dir would give wrong paths
        // later; it is refused like one that cannot be entered.
        bool fits = std::strlen(argv[1]) + 2 <= sizeof run_context.source_dir;
        if (!fits || dos_chdir(argv[1]) != 0) {
            dos_printf("%s", "\nУказан неправильный путь !\nВызов : START.EXE <Путь>\n"_cp);
            return status_usage;
        }
        std::snprintf(run_context.source_dir, sizeof run_context.source_dir, "\\%s", argv[1]);
    }

    // The display: colour or monochrome.
    display_init();

    // The description file: the first "*.###" of the distribution directory.
    DosFind found{};
    if (dos_findfirst("*.###", &found, 0) != 0) report_fatal(msg_no_description);
    std::snprintf(description_file_name, sizeof description_file_name, "%s", found.name);
    description_file_size = found.size;

    // Several descriptions: the operator chooses the variant under a title
    // screen of its own; leaving the list ends the program before anything
    // was changed.
    bool several = dos_findnext(&found) == 0;
    dos_findclose(&found);
    if (several) {
        title_screen("У С Т А Н О В К А      П Р О Г Р А М М Ы"_cp);
        if (choose_variant(description_file_name, &description_file_size) != 0) {
            win_close();
            screen_clear(attr_plain);
            cursor_show();
            dos_exit(0);
        }
        win_close();
    }

    // The critical-error handler. Disk errors never prompt on this host:
    // every failing disk call already comes back to its caller as a failure,
    // which is all the handler would do. Installing it is recording that it
    // is in force; abort_run takes the mark back.
    run_context.handler_installed = true;

    // The description, read whole and parsed into the run context.
    read_description();

    // The title screen with the kit's title stays behind everything that
    // follows.
    title_screen(run_context.description.title);

    // PATH is ";" for the rest of the run: the archives and every file
    // search see no other directories.
    save_and_clear_path();

    // The run: the plan, the entries from the diskettes, completion (which
    // ends the program).
    run_installation_plan();
    process_entries();
    complete_installation();
}
