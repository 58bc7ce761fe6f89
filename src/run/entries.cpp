// Entry processing: the directory tree of the package with its year and
// month directories, and the kit's files put into it from the diskettes,
// in the order of the description's entry list.
#include <cstdio>
#include <cstring>

#include "files/file_transfer.h"
#include "host/cp866.h"
#include "host/dos.h"
#include "host/dos_paths.h"
#include "preserve/number_field.h"
#include "run/entries.h"
#include "run/run_context.h"
#include "ui/error_dialog.h"
#include "ui/title_screen.h"

const char* const current_month_key = "ТЕКУЩИЙ МЕСЯЦ РАБОТЫ"_cp;

namespace {

constexpr std::uint16_t file_entry_bit = 0x4000;
constexpr int kind_year_directory = 3;
constexpr int kind_month_directory = 2;

// Bits 12 and 13 of a file entry's kind: when an archive is unpacked and
// with which answer.
enum FileRule {
    rule_always_no = 0,       // always, answering "N"
    rule_new_only_yes = 1,    // only in a new installation, answering "Y"
    rule_always_yes = 2,      // always, answering "Y"
    rule_update_only_no = 3,  // only in an update, answering "N"
};

const char* const current_year_key = "ТЕКУЩИЙ ГОД         "_cp;
const char* const unpacking_status = "Распаковка программы "_cp;

InstallDescription& description() { return run_context.description; }

int entry_count() {
    int count = 0;
    while (count < max_entries && description().entry_names[count][0] != 0) ++count;
    return count;
}

bool is_file_entry(int i) { return (description().entry_flags[i] & file_entry_bit) != 0; }

bool workstation_with_server_path() {
    return run_context.network_version == 1 && run_context.server_install == 0 &&
           run_context.server_path_set != 0;
}

// The numeric setting `key` of paths.dbf in the current directory.
int paths_setting(const char* key) {
    char here[80] = "";
    if (!dos_getcwd(here, sizeof here)) here[0] = 0;
    return read_number_field(here, "paths.dbf", key, 1, 2);
}

// current_dir = the entry's name with the names of its parents in front:
// each parent is the first directory entry whose own identifier the child
// names. A parent that is not there, or a chain that does not fit (also a
// chain that runs in a circle), is a damaged description.
void build_directory_path(int i, EntryFlags flags) {
    int entries = entry_count();
    std::snprintf(run_context.current_dir, sizeof run_context.current_dir, "%s",
                  description().entry_names[i]);
    for (int parent_id = flags.parent_id; parent_id != 0;) {
        int parent = -1;
        for (int j = 0; j < entries && parent < 0; ++j)
            if (!is_file_entry(j) && decode_entry_flags(description().entry_flags[j]).own_id == parent_id)
                parent = j;
        if (parent < 0 || !insert_text(description().entry_names[parent], run_context.current_dir, 0))
            report_fatal(msg_damaged_description);
        parent_id = decode_entry_flags(description().entry_flags[parent]).parent_id;
    }
}

void process_directory_entry(int i, EntryFlags flags) {
    char* name = description().entry_names[i];
    dos_printf("Директория %s\n"_cp, name);

    // A workstation of a network installation whose data live on the
    // server makes only the top directories and the shared ones.
    if (workstation_with_server_path()) {
        run_context.dir_is_top_level = flags.parent_id == 0;
        run_context.dir_is_shared = std::strstr(name, "BUF") || std::strstr(name, "buf") ||
                                    std::strstr(name, "SOURCE") || std::strstr(name, "source");
        if (!run_context.dir_is_top_level && !run_context.dir_is_shared) return;
    }

    // A year or month directory takes its digits from paths.dbf: the year
    // from the directory the previous entry left current, the month from
    // the previous directory. The patched name stays in the description, so
    // that entries below it see it.
    if (flags.kind == kind_year_directory || flags.kind == kind_month_directory) {
        const char* key = current_year_key;
        if (flags.kind == kind_month_directory) {
            dos_setdisk(run_context.target_drive);
            static_cast<void>(enter_path(run_context.current_dir));
            key = current_month_key;
        }
        if (!patch_trailing_digits(name, paths_setting(key))) report_fatal(msg_damaged_description);
    }

    build_directory_path(i, flags);
    dos_setdisk(run_context.target_drive);
    // When the directory cannot be made, the report names why (a full disk,
    // say), not that it then cannot be entered.
    const bool made = make_path(run_context.current_dir) == 0;
    const int make_error = dos_errno;
    if (enter_path(run_context.current_dir) != 0) {
        if (!made) dos_errno = make_error;
        std::snprintf(error_context, sizeof error_context, "Ошибка создания %c\\%s"_cp,
                      run_context.target_letter, run_context.current_dir);
        report_fatal(msg_cannot_make_directory, DetailMode::with_system_error);
    }
}

// Archives that stand for each other: which one a target needs follows
// from what the plan found there.
bool alternative_skipped(const char* name) {
    char path[80] = "";
    if (!dos_getcwd(path, sizeof path)) path[0] = 0;
    auto in_path = [&](const char* part) { return std::strstr(path, part) != nullptr; };
    if (!std::strcmp(name, "kovra_fn.dat") && in_path("\\NEWOT") && !run_context.stand0o_present) return true;
    if (!std::strcmp(name, "kovra_fo.let") && run_context.stand0o_present == 1) return true;
    if (!std::strcmp(name, "kovra_an.dat") && in_path("\\NEWANAL") && !run_context.stand55a_recent) return true;
    if (!std::strcmp(name, "kovra_fa.let") && run_context.stand55a_recent == 1) return true;
    if (!std::strcmp(name, "kovra_an.dat") && in_path("\\NEWBUDG") && !run_context.stand550_present) return true;
    if (!std::strcmp(name, "kovra_fa.let") && run_context.stand550_present == 1) return true;
    return false;
}

bool is_archive(const char* name) { return std::strstr(name, "let") || std::strstr(name, "dat"); }

TransferPlaces transfer_places() {
    return {run_context.source_letter, run_context.source_dir, run_context.target_letter,
            run_context.target_dir, run_context.current_dir};
}

// The answer an archive of this rule gets in this mode, or 0 when it is
// not unpacked.
char archive_answer(int rule, bool update) {
    switch (rule) {
        case rule_always_no: return 'N';
        case rule_new_only_yes: return update ? 0 : 'Y';
        case rule_always_yes: return 'Y';
        default: return update ? 'N' : 0;
    }
}

// A copied file x.l00 is kept as x.r00 in the installation directory.
void rename_l00(const char* name) {
    const char* l00 = std::strstr(name, "l00");
    if (!l00) return;
    char renamed[max_entry_name_length + 1];
    std::snprintf(renamed, sizeof renamed, "%s", name);
    renamed[l00 - name] = 'r';
    static_cast<void>(dos_rename(name, renamed));
}

void process_file_entry(int i, EntryFlags flags) {
    const char* name = description().entry_names[i];
    if (workstation_with_server_path() && !run_context.dir_is_top_level && !run_context.dir_is_shared)
        return;

    dos_setdisk(run_context.source_drive);
    if (enter_path(run_context.source_dir) != 0) report_fatal(msg_diskette_removed);

    // A missing file means the next diskette; entries only an update
    // unpacks, and those only a new installation unpacks during an update,
    // are taken from the diskette in the drive.
    int rule = flags.kind & 3;
    bool update = run_context.install_mode == install_update;
    bool looked_for = !(rule == rule_update_only_no || (rule == rule_new_only_yes && update));
    if (looked_for && !search_file(name)) {
        ++run_context.disk_number;
        std::snprintf(error_context, sizeof error_context, "ДИСК %1d"_cp, run_context.disk_number);
        wait_for_diskette(error_context, name);
        show_status(unpacking_status);
    }

    dos_setdisk(run_context.target_drive);
    static_cast<void>(enter_path(run_context.current_dir));
    if (alternative_skipped(name)) return;

    TransferPlaces places = transfer_places();
    if (is_archive(name)) {
        if (char answer = archive_answer(rule, update)) run_archive(name, answer, places);
        return;
    }
    copy_file(name, places);
    dos_setdisk(run_context.target_drive);
    static_cast<void>(enter_path(run_context.target_dir));
    rename_l00(name);
}

}  // namespace

void process_entries() {
    wait_for_diskette(first_diskette_label, "start.exe");
    show_status(unpacking_status);

    for (int i = 0, entries = entry_count(); i < entries; ++i) {
        EntryFlags flags = decode_entry_flags(description().entry_flags[i]);
        if (is_file_entry(i))
            process_file_entry(i, flags);
        else
            process_directory_entry(i, flags);
    }

    dos_setdisk(run_context.source_drive);
    if (enter_path(run_context.source_dir) != 0) report_fatal(msg_diskette_removed);
}
