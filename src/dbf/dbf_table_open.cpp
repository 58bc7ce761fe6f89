// Opening and closing the one table of the table module, and the end marker.
#include <cstring>

#include "dbf/dbf_table.h"
#include "dbf/dbf_table_state.h"
#include "host/bios.h"
#include "host/dos.h"

int dbf_error = 0;
DbfTable dbf_table;

void dbf_stamp_date(std::uint8_t* header) {
    DosDateTime now{};
    dos_gettime(&now);
    header[1] = static_cast<std::uint8_t>(now.year - 1900);
    header[2] = static_cast<std::uint8_t>(now.month);
    header[3] = static_cast<std::uint8_t>(now.day);
}

static long long end_of_records(const std::uint8_t* header) {
    return static_cast<long long>(dbf_header_length(header)) +
           static_cast<long long>(dbf_header_record_count(header)) * dbf_header_record_length(header);
}

bool dbf_tail_is_free(std::FILE* f, const std::uint8_t* header) {
    const long long end = end_of_records(header);
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    const long long size = std::ftell(f);
    if (size < 0) return false;
    if (end == size) return true;
    if (end > size) return false;  // a gap would be left before the marker
    std::uint8_t byte = 0;
    return dbf_read_at(f, end, &byte, 1) && byte == dbf_end_marker;
}

// The marker goes right after the last counted record. When the record
// count says fewer records than the file holds, that byte belongs to an
// uncounted record, and it is left alone.
void dbf_write_end_marker(std::FILE* f, const std::uint8_t* header) {
    if (!dbf_tail_is_free(f, header)) return;
    if (std::fseek(f, static_cast<long>(end_of_records(header)), SEEK_SET) != 0) return;
    std::fputc(dbf_end_marker, f);
}

void dbf_forget_search_text() {
    dos_free(dbf_table.search_text);
    dbf_table.search_text = nullptr;
}

static void release_table() {
    dos_free(dbf_table.fields);
    dbf_table.fields = nullptr;
    dbf_table.field_count = 0;
    dbf_forget_search_text();
    dbf_table.search_field = 0;
    dbf_table.search_code = 0;
    dbf_table.last_match = 0;
    dbf_table.state = DbfState::closed;
}

struct FillState {
    std::uint32_t offset;
    int capacity;   // entries of the field map
};

static void fill_field(int index, const std::uint8_t* d, void* ctx) {
    auto* fill = static_cast<FillState*>(ctx);
    if (index >= fill->capacity) return;
    DbfFieldInfo& info = dbf_table.fields[index];
    std::memcpy(info.name, d, 10);
    info.name[10] = 0;
    info.type = static_cast<char>(d[11]);
    info.length = static_cast<std::uint16_t>(dbf_descriptor_length(d));
    info.decimals = dbf_descriptor_decimals(d);
    info.offset = static_cast<std::uint16_t>(fill->offset);
    fill->offset += info.length;
}

static int fail_open(std::FILE* f, int error) {
    std::fclose(f);
    release_table();
    dbf_error = error;
    return -1;
}

int dbf_open(const char* path) {
    if (dbf_table.state != DbfState::closed) {
        dbf_error = DBF_BAD_STATE;
        return -1;
    }
    std::snprintf(dbf_table.path, sizeof dbf_table.path, "%s", path);
    std::FILE* f = dos_fopen(path, "r+b");
    if (!f) {
        dbf_error = DBF_CANNOT_OPEN;
        return -1;
    }
    const long long size = dbf_file_size(f);
    if (size < 0 || !dbf_read_at(f, 0, dbf_table.header, dbf_header_size)) return fail_open(f, DBF_IO);
    if (dbf_table.header[0] == dbf_version_with_memo) return fail_open(f, DBF_MEMO);
    const DbfScan scan = dbf_scan_descriptors(f, dbf_table.header, size, nullptr, nullptr);
    if (scan.field_count == 0) return fail_open(f, DBF_IO);
    dbf_table.fields =
        static_cast<DbfFieldInfo*>(dos_calloc(scan.field_count, sizeof(DbfFieldInfo)));
    if (!dbf_table.fields) return fail_open(f, DBF_NO_MEMORY);
    // The second pass fills the map; it must agree with the first.
    FillState fill{1, scan.field_count};
    const DbfScan filled = dbf_scan_descriptors(f, dbf_table.header, size, fill_field, &fill);
    if (filled.field_count != scan.field_count) return fail_open(f, DBF_IO);
    // A header that does not fit the file is not trusted.
    if (!dbf_layout_consistent(dbf_table.header, scan, size)) return fail_open(f, DBF_IO);
    dbf_table.field_count = static_cast<std::uint16_t>(scan.field_count);
    dbf_table.file = f;
    dbf_table.state = DbfState::open;
    dbf_forget_search_text();
    dbf_table.search_field = 0;
    dbf_table.last_match = 0;
    dbf_error = DBF_OK;
    return 0;
}

void dbf_close() {
    if (dbf_table.state == DbfState::closed) return;
    if (dbf_table.file) {
        dbf_write_end_marker(dbf_table.file, dbf_table.header);
        std::fclose(dbf_table.file);
        dbf_table.file = nullptr;
    }
    release_table();
    dbf_error = DBF_OK;
}
