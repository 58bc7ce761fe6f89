// Reading and writing single fields of the open table, with the conversion
// codes C (one character), D (signed 16-bit decimal), X (unsigned 16-bit
// hexadecimal) and S (raw text). No record buffer: each call seeks to the
// one field and transfers only its characters.
#include <cstring>

#include "dbf/dbf_table.h"
#include "dbf/dbf_table_state.h"
#include "host/dos.h"
#include "host/dos_number.h"

// Header length, then whole records before this one, then the field offset within its record;
// offsets start at 1 because the record's first byte comes before field 1. For a header of 98,
// records of 21 characters, record 3 and offset 11: 98 + 2 * 21 + 11 = 151.
long long dbf_field_position(std::int32_t record, int field) {
    return static_cast<long long>(dbf_header_length(dbf_table.header)) +
           static_cast<long long>(record - 1) * dbf_header_record_length(dbf_table.header) +
           dbf_table.fields[field - 1].offset;
}

// Reads one character at a time; a line feed is kept in buf and ends the read early, so got can be
// less than the field length.
int dbf_read_raw(std::int32_t record, int field, char* buf) {
    const int length = dbf_table.fields[field - 1].length;
    if (std::fseek(dbf_table.file, static_cast<long>(dbf_field_position(record, field)), SEEK_SET) != 0) {
        dbf_error = DBF_IO;
        return -1;
    }
    int got = 0;
    while (got < length) {
        int c = std::fgetc(dbf_table.file);
        if (c == EOF) break;
        buf[got++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buf[got] = 0;
    // A field of length 0 reads nothing and still succeeds with 0.
    if (got == 0 && length > 0) {
        dbf_error = DBF_IO;
        return -1;
    }
    return got;
}

// Unlike the other checks, success leaves dbf_error as it was.
int dbf_check_position(std::int32_t record, int field) {
    if (dbf_table.state != DbfState::open) {
        dbf_error = DBF_NOT_OPEN;
        return -1;
    }
    if (record < 1 || static_cast<std::uint32_t>(record) > dbf_records()) {
        dbf_error = DBF_BAD_RECORD;
        return -1;
    }
    if (field < 1 || field > dbf_table.field_count) {
        dbf_error = DBF_BAD_FIELD;
        return -1;
    }
    return 0;
}

// A number as "%d" or "%X" reads it: leading white space skipped, an
// optional sign (and "0x" for hexadecimal), at least one digit. Kept to 16
// bits.
static bool parse_number(const char* text, int base, std::uint16_t& out) {
    NumberSyntax syntax;
    syntax.base = base;
    syntax.hex_prefix = base == 16;
    ScannedNumber number = scan_dos_number(text, syntax);
    if (number.found != NumberFound::number) return false;
    out = number_word(number);
    return true;
}

static bool valid_code(char code) {
    return code == 'C' || code == 'D' || code == 'X' || code == 'S';
}

int dbf_read_field(std::int32_t record, int field, char code, void* value) {
    if (dbf_check_position(record, field) != 0) return -1;
    if (!valid_code(code)) {
        dbf_error = DBF_BAD_FIELD;
        return -1;
    }
    const int length = dbf_table.fields[field - 1].length;
    // 'S' reads straight into the caller's buffer of length + 1.
    char* buf = code == 'S' ? static_cast<char*>(value) : static_cast<char*>(dos_malloc(length + 1));
    if (!buf) {
        dbf_error = DBF_NO_MEMORY;
        return -1;
    }
    const int got = dbf_read_raw(record, field, buf);
    int result = got < 0 ? -1 : 0;
    if (result == 0 && code != 'S') {
        std::uint16_t number = 0;
        if (code == 'C') {
            // Only a field of length 0 gives no character here, since dbf_read_raw fails when
            // nothing can be read from a longer field.
            if (got == 0) result = -1;
            else *static_cast<char*>(value) = buf[0];
        } else if (!parse_number(buf, code == 'D' ? 10 : 16, number)) {
            result = -1;
        } else if (code == 'D') {
            *static_cast<std::int16_t*>(value) = static_cast<std::int16_t>(number);
        } else {
            *static_cast<std::uint16_t*>(value) = number;
        }
        // Conversion failures become DBF_BAD_FIELD; a failed read keeps the DBF_IO that
        // dbf_read_raw set.
        if (result != 0) dbf_error = DBF_BAD_FIELD;
    }
    if (code != 'S') dos_free(buf);
    if (result == 0) dbf_error = DBF_OK;
    return result;
}

int dbf_write_field(std::int32_t record, int field, char code, const void* value) {
    if (dbf_check_position(record, field) != 0) {
        // Only a record past the last, with a valid field, goes on; every other failed check
        // returns with the error it set.
        if (dbf_error != DBF_BAD_RECORD || record < 1 || field < 1 || field > dbf_table.field_count)
            return -1;
        // A record beyond the last: the table grows to it first.
        if (!valid_code(code)) {
            dbf_error = DBF_BAD_CODE;
            return -1;
        }
        // With 5 records, writing record 8 first adds blank records 6 to 8.
        if (dbf_extend(record) < 0) return -1;
    }
    // Checked again for records that were already in the table.
    if (!valid_code(code)) {
        dbf_error = DBF_BAD_CODE;
        return -1;
    }
    const int length = dbf_table.fields[field - 1].length;
    // The formatted text, cut to the field length and padded with spaces.
    char* text = static_cast<char*>(dos_malloc(length + 1));
    if (!text) {
        dbf_error = DBF_NO_MEMORY;
        return -1;
    }
    // Only length characters are written, so text is never terminated. For a field of length 6,
    // 'D' -42 becomes "-42   ".
    std::memset(text, ' ', length);
    char number[16];
    const char* source = number;
    std::size_t source_length = 0;
    switch (code) {
    case 'C':
        source = static_cast<const char*>(value);
        source_length = 1;
        break;
    case 'D':
        // Sixteen characters hold any 16-bit value in "%d" or "%X" form with its terminator.
        source_length = std::snprintf(number, sizeof number, "%d", *static_cast<const std::int16_t*>(value));
        break;
    case 'X':
        source_length = std::snprintf(number, sizeof number, "%X", *static_cast<const std::uint16_t*>(value));
        break;
    default:  // 'S'
        source = static_cast<const char*>(value);
        source_length = std::strlen(source);
        break;
    }
    // Longer text is cut: "ABCDE" into a field of length 3 writes "ABC".
    std::memcpy(text, source, source_length < static_cast<std::size_t>(length) ? source_length : length);
    int result = 0;
    std::FILE* f = dbf_table.file;
    // Each write is flushed at once; there is no record buffer to write out later.
    if (std::fseek(f, static_cast<long>(dbf_field_position(record, field)), SEEK_SET) != 0 ||
        std::fwrite(text, 1, length, f) != static_cast<std::size_t>(length) || std::fflush(f) != 0) {
        dbf_error = DBF_IO;
        result = -1;
    }
    dos_free(text);
    if (result == 0) dbf_error = DBF_OK;
    return result;
}

// Narrows value to the code's type before writing; 'X' with 0x12345 writes "2345".
int dbf_write_value(std::int32_t record, int field, char code, int value) {
    switch (code) {
    case 'C': {
        const char c = static_cast<char>(value);
        return dbf_write_field(record, field, code, &c);
    }
    case 'D': {
        const std::int16_t n = static_cast<std::int16_t>(value);
        return dbf_write_field(record, field, code, &n);
    }
    case 'X': {
        const std::uint16_t n = static_cast<std::uint16_t>(value);
        return dbf_write_field(record, field, code, &n);
    }
    default:
        // A text has no value form; nothing is written.
        if (dbf_table.state != DbfState::open) {
            dbf_error = DBF_NOT_OPEN;
            return -1;
        }
        dbf_error = DBF_BAD_CODE;
        return -1;
    }
}

// Unlike dbf_check_position, success sets DBF_OK.
static bool field_info_ready(int field) {
    if (dbf_table.state != DbfState::open) {
        dbf_error = DBF_NOT_OPEN;
        return false;
    }
    if (field < 1 || field > dbf_table.field_count) {
        dbf_error = DBF_BAD_FIELD;
        return false;
    }
    dbf_error = DBF_OK;
    return true;
}

int dbf_field_offset(int field) {
    return field_info_ready(field) ? dbf_table.fields[field - 1].offset : -1;
}

int dbf_field_length(int field) {
    return field_info_ready(field) ? dbf_table.fields[field - 1].length : -1;
}

int dbf_field_decimals(int field) {
    return field_info_ready(field) ? dbf_table.fields[field - 1].decimals : -1;
}

int dbf_check_field(int field, const char* name, char type, int length, int decimals) {
    if (dbf_table.state != DbfState::open) {
        dbf_error = DBF_NOT_OPEN;
        return -1;
    }
    bool same = field >= 1 && field <= dbf_table.field_count;
    if (same) {
        const DbfFieldInfo& f = dbf_table.fields[field - 1];
        // Names must match exactly, case included; decimals count only for 'N' fields.
        same = std::strcmp(f.name, name) == 0 && f.type == type && f.length == length &&
               (type != 'N' || f.decimals == decimals);
    }
    dbf_error = same ? DBF_OK : DBF_BAD_FIELD;
    return same ? 0 : -1;
}

int dbf_field_count() {
    return dbf_table.state == DbfState::open ? dbf_table.field_count : -1;
}

std::int32_t dbf_record_count() {
    if (dbf_table.state != DbfState::open) return -1;
    const std::uint32_t n = dbf_records();
    // Counts beyond the signed 32-bit range are capped at 0x7FFFFFFF.
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(n);
}

const char* dbf_field_name(int field) {
    if (dbf_table.state != DbfState::open || field < 1 || field > dbf_table.field_count) return nullptr;
    // The pointer points into the field map, which is freed when the table is closed.
    return dbf_table.fields[field - 1].name;
}

char dbf_field_type(int field) {
    if (dbf_table.state != DbfState::open || field < 1 || field > dbf_table.field_count) return 0;
    return dbf_table.fields[field - 1].type;
}
