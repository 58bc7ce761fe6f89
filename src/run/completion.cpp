// Completion, the normal end of the run: the package's tables marked for a
// network or a single-user installation, obsolete files removed, the
// first-installation marker, the start files, the machine's start-up
// files, the melody and the closing windows.
#include "run/completion.h"

#include <cstdio>
#include <cstring>

#include "files/file_transfer.h"
#include "files/system_files.h"
#include "host/bios.h"
#include "host/cp866.h"
#include "host/dos.h"
#include "host/dos_paths.h"
#include "host/dos_string.h"
#include "run/abort_run.h"
#include "run/run_context.h"
#include "ui/error_dialog.h"
#include "ui/palette.h"
#include "ui/title_screen.h"
#include "ui/window.h"

namespace {

// The mark of a table: three bytes at offset 169 of the file.
constexpr long mark_offset = 169;
constexpr std::size_t mark_length = 3;
const char* const network_mark = "CRC";
const char* const single_user_mark = "CSC";

struct Tone {
    unsigned hz, ms;
};
constexpr Tone melody[] = {{523, 300}, {659, 110}, {784, 110}, {1047, 400}};
constexpr unsigned melody_pause_ms = 25;

bool network_server() { return run_context.network_version == 1 && run_context.server_install == 1; }

// A full disk never ends in the success window: a file of the installation
// that could not be written for want of space ends the run with the file
// named. Other failures of these files are what the steps below say.
void end_if_disk_full(const char* name) {
    if (dos_errno != DOS_EDISKFULL) return;
    std::snprintf(error_context, sizeof error_context, "Ошибка создания %c:%s%s"_cp, run_context.target_letter,
                  run_context.target_dir, name);
    report_fatal(msg_cannot_create_file, DetailMode::with_system_error);
}

// Writes the mark into a table of the current directory. A table too short
// to hold it is left as it is rather than lengthened; either way the log
// says when a table was not marked, and a full disk ends the run.
void mark_table(const char* table, const char* mark) {
    long size = dos_filesize(table);
    if (size < 0) {
        dos_printf("mark %s not written: %s\n", table, system_error_text(dos_errno));
        return;
    }
    if (size < mark_offset + static_cast<long>(mark_length)) {
        dos_printf("mark %s not written: the table has %ld bytes\n", table, size);
        return;
    }
    std::FILE* file = dos_fopen(table, "r+b");
    bool written = file && std::fseek(file, mark_offset, SEEK_SET) == 0 &&
                   std::fwrite(mark, 1, mark_length, file) == mark_length;
    if (file && std::fclose(file) != 0) written = false;
    if (written) return;
    const int error = dos_errno;
    dos_printf("mark %s not written: %s\n", table, system_error_text(error));
    dos_errno = error;
    end_if_disk_full(table);
}

void mark_tables() {
    const char* mark = run_context.network_version == 1 ? network_mark : single_user_mark;
    const char* key_table = run_context.description.key_table;
    if (dos_stricmp(key_table, "dok") == 0) {
        mark_table("stand55d.dbf", mark);
        mark_table("stand55o.dbf", mark);
    } else {
        mark_table(key_table, mark);
    }
}

// Obsolete files of the description, moved into the installation
// directory; x.l00 is looked for as x.r00, the name it was kept under.
void remove_obsolete_files() {
    dos_chdir("\\");
    for (const auto& listed : run_context.description.obsolete_files) {
        if (listed[0] == 0) break;
        char path[80];
        std::snprintf(path, sizeof path, "%s", listed);
        if (char* l00 = std::strstr(path, "l00")) *l00 = 'r';
        if (!rebase_path(path, sizeof path, run_context.target_dir)) continue;
        static_cast<void>(dos_unlink(path));
    }
}

// first.ins: made by a new installation with its date, removed by an
// update. It is written whole or not at all; a marker that cannot be
// written is left out, unless the disk is full.
void first_installation_marker() {
    if (run_context.install_mode == install_update) {
        dos_setdisk(run_context.target_drive);
        dos_chdir("\\");
        static_cast<void>(enter_path(run_context.target_dir));
        static_cast<void>(dos_unlink("first.ins"));
        dos_errno = 0;
        dos_chdir("\\");
        return;
    }
    static_cast<void>(enter_path(run_context.target_dir));
    std::FILE* marker = dos_fopen_atomic("first.ins", "w", true);
    if (!marker) return end_if_disk_full("first.ins");
    if (std::fprintf(marker, "Первая установка: %s\n"_cp, date_string(0)) < 0) {
        const int error = dos_errno;
        dos_fdiscard(marker);
        dos_errno = error;
        return end_if_disk_full("first.ins");
    }
    if (std::fclose(marker) != 0) end_if_disk_full("first.ins");
}

void play_melody() {
    bool first = true;
    for (const Tone& tone : melody) {
        if (!first) speaker_delay(melody_pause_ms);
        first = false;
        speaker_sound(tone.hz);
        speaker_delay(tone.ms);
        speaker_nosound();
    }
}

}  // namespace

bool rebase_path(char* path, std::size_t size, const char* directory) {
    const char* rest = path[0] ? std::strchr(path + 1, '\\') : nullptr;
    if (!rest) return false;
    char work[160];
    int length = std::snprintf(work, sizeof work, "%s%s", directory, rest);
    if (length < 0 || static_cast<std::size_t>(length) >= size || static_cast<std::size_t>(length) >= sizeof work)
        return false;
    std::memcpy(path, work, static_cast<std::size_t>(length) + 1);
    return true;
}

void complete_installation() {
    dos_setdisk(run_context.target_drive);
    static_cast<void>(enter_path(run_context.target_dir));
    mark_tables();
    if (network_server()) static_cast<void>(dos_unlink(run_context.description.server_obsolete_file));
    remove_obsolete_files();
    first_installation_marker();

    // The server of a network installation keeps no start files in its root.
    if (!network_server()) {
        show_status("   Перенос kovra.*   "_cp);
        install_start_files(run_context.target_dir, run_context.target_letter);
    }
    show_status("    Проверка путей   "_cp);
    update_system_files();

    play_melody();
    show_success_box();

    // What the run changed is put back; the log goes, and the installation
    // directory is current when the program ends.
    run_context.handler_installed = false;
    dos_setdisk(run_context.target_drive);
    dos_chdir("\\");
    dos_close_stdout();
    run_context.log_open = false;
    static_cast<void>(dos_unlink("\\ins_info.$$$"));
    static_cast<void>(enter_path(run_context.target_dir));
    restore_saved_path();
    free_run_memory();
    dos_close_all_files();

    reminder_window();
    wait_key();

    idle_hook = nullptr;
    win_close_all();
    screen_clear(attr_plain);
    cursor_show();
    dos_exit(0);
}
