// The version records of an installed package.
#pragma once

#include "ui/message_codes.h"

// What read_installed_version gives besides a version number (0-99).
inline constexpr int version_no_table = 63;     // no table matches the pattern
inline constexpr int version_unreadable = -1;   // the table or its record cannot be read

// The version number (0-99) in field 4 of the record with key (padded with
// blanks to the key field) of the first table matching pattern, read
// through a temporary plain copy; or version_no_table, version_unreadable.
[[nodiscard]] int read_installed_version(const char* pattern, const char* key);

// What check_installation finds in the package directory.
enum InstallationCheck : int {
    installation_unreachable = -1,                  // the drive or directory cannot be entered
    installation_never_started = msg_never_started, // no index file: the package never ran here
    installation_without_tables = 16,               // no stand55*.* table
    installation_without_key_table = 32,            // not the kit's key table
    installation_found = 48,                        // tables and key table are there
};
// Looks at the package in directory of drive (0 = A); key_table is the
// kit's key table (a pattern). The directory stays current.
[[nodiscard]] InstallationCheck check_installation(int drive, const char* directory,
                                                   const char* key_table);
// Turns a version text "9.2" into 92 (first and third characters).
[[nodiscard]] int version_number(const char* text);
