// tree_remove: empties a directory tree, or with the filter removes only the
// old year directories ("G199..." except the kept one) from it.
#include <cstring>

#include "host/dos.h"
#include "host/dos_string.h"
#include "preserve/tree_listing.h"
#include "preserve/tree_walk.h"

namespace {

constexpr char year_prefix[] = "G199";

bool begins_with(const char* name, const char* prefix) {
    return !dos_strnicmp(name, prefix, std::strlen(prefix));
}

}  // namespace

TreeWalkResult tree_remove(char* directory, char* keep_prefix, int filter) {
    dos_strupr(directory);
    dos_strupr(keep_prefix);
    dos_printf("dir %s\n", directory);
    dos_printf("dir %s\n", keep_prefix);
    dos_printf("iii=%d", tree_depth);
    if (!tree_path_fits(directory)) return tree_walk_failed;

    TreeWalkResult result = tree_walked;
    auto remove_entry = [&](DosFind& entry) {
        dos_strupr(entry.name);
        // An entry is kept when it begins with keep_prefix or is not a year entry at all: with
        // keep_prefix "G1998", "G1997" goes while "G1998A" and "DATA" stay. Files are judged this
        // way as well as directories.
        bool kept = begins_with(entry.name, keep_prefix) || !begins_with(entry.name, year_prefix);
        if (filter && kept) return WalkStep::next;
        dos_printf("%s\\%s\n", directory, entry.name);
        // The path sits at index tree_depth, which the nested removal never writes, so it still
        // names this entry when rmdir runs.
        char* path = tree_entry_path(tree_source_paths, directory, entry.name);
        if (!path) {
            // Deeper or longer than the path tables hold.
            result = tree_walk_failed;
            return WalkStep::stop;
        }
        if (tree_is_plain_directory(entry.attrib)) {
            // The subdirectory is emptied with no filter, so the empty prefix is never consulted,
            // and only then removed: the rmdir must wait until nothing is left in it.
            char no_prefix[1] = "";
            if (tree_remove(path, no_prefix, 0) != tree_walked || dos_rmdir(path) != 0) {
                result = tree_walk_failed;
                return WalkStep::stop;
            }
        } else {
            int removed = dos_unlink(path);
            dos_printf("remove %s %d\n", path, removed);
            if (removed != 0) {
                result = tree_walk_failed;
                return WalkStep::stop;
            }
        }
        return WalkStep::next;
    };
    // The directory itself stays; a caller one level up removes it after this returns.
    if (!tree_walk_entries(directory, remove_entry)) return tree_walk_failed;
    return result;
}
