// One dBASE III table open at a time, read and written field by field.
#pragma once

#include <cstdint>

// Error code of the last operation (0 to 11).
extern int dbf_error;

[[nodiscard]] int dbf_open(const char* path);
void dbf_close();
// The caller's value by conversion code: 'C' a char, 'D' a std::int16_t,
// 'X' a std::uint16_t, 'S' a text (for reads a buffer of at least field
// length + 1 characters).
int dbf_read_field(std::int32_t record, int field, char code, void* value);
int dbf_write_field(std::int32_t record, int field, char code, const void* value);
int dbf_write_value(std::int32_t record, int field, char code, int value);
std::int32_t dbf_find_string(int field, char code, const char* text);
std::int32_t dbf_find_char(int field, char code, char ch);
std::int32_t dbf_find_number(int field, char code, int number);
std::int32_t dbf_find_next();
void dbf_find_reset();
std::int32_t dbf_append();
std::int32_t dbf_extend(std::int32_t wanted);
int dbf_write_header();
int dbf_field_offset(int field);
int dbf_field_length(int field);
int dbf_check_position(std::int32_t record, int field);
int dbf_check_field(int field, const char* name, char type, int length, int decimals);
int dbf_define_begin(int field_count);
int dbf_define_field(int field, const char* name, char type, int length, int decimals);
[[nodiscard]] int dbf_create(const char* path);
// Number of fields and records of the open table (for tools), or -1.
int dbf_field_count();
std::int32_t dbf_record_count();
// Name and type of a field of the open table (for tools); nullptr / 0.
const char* dbf_field_name(int field);
char dbf_field_type(int field);
// Decimal count of a field of the open table ('N' fields; 0 otherwise), or -1.
int dbf_field_decimals(int field);
