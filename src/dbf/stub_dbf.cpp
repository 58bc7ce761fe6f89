// Placeholder until the table module lands; delete when replaced.
#include "dbf/dbf_table.h"
// Every table call here answers at once without touching a file. Openings, reads, writes, appends,
// counts and checks return -1, searches return record 0, and closing and resetting a search do
// nothing. The field name is nullptr, its type 0, and dbf_error stays 0. A caller therefore sees
// each open or create fail and each search find nothing.
int dbf_error = 0;
int dbf_open(const char*) { return -1; }
void dbf_close() {}
int dbf_read_field(std::int32_t, int, char, void*) { return -1; }
int dbf_write_field(std::int32_t, int, char, const void*) { return -1; }
int dbf_write_value(std::int32_t, int, char, int) { return -1; }
std::int32_t dbf_find_string(int, char, const char*) { return 0; }
std::int32_t dbf_find_char(int, char, char) { return 0; }
std::int32_t dbf_find_number(int, char, int) { return 0; }
std::int32_t dbf_find_next() { return 0; }
void dbf_find_reset() {}
std::int32_t dbf_append() { return -1; }
std::int32_t dbf_extend(std::int32_t) { return -1; }
int dbf_write_header() { return -1; }
int dbf_field_offset(int) { return -1; }
int dbf_field_length(int) { return -1; }
int dbf_check_position(std::int32_t, int) { return -1; }
int dbf_check_field(int, const char*, char, int, int) { return -1; }
int dbf_define_begin(int) { return -1; }
int dbf_define_field(int, const char*, char, int, int) { return -1; }
int dbf_create(const char*) { return -1; }
int dbf_field_count() { return -1; }
std::int32_t dbf_record_count() { return -1; }
const char* dbf_field_name(int) { return nullptr; }
char dbf_field_type(int) { return 0; }
