// Installed version records.
#pragma once

// 0-99; 63 when no table matches the pattern; -1 when unreadable.
int read_installed_version(const char* pattern, const char* key);
// -1, 267, 16, 32 or 48.
int check_installation(const char* directory);
// The value of a numeric field; ends the run (code 1) on failure or zero.
int read_number_field(const char* table, const char* key, int key_field, int value_field);
// Turns a version text "9.2" into 92 (first and third characters).
int version_number(const char* text);
