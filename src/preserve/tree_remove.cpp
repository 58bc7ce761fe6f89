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

int tree_remove(char* directory, char* keep_prefix, int filter) {
    dos_strupr(directory);
    dos_strupr(keep_prefix);
    dos_printf("dir %s\n", directory);
    dos_printf("dir %s\n", keep_prefix);
    dos_printf("iii=%d", tree_depth);

    DosFind entry{};
    int listed = tree_path_fits(directory) ? tree_list_first(directory, &entry) : -1;
    if (listed < 0) return 1;

    ++tree_depth;
    int result = 0;
    for (; listed > 0; listed = tree_list_next(&entry)) {
        dos_strupr(entry.name);
        if (tree_is_dot_entry(entry.name)) continue;
        if (filter && (begins_with(entry.name, keep_prefix) || !begins_with(entry.name, year_prefix)))
            continue;
        dos_printf("%s\\%s\n", directory, entry.name);
        char* path = tree_entry_path(tree_source_paths, directory, entry.name);
        if (!path) {
            // Deeper or longer than the path tables hold.
            result = 1;
            break;
        }
        int attribute = tree_entry_attribute(path);
        if (attribute < 0) continue;
        if (tree_is_plain_directory(attribute)) {
            char no_prefix[1] = "";
            if (tree_remove(path, no_prefix, 0) != 0 || dos_rmdir(path) != 0) {
                result = 1;
                break;
            }
        } else {
            int removed = dos_unlink(path);
            dos_printf("remove %s %d\n", path, removed);
            if (removed != 0) {
                result = 1;
                break;
            }
        }
    }
    tree_list_close(&entry);
    --tree_depth;
    return result;
}
