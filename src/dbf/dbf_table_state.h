// The one open table of the table module: its file, header copy, field map,
// state and remembered search. Internal to src/dbf.
#pragma once

#include <cstdint>
#include <cstdio>

#include "dbf/dbf_file_layout.h"

struct DbfFieldInfo {
    char name[11];            // up to 10 characters and a terminating zero
    char type;                // descriptor type character
    std::uint16_t length;     // characters
    std::uint8_t decimals;    // 'N' only, else 0
    std::uint16_t offset;     // first character within a record (1 for field 1)
};

enum class DbfState { closed, open, defining };

struct DbfTable {
    std::FILE* file = nullptr;            // open only in the open state
    char path[128] = {};
    std::uint8_t header[dbf_header_size] = {};
    std::uint16_t field_count = 0;
    DbfFieldInfo* fields = nullptr;       // field_count entries, or null
    DbfState state = DbfState::closed;
    // The remembered search: field 0 means none.
    int search_field = 0;
    char search_code = 0;
    char search_char = 0;
    std::uint16_t search_number = 0;
    char* search_text = nullptr;          // private copy, 'S' only
    std::int32_t last_match = 0;
};

extern DbfTable dbf_table;

// Error codes left in dbf_error.
enum DbfErrorCode {
    DBF_OK = 0, DBF_CANNOT_OPEN = 1, DBF_MEMO = 2, DBF_NO_MEMORY = 3, DBF_IO = 4,
    DBF_EXISTS = 5, DBF_CANNOT_CREATE = 6, DBF_BAD_FIELD = 7, DBF_BAD_STATE = 8,
    DBF_NOT_OPEN = 9, DBF_BAD_RECORD = 10, DBF_BAD_CODE = 11,
};

inline std::uint32_t dbf_records() { return dbf_header_record_count(dbf_table.header); }

// File offset of a field of a record (from 1), 64-bit.
long long dbf_field_position(std::int32_t record, int field);

// Reads up to the field length characters of a field into buf (at least
// length + 1), stopping after a line feed or at the end of the file, and
// terminates them. The number read, or -1 when the seek fails or nothing can
// be read (dbf_error 4). The position must have been checked.
int dbf_read_raw(std::int32_t record, int field, char* buf);

// Today's date into header bytes 1 to 3.
void dbf_stamp_date(std::uint8_t* header);

// Writes the end marker after the last counted record when that cannot
// overwrite data: at the end of the file, or over a marker already there.
void dbf_write_end_marker(std::FILE* f, const std::uint8_t* header);

// True when the file holds nothing after the counted records but an end
// marker (and what follows it): new records may be written there.
bool dbf_tail_is_free(std::FILE* f, const std::uint8_t* header);

// Releases the remembered search text.
void dbf_forget_search_text();
