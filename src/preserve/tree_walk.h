// Directory tree copy, size and removal.
#pragma once

#include <cstdint>

#include "ui/message_codes.h"

// The nesting level of the walk under way: 0 outside any walk, 1 while the
// entries of the directory a walk was called for are handled.
extern int tree_depth;
extern const char copy_exclusions[4][14];

// What tree_copy gives: the message code its caller reports, or 0.
enum TreeCopyResult : int {
    tree_copied = 0,
    tree_copy_failed = msg_cannot_save_previous,   // a copy failed, or the tree cannot be measured
    tree_copy_no_room = msg_no_room_to_save,       // the destination drive cannot hold the tree
};
// What tree_size and tree_remove give.
enum TreeWalkResult : int {
    tree_walked = 0,
    tree_walk_failed = 1,   // a directory could not be listed or an entry handled
};

// Copies the tree of source into destination (both full paths, upper-cased
// in place) through COPY; the first `exclusions` names of copy_exclusions
// are left out at the top level. At the top level the destination drive
// must first be able to hold the whole tree.
[[nodiscard]] TreeCopyResult tree_copy(char* source, char* destination, int exclusions);
// Adds the sizes of every file in the tree of directory to *total.
[[nodiscard]] TreeWalkResult tree_size(char* directory, std::uint32_t* total);
// Empties the tree of directory; with filter, removes only the year
// directories "G199..." whose names do not begin with keep_prefix.
[[nodiscard]] TreeWalkResult tree_remove(char* directory, char* keep_prefix, int filter);
