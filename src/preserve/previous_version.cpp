// The year-directory step of an update over an old installation: saving
// the previous version (installation, server data, personnel data) on the
// operator's request, then keeping only the current year's directory in
// the working data and detaching the saved copy from the working paths.
//
// The step is planned first and carried out later: the plan asks, reads
// and checks, and writes nothing, so that a refusal anywhere in the
// installation plan leaves every drive as it was. The save place must be
// new or empty and apart from every working place, so a save never writes
// into working data and never mixes with an earlier save.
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
constexpr int drive_count = 26;

// What plan_previous_version settles for save_previous_version. Paths are
// upper case and without a final backslash, except the personnel copy,
// whose name keeps the lower case it is recorded with ("D:\kadr0.old").
struct SavePlan {
    bool requested;
    int target_drive;
    char target_directory[directory_size];   // "\KOVRA\", to come back to
    char installation[directory_size];       // "\KOVRA"
    char full_installation[full_path_size];  // "C:\KOVRA"
    char save[directory_size];               // "\ZARP.99"
    char full_save[full_path_size];          // "D:\ZARP.99"
    int save_drive;
    char installation_year[6];               // "G1999", from the installation's paths.dbf
    bool years_pruned_in_save;               // the server keeps the years: none in the save
    bool server_copied;                      // the server data go into the save directory
    bool personnel_copied;                   // a new personnel copy is made
    bool personnel_marker_stale;             // the marker names a copy that is gone
    char personnel_copy[full_path_size];     // the copy made or kept; "" when unknown
    char years_in[full_path_size];           // where the old years leave the working data; "" nowhere
    char kept_year[6];                       // the current year's directory there
    std::uint64_t bytes_on[drive_count];     // what the copies put on each drive
};

SavePlan plan;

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

// The installation directory current again, as the plan's steps expect.
void return_to_installation() {
    dos_setdisk(plan.target_drive);
    static_cast<void>(enter_path(plan.target_directory));
}

bool lies_inside_installation(const char* path) {
    return dos_path_inside(path, plan.full_installation);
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

// Where the personnel data's copy is or will be: the copy the marker names
// while it exists (no new copy then), otherwise the first free "kadrN.old"
// beside the personnel directory. Reads only. 0, or 529 when the personnel
// directory cannot be named or reached.
ErrorCode find_personnel_copy() {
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
        if (exists_any(expected)) {
            std::snprintf(plan.personnel_copy, sizeof plan.personnel_copy, "%s", expected);
            return 0;
        }
        // The copy it names is gone: a new one is made.
        plan.personnel_marker_stale = true;
    }

    for (int number = 0;; ++number) {
        if (number > last_copy_number) return msg_personnel_copy_failed;
        std::snprintf(plan.personnel_copy, sizeof plan.personnel_copy, "%.*s\\%s%d%s",
                      parent_length, personnel_path, "kadr", number, ".old");
        if (!exists_any(plan.personnel_copy)) break;
    }
    plan.personnel_copied = true;
    return 0;
}

// Adds the size of the tree at path to what goes onto drive; failed when
// the tree cannot be measured whole (it could not be copied whole either).
ErrorCode measure(const char* path, int drive, ErrorCode failed) {
    char tree[full_path_size];
    std::snprintf(tree, sizeof tree, "%s", path);
    std::uint32_t total = 0;
    tree_depth = 0;
    if (drive < 0 || drive >= drive_count || tree_size(tree, &total) != tree_walked) return failed;
    plan.bytes_on[drive] += total;
    return 0;
}

// Every drive the copies write to can hold all of them together: 532
// otherwise, before anything is copied. A drive that cannot tell its free
// space fails as its first copy would.
ErrorCode check_room() {
    ErrorCode failed_on[drive_count] = {};
    auto add = [&](const char* path, int drive, ErrorCode failed) {
        if (drive >= 0 && drive < drive_count && !failed_on[drive]) failed_on[drive] = failed;
        return measure(path, drive, failed);
    };
    if (ErrorCode code = add(plan.full_installation, plan.save_drive, msg_cannot_save_previous))
        return code;
    if (plan.server_copied)
        if (ErrorCode code = add(server_path, plan.save_drive, msg_year_copy_failed)) return code;
    if (plan.personnel_copied)
        if (ErrorCode code = add(personnel_path, drive_of_setting(personnel_path),
                                 msg_personnel_copy_failed))
            return code;
    for (int drive = 0; drive < drive_count; ++drive) {
        if (!plan.bytes_on[drive]) continue;
        DosDiskFree info{};
        if (dos_getdiskfree(static_cast<unsigned>(drive + 1), &info) != 0) return failed_on[drive];
        std::uint64_t free_bytes = std::uint64_t(info.avail_clusters) * info.sectors_per_cluster *
                                   info.bytes_per_sector;
        if (plan.bytes_on[drive] > free_bytes) return msg_no_room_to_save;
    }
    return 0;
}

