// Defining and creating a new empty dBASE III table.
#include <cstring>

#include "dbf/dbf_table.h"
#include "dbf/dbf_table_state.h"
#include "host/dos.h"

// The header length 32 * n + 34 must fit its 16 bits.
static constexpr int max_fields = (0xFFFF - 34) / 32;

int dbf_define_begin(int field_count) {
    if (dbf_table.state != DbfState::closed) {
        dbf_error = DBF_BAD_STATE;
        return -1;
    }
    if (field_count < 1 || field_count > max_fields) {
        dbf_error = DBF_BAD_FIELD;
        return -1;
    }
    dbf_table.fields = static_cast<DbfFieldInfo*>(dos_calloc(field_count, sizeof(DbfFieldInfo)));
    if (!dbf_table.fields) {
        dbf_error = DBF_NO_MEMORY;
        return -1;
    }
    dbf_table.field_count = static_cast<std::uint16_t>(field_count);
    dbf_table.state = DbfState::defining;
    dbf_error = DBF_OK;
    return 0;
}

int dbf_define_field(int field, const char* name, char type, int length, int decimals) {
    if (dbf_table.state != DbfState::defining) {
        dbf_error = DBF_BAD_STATE;
        return -1;
    }
    // 'N' keeps its length and decimal count in one byte each.
    const int max_length = type == 'N' ? 0xFF : 0xFFFF;
    if (field < 1 || field > dbf_table.field_count || std::strlen(name) > 10 || length < 0 ||
        length > max_length || (type == 'N' && (decimals < 0 || decimals > 0xFF))) {
        dbf_error = DBF_BAD_FIELD;
        return -1;
    }
    DbfFieldInfo& f = dbf_table.fields[field - 1];
    std::memset(&f, 0, sizeof f);
    std::memcpy(f.name, name, std::strlen(name));
    f.type = type;
    f.length = static_cast<std::uint16_t>(length);
    f.decimals = type == 'N' ? static_cast<std::uint8_t>(decimals) : 0;
    dbf_error = DBF_OK;
    return 0;
}

static bool exists(const char* path) {
    unsigned attrib = 0;
    return dos_getfileattr(path, &attrib) == 0;
}

// A file of that name as passed, or in a directory of PATH, as DOS finds
// programs.
static bool found_as_named_or_along_path(const char* path) {
    if (exists(path)) return true;
    const char* dirs = dos_getenv("PATH");
    if (!dirs) return false;
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == ':') base = p + 1;
    while (*dirs) {
        const char* end = std::strchr(dirs, ';');
        const std::size_t n = end ? static_cast<std::size_t>(end - dirs) : std::strlen(dirs);
        if (n > 0) {
            char candidate[260];
            const bool ends_with_slash = dirs[n - 1] == '\\';
            const int written = std::snprintf(candidate, sizeof candidate, "%.*s%s%s", static_cast<int>(n),
                                              dirs, ends_with_slash ? "" : "\\", base);
            if (written > 0 && static_cast<std::size_t>(written) < sizeof candidate && exists(candidate))
                return true;
        }
        if (!end) break;
        dirs = end + 1;
    }
    return false;
}

static void end_definition() {
    dos_free(dbf_table.fields);
    dbf_table.fields = nullptr;
    dbf_table.field_count = 0;
    dbf_table.state = DbfState::closed;
}

int dbf_create(const char* path) {
    if (dbf_table.state != DbfState::defining) {
        dbf_error = DBF_BAD_STATE;
        return -1;
    }
    const int n = dbf_table.field_count;
    std::uint32_t record_length = 1;
    for (int i = 0; i < n; ++i) {
        // Every field must have been defined, and the record must fit 16 bits.
        if (dbf_table.fields[i].name[0] == 0 || dbf_table.fields[i].type == 0) {
            dbf_error = DBF_BAD_FIELD;
            return -1;
        }
        record_length += dbf_table.fields[i].length;
    }
    if (record_length > 0xFFFF) {
        dbf_error = DBF_BAD_FIELD;
        return -1;
    }
    if (found_as_named_or_along_path(path)) {
        dbf_error = DBF_EXISTS;
        return -1;
    }
    std::uint8_t header[dbf_header_size] = {};
    header[0] = 3;
    dbf_stamp_date(header);
    dbf_put_u16(header + 8, 32 * n + 34);
    dbf_put_u16(header + 10, record_length);
    // Written whole or not at all: a failure leaves no partial table that
    // a retry would refuse as existing.
    std::FILE* f = dos_fopen_atomic(path, "wb", false);
    if (!f) {
        dbf_error = dos_errno == DOS_EEXIST ? DBF_EXISTS : DBF_CANNOT_CREATE;
        return -1;
    }
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    for (int i = 0; ok && i < n; ++i) {
        const DbfFieldInfo& field = dbf_table.fields[i];
        std::uint8_t d[dbf_descriptor_size] = {};
        std::memcpy(d, field.name, std::strlen(field.name));
        d[11] = static_cast<std::uint8_t>(field.type);
        if (field.type == 'N') {
            d[16] = static_cast<std::uint8_t>(field.length);
            d[17] = field.decimals;
        } else {
            dbf_put_u16(d + 16, field.length);
        }
        ok = std::fwrite(d, 1, sizeof d, f) == sizeof d;
    }
    const std::uint8_t terminator[2] = {dbf_header_terminator, 0x00};
    ok = ok && std::fwrite(terminator, 1, sizeof terminator, f) == sizeof terminator;
    // The end marker after the empty record area, as every close writes it.
    ok = ok && std::fputc(dbf_end_marker, f) != EOF;
    if (!ok) {
        dos_fdiscard(f);
        end_definition();
        dbf_error = DBF_IO;
        return -1;
    }
    // The close puts the table in place; a name taken meanwhile is refused.
    ok = std::fclose(f) == 0;
    end_definition();
    dbf_error = ok ? DBF_OK : dos_errno == DOS_EEXIST ? DBF_EXISTS : DBF_IO;
    return ok ? 0 : -1;
}
