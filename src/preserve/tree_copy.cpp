// tree_copy: copies a directory tree through the command interpreter's COPY,
// one command per directory (or one per file at the top when exclusions
// apply), after checking at the top level that the destination drive can
// hold the whole tree.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/dos.h"
#include "host/dos_paths.h"
#include "host/dos_string.h"
#include "preserve/tree_listing.h"
#include "preserve/tree_walk.h"

int tree_depth = 0;
const char copy_exclusions[4][14] = {"naldoc.exe", "zarp.exe", "stand55z.dbf", "stand55n.dbf"};

namespace {

constexpr int exclusion_count = sizeof copy_exclusions / sizeof copy_exclusions[0];

// Drive number (0 = A) named by a full path, or the current drive.
int drive_of(const char* path) {
    if (path[0] && path[1] == ':') {
        char letter = path[0];
        letter = dos_toupper(letter);
        if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    }
    return dos_getdisk();
}

// The path below the drive, for make_path on the current drive.
const char* without_drive(const char* path) {
    return path[0] && path[1] == ':' ? path + 2 : path;
}

// An excluded name is compared over the length of the entry's name, so an
// entry "ZARP" is left out because "zarp.exe" begins with it.
bool is_excluded(const char* name, int count) {
    std::size_t length = std::strlen(name);
    for (int i = 0; i < count; ++i)
        if (!dos_strnicmp(name, copy_exclusions[i], length)) return true;
    return false;
}

// Runs "copy SOURCE DESTINATION" with its trace; 0 or the command's result.
int run_copy(const char* source, const char* destination) {
    std::snprintf(tree_command, sizeof tree_command, "copy %s %s", source, destination);
    dos_printf("command %s\n", tree_command);
    int ret = dos_system(tree_command);
    dos_printf("ret=%d\n", ret);
    return ret;
}

// The top-level check: tree_copied when the tree fits on the destination
// drive, otherwise too big, or failed when the tree or the drive cannot be
// measured.
TreeCopyResult check_room(char* source, const char* destination) {
    std::uint32_t total = 0;
    TreeWalkResult sized = tree_size(source, &total);
    DosDiskFree info{};
    if (dos_getdiskfree(static_cast<unsigned>(drive_of(destination) + 1), &info) != 0)
        return tree_copy_failed;
    std::uint64_t free_bytes = std::uint64_t(info.avail_clusters) * info.sectors_per_cluster *
                               info.bytes_per_sector;
    if (total > free_bytes) return tree_copy_no_room;
    // A tree that cannot be measured whole cannot be copied whole either:
    // refuse before anything is created.
    return sized == tree_walked ? tree_copied : tree_copy_failed;
}

}  // namespace

TreeCopyResult tree_copy(char* source, char* destination, int exclusions) {
    dos_strupr(source);
    dos_strupr(destination);
    if (exclusions < 0) exclusions = 0;
    if (exclusions > exclusion_count) exclusions = exclusion_count;

    // Both paths go on command lines and into the tables.
    if (!tree_path_fits(source) || !tree_path_fits(destination) ||
        !tree_path_is_command_safe(source) || !tree_path_is_command_safe(destination))
        return tree_copy_failed;

    if (tree_depth == 0) {
        TreeCopyResult room = check_room(source, destination);
        if (room != tree_copied) return room;
    }

    dos_printf(" in %s", source);
    dos_printf(" out %s\n", destination);

    // The destination directory is made once the source could be listed.
    // Below the top its parent was made just before: one make directory
    // does what the walk from the root would (make_path leaves the root
    // current, and so it stays).
    auto make_destination = [&] {
        dos_setdisk(drive_of(destination));
        if (dos_getdisk() != drive_of(destination)) return false;
        if (tree_depth == 0) return make_path(without_drive(destination)) == 0;
        unsigned attrib = 0;
        return dos_mkdir(destination) == 0 || (dos_getfileattr(destination, &attrib) == 0 && (attrib & FA_DIREC));
    };
    bool files_pending = true;
    TreeCopyResult result = tree_copied;
    auto copy_entry = [&](const DosFind& entry) {
        char* from = tree_entry_path(tree_source_paths, source, entry.name);
        char* to = tree_entry_path(tree_destination_paths, destination, entry.name);
        if (!from || !to) {
            // Deeper or longer than the path tables hold.
            dos_printf("errorfile %s\n", entry.name);
            result = tree_copy_failed;
            return WalkStep::stop;
        }
        if (tree_is_plain_directory(entry.attrib)) {
            dos_printf("dir %s %d %d\n", entry.name, FA_DIREC, tree_depth);
            if (tree_copy(from, to, 0) != tree_copied) {
                result = tree_copy_failed;
                return WalkStep::stop;
            }
        } else if (exclusions != 0) {
            if (is_excluded(entry.name, exclusions)) return WalkStep::next;
            // COPY never copies hidden or system files (a whole directory's
            // copy leaves them out); named one by one it would report them
            // as not found and fail the whole tree. They are left out here
            // the same way.
            if (entry.attrib & (FA_HIDDEN | FA_SYSTEM)) return WalkStep::next;
            // A host name that the command line would split or redirect
            // cannot be handed to COPY.
            if (!tree_path_is_command_safe(from) || run_copy(from, destination) != 0) {
                dos_printf("ERROR");
                result = tree_copy_failed;
                return WalkStep::stop;
            }
        } else if (files_pending) {
            // Without exclusions one COPY takes all the files of the directory.
            files_pending = false;
            if (run_copy(source, destination) != 0) {
                dos_printf("ERROR");
                result = tree_copy_failed;
                return WalkStep::stop;
            }
        }
        return WalkStep::next;
    };
    // Without exclusions a file only starts the directory's COPY, which
    // looks at each file itself: the listing need not read them.
    DosWalkDetail detail = exclusions != 0 ? WALK_WHOLE : WALK_NAME;
    if (!tree_walk_entries(source, make_destination, copy_entry, detail)) return tree_copy_failed;
    return result;
}