// The personnel data's copy beside it, and the marker that names it.
ErrorCode copy_personnel() {
    // The marker is rewritten once the copy is made; a stale one that
    // cannot be deleted before changes nothing.
    if (plan.personnel_marker_stale && enter_full_path(personnel_path))
        static_cast<void>(dos_unlink(personnel_marker));
    TreeCopyResult copied = copy_tree(personnel_path, plan.personnel_copy, 0);
    if (copied == tree_copy_no_room) return msg_no_room_to_save;
    if (copied != tree_copied) return msg_personnel_copy_failed;

    // The marker lets a later run see the copy. Without it the copy stays
    // and a later run makes another one: nothing is lost, so the run goes on.
    if (!enter_full_path(personnel_path) ||
        dos_replace_file(personnel_marker, plan.personnel_copy, std::strlen(plan.personnel_copy)) != 0)
        dos_printf("error %s\n", personnel_marker);
    return 0;
}

// The place already in use: it, or a directory on its way, is a file, or
// it is a directory that holds anything.
SavePlaceRefusal place_in_use(const char* place) {
    char prefix[full_path_size];
    const std::size_t length = std::strlen(place);
    // Each directory on the way from the root ("D:\A", "D:\A\B" ...); one
    // that does not exist has nothing below it.
    for (std::size_t end = 3; end <= length; ++end) {
        if (end < length && place[end] != '\\') continue;
        std::snprintf(prefix, sizeof prefix, "%.*s", static_cast<int>(end), place);
        unsigned attrib = 0;
        if (dos_getfileattr(prefix, &attrib) != 0) return place_accepted;
        if (!(attrib & FA_DIREC)) return place_is_file;
    }
    char pattern[full_path_size + 4];
    std::snprintf(pattern, sizeof pattern, "%s\\*.*", place);
    DosFind found{};
    bool held = false;
    for (int more = dos_findfirst(pattern, &found, FA_RDONLY | FA_HIDDEN | FA_SYSTEM | FA_DIREC | FA_ARCH);
         more == 0 && !held; more = dos_findnext(&found))
        held = std::strcmp(found.name, ".") != 0 && std::strcmp(found.name, "..") != 0;
    dos_findclose(&found);
    return held ? place_not_empty : place_accepted;
}

}  // namespace

SavePlaceRefusal check_save_place(const char* path) {
    // The place without its final backslash, as the other places are held.
    char place[full_path_size];
    std::snprintf(place, sizeof place, "%s", path);
    std::size_t length = std::strlen(place);
    while (length > 3 && place[length - 1] == '\\') place[--length] = 0;
    dos_strupr(place);
    // Either holds the other: the save would write into it or copy it into itself.
    auto meets = [&](const char* other) {
        return other[0] && (dos_path_inside(place, other) || dos_path_inside(other, place));
    };
    if (meets(plan.full_installation)) return place_installation;
    if (meets(server_path)) return place_server_data;
    if (meets(personnel_path)) return place_personnel;
    if (meets(plan.personnel_copy)) return place_personnel_copy;
    return place_in_use(place);
}

