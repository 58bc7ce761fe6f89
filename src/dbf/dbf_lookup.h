// One-shot keyed field lookup in a dBASE table.
#pragma once

#include <cstddef>

// value: at least value-field length + 1 characters. 0 or -1.
int dbf_lookup_read(const char* path, char* value, const char* key, int key_field, int value_field);
int dbf_lookup_write(const char* path, const char* value, const char* key, int key_field,
                     int value_field);
int dbf_lookup(int mode, const char* path, char* value, const char* key, int key_field,
               int value_field);
