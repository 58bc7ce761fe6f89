// What the three tree walks share: the depth-indexed path tables, the
// command buffer and the directory listing rule. Private to src/preserve.
#pragma once

#include <cstddef>

#include "host/dos.h"
#include "preserve/tree_walk.h"

// One buffer per nesting level; the entry being handled at depth d lives in
// index d, so the top directory's entries use index 1 and a walk can go at
// most 9 levels below the directory it was called for.
inline constexpr int tree_path_levels = 10;
inline constexpr std::size_t tree_path_size = 150;

extern char tree_source_paths[tree_path_levels][tree_path_size];
extern char tree_destination_paths[tree_path_levels][tree_path_size];
// "copy SRC DST": two paths of the tables and the words around them.
extern char tree_command[2 * tree_path_size + 8];

// true for the "." and ".." entries.
bool tree_is_dot_entry(const char* name);
// true when a path is short enough to stand in a table buffer.
bool tree_path_fits(const char* path);

// Starts listing a directory (normal, read-only, hidden, system and
// directory entries): 1 with the first entry in found, 0 when the directory
// exists but holds nothing, -1 when it cannot be listed. Every entry comes
// with its attribute byte as it stands when the listing gives it, so the
// walks decide by that byte without looking the entry up once more; an
// entry gone by then is not given at all. A walk that needs less of each
// file says so by detail (see dos_findfirst_walk): WALK_SIZE, no hidden,
// system or archive bit; WALK_NAME, the name alone (FA_NORMAL).
int tree_list_first(const char* directory, DosFind* found, DosWalkDetail detail = WALK_WHOLE);
// 1 with the next entry, 0 at the end.
int tree_list_next(DosFind* found);
void tree_list_close(DosFind* found);

// Puts directory, a backslash and name into table[tree_depth]. nullptr (and
// nothing written) when the depth is beyond the table or the result would
// not fit its buffer.
char* tree_entry_path(char (*table)[tree_path_size], const char* directory, const char* name);

// Exactly 0x10: a plain directory. Any other attribute, a directory that is
// also hidden, system, read-only or archive included, is handled as a file.
inline bool tree_is_plain_directory(int attribute) { return attribute == FA_DIREC; }

// true when a path can go on a command line unchanged: no blank, control
// character or character the command interpreter reads as redirection.
bool tree_path_is_command_safe(const char* path);

// What a visit of tree_walk_entries asks.
enum class WalkStep { next, stop };

// The skeleton of the three walks: lists directory, and once it could be
// listed calls ready() and then, one nesting level deeper (tree_depth),
// visit(entry) for every entry but "." and ".."; visit returns
// WalkStep::stop to end the walk early. The listing is closed however the
// walk ends. Returns false, with nothing visited, when the directory cannot
// be listed or ready() returns false.
template <typename Ready, typename Visit>
bool tree_walk_entries(const char* directory, Ready&& ready, Visit&& visit, DosWalkDetail detail = WALK_WHOLE) {
    DosFind entry{};
    int listed = tree_list_first(directory, &entry, detail);
    if (listed < 0) return false;
    if (!ready()) {
        tree_list_close(&entry);
        return false;
    }
    ++tree_depth;
    for (; listed > 0; listed = tree_list_next(&entry)) {
        if (tree_is_dot_entry(entry.name)) continue;
        if (visit(entry) == WalkStep::stop) break;
    }
    tree_list_close(&entry);
    --tree_depth;
    return true;
}

// The same without a step before the entries.
template <typename Visit>
bool tree_walk_entries(const char* directory, Visit&& visit, DosWalkDetail detail = WALK_WHOLE) {
    return tree_walk_entries(directory, [] { return true; }, visit, detail);
}