ErrorCode plan_previous_version(const PreserveTarget& target) {
    plan = SavePlan{};
    plan.target_drive = target.drive;
    std::snprintf(plan.target_directory, sizeof plan.target_directory, "%s", target.directory);
    without_last_character(plan.installation, target.directory);
    std::snprintf(plan.full_installation, sizeof plan.full_installation, "%c:%s",
                  dos_toupper(target.letter), plan.installation);

    // 1. The current year of the installation.
    if (ErrorCode code = current_year_directory(plan.full_installation, plan.installation_year))
        return code;

    // 2. Where the data live, and where the personnel copy goes, so that
    // the save place cannot take it.
    static_cast<void>(read_paths_settings(paths_table));
    dos_strupr(server_path);
    dos_strupr(personnel_path);
    const bool network = target.network_version != 0;
    const bool on_server = network && target.server_install != 0;
    const bool on_workstation = network && target.server_install == 0;
    const bool server_outside = server_path[0] && !lies_inside_installation(server_path);
    plan.server_copied = server_outside && !on_workstation;
    // The year directories of a separate server path are kept there, not
    // in the copy of the installation.
    plan.years_pruned_in_save = server_outside && !on_server;
    ErrorCode personnel_problem = 0;
    if (personnel_path[0] && !lies_inside_installation(personnel_path))
        personnel_problem = find_personnel_copy();
    return_to_installation();

    // 3. The operator's answer.
    char place[150];
    std::snprintf(place, sizeof place, "%s", default_save_directory);
    SaveChoice choice = save_dialog(place, target.letter, SaveChoice{}, check_save_place);
    if (!choice.completed) end_run();
    return_to_installation();
    if (choice.requested == 0) return 0;

    // 4. The save directory.
    without_last_character(plan.save, place);
    plan.save_drive = choice.drive;
    std::snprintf(plan.full_save, sizeof plan.full_save, "%c:%s", dos_toupper(choice.letter),
                  plan.save);

    // What the save reads must be there, before anything is copied.
    if (plan.server_copied && drive_of_setting(server_path) < 0) return msg_year_copy_failed;
    if (personnel_problem) return personnel_problem;

    // Where the old year directories leave the working data, and the year
    // that stays there.
    if (!network && server_path[0])
        std::snprintf(plan.years_in, sizeof plan.years_in, "%s", server_path);
    else if ((!network && !server_path[0]) || on_server ||
             (on_workstation && server_path[0] && !server_outside))
        std::snprintf(plan.years_in, sizeof plan.years_in, "%s", plan.full_installation);
    if (plan.years_in[0]) {
        if (!enter_full_path(plan.years_in)) {
            return_to_installation();
            return msg_year_remove_failed;
        }
        ErrorCode code = current_year_directory(plan.years_in, plan.kept_year);
        return_to_installation();
        if (code) return code;
    }

    // Room for every copy on the drives they go to.
    ErrorCode room = check_room();
    return_to_installation();
    if (room) return room;
    plan.requested = true;
    return 0;
}

std::uint64_t planned_save_bytes(int drive) {
    if (!plan.requested || drive < 0 || drive >= drive_count) return 0;
    return plan.bytes_on[drive];
}

ErrorCode save_previous_version() {
    if (!plan.requested) return 0;
    // Carried out once.
    plan.requested = false;

    // 5. The installation.
    TreeCopyResult copied = copy_tree(plan.full_installation, plan.full_save, 0);
    if (copied == tree_copy_no_room) return msg_no_room_to_save;
    if (copied != tree_copied) return msg_cannot_save_previous;

    // 6. The year directories of a separate server path stay with it.
    if (plan.years_pruned_in_save && !remove_old_years(plan.full_save, plan.installation_year))
        return msg_year_remove_failed;

    // 7. The server data directory, without the programs and payroll tables.
    if (plan.server_copied) {
        copied = copy_tree(server_path, plan.full_save, 4);
        if (copied == tree_copy_no_room) return msg_no_room_to_save;
        if (copied != tree_copied) return msg_year_copy_failed;
    }

    // 8. The personnel data, once.
    if (plan.personnel_copied)
        if (ErrorCode code = copy_personnel()) return code;

    // 9, 10. Only the current year stays in the working data: removed only
    // now that every copy is made.
    if (plan.years_in[0]) {
        if (!enter_full_path(plan.years_in)) return msg_year_remove_failed;
        dos_printf("PATHdisk=%d\n", drive_of_setting(plan.years_in));
        if (!remove_old_years(plan.years_in, plan.kept_year)) return msg_year_remove_failed;
    }

    // 11. The saved paths.dbf no longer points at the working data.
    dos_setdisk(plan.save_drive);
    dos_printf("disk=%d\n", plan.save_drive);
    if (dos_getdisk() != plan.save_drive || enter_path(plan.save) != 0)
        return msg_cannot_save_previous;
    dos_printf("savedir=%s\n", plan.save);
    if (clear_paths_settings(paths_table) != 0) dos_printf("error %s\n", paths_table);

    // 12. Back in the installation directory.
    return_to_installation();
    return 0;
}
