// Installed version records.
#pragma once

// 0-99; 63 when no table matches the pattern; -1 when unreadable.
int read_installed_version(const char* pattern, const char* key);
// Whether the package in directory of drive (0 = A) has been started and
// holds its tables; key_table is the kit's key table (a pattern). -1, 267,
// 16, 32 or 48; the directory stays current.
int check_installation(int drive, const char* directory, const char* key_table);
// The value of a numeric field of table in the current directory (named
// directory in the report); ends the run (code 1) on failure or zero.
int read_number_field(const char* directory, const char* table, const char* key, int key_field,
                      int value_field);
// Turns a version text "9.2" into 92 (first and third characters).
int version_number(const char* text);
