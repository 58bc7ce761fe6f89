// Directory tree copy, size and removal.
#pragma once

#include <cstdint>

extern int tree_depth;
extern const char copy_exclusions[4][14];

int tree_copy(char* source, char* destination, int exclusions);   // 0, 532 or 527
int tree_size(char* directory, std::uint32_t* total);              // 0 or 1
int tree_remove(char* directory, char* keep_prefix, int filter);   // 0 or 1
