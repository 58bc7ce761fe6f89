// One-shot keyed field lookup in a dBASE table.
#pragma once

#include <cstddef>

// Reads field value_field of the first record whose field key_field holds
// exactly key (the whole field, blanks included) into value (at least the
// value field's length + 1 characters). 0 or -1.
[[nodiscard]] int dbf_lookup_read(const char* path, char* value, const char* key, int key_field,
                                  int value_field);
// Writes value over that field (cut or taken to the field's length). 0 or -1.
[[nodiscard]] int dbf_lookup_write(const char* path, const char* value, const char* key,
                                   int key_field, int value_field);
// The same by mode: 0 reads, 1 writes.
[[nodiscard]] int dbf_lookup(int mode, const char* path, char* value, const char* key,
                             int key_field, int value_field);
