// The numeric settings of the package's tables.
#pragma once

// The value of a numeric field (value_field) of the record with key in
// key_field of table, in the current directory (named directory in the
// report), as a signed 16-bit number; ends the run (message 1 with the
// system error line) when it cannot be read or reads as zero.
[[nodiscard]] int read_number_field(const char* directory, const char* table, const char* key,
                                    int key_field, int value_field);
// The same value without any report: false when the table, the record or
// the field cannot be read; a blank value reads as 0.
[[nodiscard]] bool read_number_value(const char* table, const char* key, int key_field,
                                     int value_field, int* number);
