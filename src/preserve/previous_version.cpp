// The year-directory step of an update over an old installation: saving
// the previous version (installation, server data, personnel data) on the
// operator's request, then keeping only the current year's directory in
// the working data and detaching the saved copy from the working paths.
#include "preserve/previous_version.h"

#include <cstdio>
#include <cstring>

#include "host/cp866.h"
#include "host/dos.h"
#include "host/dos_paths.h"
#include "host/dos_string.h"
#include "host/end_of_run.h"
#include "preserve/number_field.h"
#include "preserve/tree_walk.h"
#include "ui/dialogs.h"

namespace {

constexpr char default_save_directory[] = "\\zarp.99";
constexpr char personnel_marker[] = "kovra.$$";
// Copies of the personnel directory are "kadr0.old", "kadr1.old" ...; the
// number keeps the name within eight characters.
constexpr int last_copy_number = 9999;
constexpr std::size_t directory_size = 150;
constexpr std::size_t full_path_size = directory_size + 2;

// The places of this run, all upper case and without a final backslash.
struct Places {
    char installation[directory_size];       // "\KOVRA"
    char full_installation[full_path_size];  // "C:\KOVRA"
    char save[directory_size];               // "\ZARP.99"
    char full_save[full_path_size];          // "D:\ZARP.99"
    int save_drive;
    bool server_copied;                      // the server data go into the save directory
};

// What the dialog's check of the save place compares with.
Places places;

bool is_upper_letter(char c) { return c >= 'A' && c <= 'Z'; }

// The drive number of an upper-cased setting "X:\DIR", or -1 when it does
// not begin with a drive and the root.
int drive_of_setting(const char* path) {
    if (!is_upper_letter(path[0]) || path[1] != ':' || path[2] != '\\') return -1;
    return path[0] - 'A';
}

// Makes the drive of a full path current and walks into its directory.
bool enter_full_path(const char* path) {
    int drive = drive_of_setting(path);
    if (drive < 0) return false;
    dos_setdisk(drive);
    return dos_getdisk() == drive && enter_path(path + 2) == 0;
}

bool lies_inside_installation(const char* path) {
    return dos_path_inside(path, places.full_installation);
}

bool exists_any(const char* path) {
    unsigned attrib = 0;
    return dos_getfileattr(path, &attrib) == 0;
}

// A copy of text without its last character, upper-cased.
void without_last_character(char (&out)[directory_size], const char* text) {
    std::size_t n = std::strlen(text);
    std::snprintf(out, sizeof out, "%.*s", static_cast<int>(n ? n - 1 : 0), text);
    dos_strupr(out);
}

// The walks upper-case their arguments in place: they get copies.
TreeCopyResult copy_tree(const char* from, const char* to, int exclusions) {
    char source[full_path_size], destination[full_path_size];
    std::snprintf(source, sizeof source, "%s", from);
    std::snprintf(destination, sizeof destination, "%s", to);
    tree_depth = 0;
    return tree_copy(source, destination, exclusions);
}

bool remove_old_years(const char* directory, const char* year_directory) {
    char where[full_path_size], keep[8];
    std::snprintf(where, sizeof where, "%s", directory);
    std::snprintf(keep, sizeof keep, "%s", year_directory);
    tree_depth = 0;
    return tree_remove(where, keep, 1) == tree_walked;
}

// The current year from paths.dbf in the current directory (named where
// in the report of a damaged table) as its year directory name.
ErrorCode current_year_directory(const char* where, char (&name)[6]) {
    int year = read_number_field(where, paths_table, current_year_key, 1, 2);
    if (!current_year_usable(year) || !year_directory_name(year, name)) return msg_bad_current_year;
    return 0;
}

// The save place may not hold what is copied into it: the installation,
// or the server data when they are copied too.
const char* check_save_place(const char* path) {
    if (lies_inside_installation(path))
        return "НЕЛЬЗЯ СОХРАНЯТЬ В КАТАЛОГ УСТАНОВКИ. ПОВТОРИТЕ ВВОД."_cp;
    if (places.server_copied && dos_path_inside(path, server_path))
        return "НЕЛЬЗЯ СОХРАНЯТЬ В КАТАЛОГ ДАННЫХ СЕРВЕРА. ПОВТОРИТЕ ВВОД."_cp;
    return nullptr;
}

// The personnel directory's copy "kadrN.old" beside it, unless the marker
// names one that still exists. 0 or the code to report.
ErrorCode copy_personnel() {
    const char* last = std::strrchr(personnel_path, '\\');
    if (drive_of_setting(personnel_path) < 0 || !last || last[1] == 0)
        return msg_personnel_copy_failed;
    const int parent_length = static_cast<int>(last - personnel_path);
    if (!enter_full_path(personnel_path)) return msg_personnel_copy_failed;

    unsigned attrib = 0;
    if (dos_getfileattr(personnel_marker, &attrib) == 0 && !(attrib & FA_DIREC)) {
        char recorded[150] = {};
        if (std::FILE* marker = dos_fopen(personnel_marker, "rb")) {
            std::size_t got = std::fread(recorded, 1, sizeof recorded - 1, marker);
            recorded[got] = 0;
            std::fclose(marker);
        }
        const char* recorded_name = std::strrchr(recorded, '\\');
        // A marker that names no directory counts as a copy made.
        if (!recorded_name) return 0;
        char expected[full_path_size];
        std::snprintf(expected, sizeof expected, "%.*s%s", parent_length, personnel_path,
                      recorded_name);
        if (exists_any(expected)) return 0;
        // The copy it names is gone: a new one is made.
        static_cast<void>(enter_full_path(personnel_path));
        dos_unlink(personnel_marker);
    }

    char copy[full_path_size];
    int number = 0;
    for (;; ++number) {
        if (number > last_copy_number) return msg_personnel_copy_failed;
        std::snprintf(copy, sizeof copy, "%.*s\\%s%d%s", parent_length, personnel_path, "kadr",
                      number, ".old");
        dos_strupr(copy);
        if (!exists_any(copy)) break;
    }
    TreeCopyResult copied = copy_tree(personnel_path, copy, 0);
    if (copied == tree_copy_no_room) return msg_no_room_to_save;
    if (copied != tree_copied) return msg_personnel_copy_failed;

    // The marker lets a later run see the copy. Without it the copy stays
    // and a later run makes another one: nothing is lost, so the run goes on.
    if (!enter_full_path(personnel_path) ||
        dos_replace_file(personnel_marker, copy, std::strlen(copy)) != 0)
        dos_printf("error %s\n", personnel_marker);
    return 0;
}

}  // namespace

