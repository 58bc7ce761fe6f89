// The entry routine: start-up in its fixed order, then the steps of the run.
#include <cstdio>
#include <cstring>

#include "host/cp866.h"
#include "host/dos.h"
#include "host/dos_paths.h"
#include "host/dos_string.h"
#include "host/end_of_run.h"
#include "run/description.h"
#include "run/plan.h"
#include "run/run_context.h"
#include "run/variants.h"
#include "ui/error_dialog.h"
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
    if (!copy) report_error(257, 1, 1);
    std::memcpy(copy, path, length + 1);
    run_context.saved_path = copy;
    dos_putenv("PATH=;");
}

}  // namespace

int installer_main(int argc, char** argv) {
    // 1. The run context. From here on, whatever ends the run from below
    // (the error dialog among others) ends it through abort_run.
    reset_run_context();
    set_end_of_run(abort_run);

    // 2-4. Where the distribution is: the program's own drive and directory.
    char* program = argv[0];
    dos_strupr(program);
    run_context.source_letter = program[0];
    run_context.source_drive = static_cast<std::int16_t>(program[0] - 'A');
    take_program_directory(program);

    // 5. Into the program's directory (a failure shows at the next step).
    dos_setdisk(run_context.source_drive);
    static_cast<void>(enter_path(run_context.source_dir));

    // 6. The optional argument names the distribution directory.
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

    // 7. The display.
    display_init();

    // 8. The description file.
    DosFind found{};
    if (dos_findfirst("*.###", &found, 0) != 0) report_error(256, 1, 1);
    std::snprintf(description_file_name, sizeof description_file_name, "%s", found.name);
    description_file_size = found.size;

    // 9. Several descriptions: the operator chooses the variant.
    bool several = dos_findnext(&found) == 0;
    dos_findclose(&found);
    if (several) {
        title_screen("У С Т А Н О В К А      П Р О Г Р А М М Ы"_cp);
        if (choose_variant(description_file_name, &description_file_size) != 0) {
            win_close();
            screen_clear(7);
            cursor_show();
            dos_exit(0);
        }
        win_close();
    }

    // 10. The critical-error handler. Disk errors never prompt on this host:
    // every failing disk call already comes back to its caller as a failure,
    // which is all the handler would do. Installing it is recording that it
    // is in force; abort_run takes the mark back.
    run_context.handler_installed = true;

    // 11. The description.
    read_description();

    // 12. The title screen stays behind everything that follows.
    title_screen(run_context.description.title);

    // 13. PATH is ";" for the rest of the run.
    save_and_clear_path();

    // The run.
    run_installation_plan();
    // Entry processing (disk 1, then every entry) and completion follow the
    // plan here, in that order; completion ends the run itself. Until they
    // are called, the run ends through the orderly exit.
    abort_run();
}
