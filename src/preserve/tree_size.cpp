// tree_size: adds up the byte sizes of every file in a directory tree.
#include <cstdint>
#include <cstring>

#include "host/dos.h"
#include "host/dos_string.h"
#include "preserve/tree_listing.h"
#include "preserve/tree_walk.h"

namespace {

// The total is a 32-bit figure; a tree larger than it can count stays at
// the largest value instead of wrapping round to a small one.
void add_size(std::uint32_t* total, std::uint32_t size) {
    *total = size > UINT32_MAX - *total ? UINT32_MAX : *total + size;
}

}  // namespace

TreeWalkResult tree_size(char* directory, std::uint32_t* total) {
    dos_strupr(directory);
    dos_printf(" in %s", directory);
    if (!tree_path_fits(directory)) return tree_walk_failed;

    TreeWalkResult result = tree_walked;
    auto measure_entry = [&](const DosFind& entry) {
        char* path = tree_entry_path(tree_source_paths, directory, entry.name);
        if (!path) {
            // Deeper or longer than the path tables hold.
            result = tree_walk_failed;
            return WalkStep::stop;
        }
        if (tree_is_plain_directory(entry.attrib)) {
            dos_printf("dir %s %d %d\n", entry.name, FA_DIREC, tree_depth);
            if (tree_size(path, total) != tree_walked) {
                result = tree_walk_failed;
                return WalkStep::stop;
            }
        } else {
            add_size(total, entry.size);
        }
        return WalkStep::next;
    };
    // A file counts whatever its hidden, system and archive bits.
    if (!tree_walk_entries(directory, measure_entry, WALK_SIZE)) return tree_walk_failed;
    return result;
}