ErrorCode preserve_previous_version(const PreserveTarget& target) {
    const char target_letter = dos_toupper(target.letter);
    without_last_character(places.installation, target.directory);
    std::snprintf(places.full_installation, sizeof places.full_installation, "%c:%s",
                  target_letter, places.installation);

    // 1. The current year of the installation.
    char year_directory[6];
    if (ErrorCode code = current_year_directory(places.full_installation, year_directory))
        return code;

    // 2, 3. Where the data live, and the operator's answer.
    static_cast<void>(read_paths_settings(paths_table));
    dos_strupr(server_path);
    dos_strupr(personnel_path);
    const bool network = target.network_version != 0;
    const bool on_server = network && target.server_install != 0;
    const bool on_workstation = network && target.server_install == 0;
    const bool server_outside = server_path[0] && !lies_inside_installation(server_path);
    places.server_copied = server_outside && !on_workstation;

    char place[150];
    std::snprintf(place, sizeof place, "%s", default_save_directory);
    SaveChoice choice = save_dialog(place, target.letter, SaveChoice{}, check_save_place);
    if (!choice.completed) end_run();
    if (choice.requested == 0) return 0;

    // 4. The save directory.
    without_last_character(places.save, place);
    places.save_drive = choice.drive;
    std::snprintf(places.full_save, sizeof places.full_save, "%c:%s", dos_toupper(choice.letter),
                  places.save);

    // 5. The installation.
    TreeCopyResult copied = copy_tree(places.full_installation, places.full_save, 0);
    if (copied == tree_copy_no_room) return msg_no_room_to_save;
    if (copied != tree_copied) return msg_cannot_save_previous;

    // 6. The year directories of a separate server path are kept there, not
    // in the copy of the installation.
    if (server_outside && !on_server && !remove_old_years(places.full_save, year_directory))
        return msg_year_remove_failed;

    // 7. The server data directory, without the programs and payroll tables.
    if (places.server_copied) {
        if (drive_of_setting(server_path) < 0) return msg_year_copy_failed;
        copied = copy_tree(server_path, places.full_save, 4);
        if (copied == tree_copy_no_room) return msg_no_room_to_save;
        if (copied != tree_copied) return msg_year_copy_failed;
    }

    // 8. The personnel data, once.
    if (personnel_path[0] && !lies_inside_installation(personnel_path))
        if (ErrorCode code = copy_personnel()) return code;

    // 9, 10. Only the current year stays in the working data.
    const char* years_in = nullptr;
    if (!network && server_path[0])
        years_in = server_path;
    else if ((!network && !server_path[0]) || on_server ||
             (on_workstation && server_path[0] && !server_outside))
        years_in = places.full_installation;
    if (years_in) {
        if (!enter_full_path(years_in)) return msg_year_remove_failed;
        if (ErrorCode code = current_year_directory(years_in, year_directory)) return code;
        dos_printf("PATHdisk=%d\n", drive_of_setting(years_in));
        if (!remove_old_years(years_in, year_directory)) return msg_year_remove_failed;
    }

    // 11. The saved paths.dbf no longer points at the working data.
    dos_setdisk(places.save_drive);
    dos_printf("disk=%d\n", places.save_drive);
    if (dos_getdisk() != places.save_drive || enter_path(places.save) != 0)
        return msg_cannot_save_previous;
    dos_printf("savedir=%s\n", places.save);
    if (clear_paths_settings(paths_table) != 0) dos_printf("error %s\n", paths_table);

    // 12. Back in the installation directory.
    dos_setdisk(target.drive);
    static_cast<void>(enter_path(target.directory));
    return 0;
}
