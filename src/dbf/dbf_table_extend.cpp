// Growing the open table by blank records, and rewriting its header.
#include <cstring>

#include "dbf/dbf_table.h"
#include "dbf/dbf_table_state.h"
#include "host/dos.h"

// One call appends at most this many records.
static constexpr std::int64_t max_records_per_extend = 32767;

// Stamps today's date into the in-memory header, writes the whole fixed header at offset 0 and
// flushes it, then seeks back to where the file stood, so a caller's position survives the
// rewrite; any failed step gives DBF_IO.
int dbf_write_header() {
    if (dbf_table.state != DbfState::open) {
        dbf_error = DBF_NOT_OPEN;
        return -1;
    }
    dbf_stamp_date(dbf_table.header);
    std::FILE* f = dbf_table.file;
    const long position = std::ftell(f);
    if (position < 0 || std::fseek(f, 0, SEEK_SET) != 0 ||
        std::fwrite(dbf_table.header, 1, dbf_header_size, f) != dbf_header_size ||
        std::fflush(f) != 0 || std::fseek(f, position, SEEK_SET) != 0) {
        dbf_error = DBF_IO;
        return -1;
    }
    dbf_error = DBF_OK;
    return 0;
}

std::int32_t dbf_extend(std::int32_t wanted) {
    if (dbf_table.state != DbfState::open) {
        dbf_error = DBF_NOT_OPEN;
        return -1;
    }
    const std::uint32_t count = dbf_records();
    // A wanted count below 1 or already within the table is returned as it is: nothing is written
    // and dbf_error is left untouched.
    if (wanted < 1 || static_cast<std::uint32_t>(wanted) <= count) return wanted;
    // Worked in 64 bits so the difference cannot overflow; with 10 records, wanted 40000 asks for
    // 39990 new ones, more than 32767, and is refused.
    if (static_cast<std::int64_t>(wanted) - count > max_records_per_extend) {
        dbf_error = DBF_BAD_RECORD;
        return -1;
    }
    std::FILE* f = dbf_table.file;
    // New records go where the counted ones end; when the file holds
    // uncounted data there, it is not overwritten.
    if (!dbf_tail_is_free(f, dbf_table.header)) {
        dbf_error = DBF_IO;
        return -1;
    }
    const std::uint32_t record_length = dbf_header_record_length(dbf_table.header);
    // One blank record, all spaces, is written again for each new record.
    char* blank = static_cast<char*>(dos_malloc(record_length));
    if (!blank) {
        dbf_error = DBF_NO_MEMORY;
        return -1;
    }
    std::memset(blank, ' ', record_length);
    const long position = std::ftell(f);
    const long long end = static_cast<long long>(dbf_header_length(dbf_table.header)) +
                          static_cast<long long>(count) * record_length;
    // Writing starts where the counted records end, which dbf_tail_is_free has found to be either
    // the end of the file or an end marker; an end marker there is overwritten by the first blank
    // record. With 5 records and wanted 8, records 6 to 8 are written.
    bool ok = position >= 0 && std::fseek(f, static_cast<long>(end), SEEK_SET) == 0;
    for (std::uint32_t r = count; ok && r < static_cast<std::uint32_t>(wanted); ++r)
        ok = std::fwrite(blank, 1, record_length, f) == record_length;
    ok = ok && std::fflush(f) == 0;
    dos_free(blank);
    if (!ok) {
        dbf_error = DBF_IO;
        return -1;
    }
    // The count is raised only once the records are there.
    dbf_put_u32(dbf_table.header + 4, static_cast<std::uint32_t>(wanted));
    if (dbf_write_header() != 0) {
        // The header write failed, so the in-memory count goes back to the old value; the blank
        // records stay in the file uncounted.
        dbf_put_u32(dbf_table.header + 4, count);
        return -1;
    }
    // The caller's position is restored; a failed seek here is not reported.
    std::fseek(f, position, SEEK_SET);
    dbf_error = DBF_OK;
    return wanted;
}

std::int32_t dbf_append() {
    if (dbf_table.state != DbfState::open) {
        dbf_error = DBF_NOT_OPEN;
        return -1;
    }
    const std::uint32_t count = dbf_records();
    // The new record number must still fit the signed 32-bit result.
    if (count >= 0x7FFFFFFF) {
        dbf_error = DBF_BAD_RECORD;
        return -1;
    }
    return dbf_extend(static_cast<std::int32_t>(count + 1));
}
