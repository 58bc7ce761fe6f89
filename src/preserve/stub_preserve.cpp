// Placeholder until version records and tree walks land; delete when replaced.
#include "preserve/version_records.h"
#include "preserve/tree_walk.h"
// The walks' nesting level; each caller in previous_version sets it to 0 before it starts a walk.
int tree_depth = 0;
// Four names of at most 13 characters plus the terminator; the server-data copy passes 4 as its
// exclusions.
const char copy_exclusions[4][14] = {"naldoc.exe", "zarp.exe", "stand55z.dbf", "stand55n.dbf"};
int read_installed_version(const char*, const char*) { return 63; }
int check_installation(const char*) { return -1; }
int read_number_field(const char*, const char*, int, int) { return 1; }
int version_number(const char*) { return 0; }
int tree_copy(char*, char*, int) { return 527; }
int tree_size(char*, std::uint32_t*) { return 1; }
int tree_remove(char*, char*, int) { return 1; }
