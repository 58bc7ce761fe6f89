// The directory listing rule and the path tables shared by tree_copy,
// tree_size and tree_remove.
#include "preserve/tree_listing.h"

#include <cstdio>
#include <cstring>

#include "host/dos_paths.h"
#include "preserve/tree_walk.h"

char tree_source_paths[tree_path_levels][tree_path_size];
char tree_destination_paths[tree_path_levels][tree_path_size];
char tree_command[2 * tree_path_size + 8];

namespace {

constexpr unsigned listing_attributes = FA_RDONLY | FA_HIDDEN | FA_SYSTEM | FA_DIREC;

// A directory given as "C:", "C:\" or "X/" takes names without a separator.
bool ends_with_separator(const char* path) {
    std::size_t n = std::strlen(path);
    if (n == 0) return false;
    char last = path[n - 1];
    return last == ':' || last == '\\' || last == '/';
}

bool is_root(const char* path) {
    std::size_t n = std::strlen(path);
    if (n == 0) return true;
    if (n == 1) return path[0] == '\\' || path[0] == '/';
    if (path[1] != ':') return false;
    return n == 2 || (n == 3 && (path[2] == '\\' || path[2] == '/'));
}

}  // namespace

bool tree_is_dot_entry(const char* name) {
    return !std::strcmp(name, ".") || !std::strcmp(name, "..");
}

bool tree_path_fits(const char* path) { return std::strlen(path) < tree_path_size; }

int tree_list_first(const char* directory, DosFind* found, DosWalkDetail detail) {
    char pattern[tree_path_size + 4];
    int n = std::snprintf(pattern, sizeof pattern, "%s%s", directory,
                          ends_with_separator(directory) ? "*.*" : "\\*.*");
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof pattern) return -1;
    if (dos_findfirst_walk(pattern, found, listing_attributes, detail) == 0) return 1;
    // A root directory holds no "." entry: finding nothing there, or in a
    // directory that exists, is an empty listing rather than a failure.
    if (dos_errno != DOS_ENOFILE && dos_errno != DOS_ENMFILE) return -1;
    if (is_root(directory)) return 0;
    unsigned attrib = 0;
    if (dos_getfileattr(directory, &attrib) == 0 && (attrib & FA_DIREC)) return 0;
    return -1;
}

int tree_list_next(DosFind* found) { return dos_findnext(found) == 0 ? 1 : 0; }

void tree_list_close(DosFind* found) { dos_findclose(found); }

char* tree_entry_path(char (*table)[tree_path_size], const char* directory, const char* name) {
    if (tree_depth < 0 || tree_depth >= tree_path_levels) return nullptr;
    const std::size_t dir_length = std::strlen(directory), name_length = std::strlen(name);
    const std::size_t separator = ends_with_separator(directory) ? 0 : 1;
    const std::size_t n = dir_length + separator + name_length;
    if (n >= tree_path_size) return nullptr;
    // Moved, not copied: directory may itself be this table entry.
    char* out = table[tree_depth];
    std::memmove(out, directory, dir_length);
    if (separator) out[dir_length] = '\\';
    std::memcpy(out + dir_length + separator, name, name_length + 1);
    return out;
}

bool tree_path_is_command_safe(const char* path) { return is_command_safe(path); }
