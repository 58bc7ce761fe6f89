// One-shot keyed field lookup: open, find the first record whose key field
// holds exactly the key, read or write one other field, close. Keeps no
// state and never touches the open-table module.
#include "dbf/dbf_lookup.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "dbf/dbf_file_layout.h"
#include "host/dos.h"

namespace {

// Key fields longer than this are refused (the key buffer holds 255).
constexpr std::uint32_t max_key_length = 255;
// Field numbers are 16-bit, but a header (at most 65535 bytes) holds fewer
// descriptors than this.
constexpr int max_field_number = 65535 / dbf_descriptor_size;

// What the lookup knows of an open table: its size, the header and the
// descriptors of the fields it was asked for, read at once.
struct LookupTable {
    std::FILE* file = nullptr;
    long long size = 0;
    std::vector<std::uint8_t> head;  // the header, then descriptors as far as needed
    const std::uint8_t* header() const { return head.data(); }
};

struct FieldPlace {
    std::uint32_t offset;
    std::uint32_t length;
};

// Offset and length of field k, the descriptors read by position (field k's
// at 32 * k, already read into the table's head). 0, or -1 when a
// descriptor lies outside the header or the file, or the field does not fit
// in the record.
int dbf_locate_field(const LookupTable& t, int k, FieldPlace& place) {
    if (k < 1 || k > max_field_number) return -1;
    const long long header_length = dbf_header_length(t.header());
    std::uint32_t offset = 1;
    for (int i = 1; i <= k; ++i) {
        const long long at = static_cast<long long>(dbf_descriptor_size) * i;
        // The descriptor must lie within the header and leave the terminator,
        // and within the file.
        if (at + dbf_descriptor_size + 1 > header_length ||
            at + dbf_descriptor_size > static_cast<long long>(t.head.size()))
            return -1;
        const std::uint32_t length = dbf_descriptor_length(t.head.data() + at);
        if (i == k) {
            if (offset + length > dbf_header_record_length(t.header())) return -1;
            place = {offset, length};
            return 0;
        }
        offset += length;
    }
    return -1;
}

// The first bytes a record's key field must hold to be a candidate, held
// as one 64-bit word and a mask so that most records are ruled out by one
// load and one comparison.
struct KeyPrefix {
    static constexpr std::size_t size = 8;
    std::uint64_t bits = 0;
    std::uint64_t mask = 0;

    KeyPrefix(const char* key, std::size_t decisive) {
        unsigned char b[size] = {}, m[size] = {};
        const std::size_t n = std::min(decisive, size);
        std::memcpy(b, key, n);
        std::memset(m, 0xFF, n);
        std::memcpy(&bits, b, size);
        std::memcpy(&mask, m, size);
    }
    // Reads `size` bytes at field, whatever the field's length.
    bool could_match(const char* field) const {
        std::uint64_t word;
        std::memcpy(&word, field, size);
        return (word & mask) == bits;
    }
};

// Bytes read at a time by the scan (whole records, at least one).
constexpr long long scan_block_size = 64 * 1024;

// Index (from 0) of the first record whose key field equals the key over
// the whole field, or -1. The field's text ends at its first zero byte or at
// the field's end, so it equals the key when it begins with the key's bytes
// followed by a zero, or is exactly the key when the key fills the field: a
// comparison of the key's bytes and its terminator, cut to the field's
// length. The table is read in large blocks of whole records and only each
// record's key bytes are looked at; a record whose key field does not lie
// whole in the file is never compared (the scan ends with the file), and a
// read that fails ends the scan. The found record's bytes, as far as the
// file holds them, go to *record. The stream stands right after t.head
// (read from offset 0) when it is called.
long long dbf_find_key(const LookupTable& t, const char* key, const FieldPlace& key_field,
                       std::vector<char>* record) {
    const std::size_t key_length = std::strlen(key);
    if (key_length > key_field.length) return -1;  // no field text is that long
    const std::size_t decisive = std::min<std::size_t>(key_length + 1, key_field.length);
    const long long header_length = dbf_header_length(t.header());
    const long long record_length = dbf_header_record_length(t.header());
    const long long first_key_end = header_length + key_field.offset + key_field.length;
    if (first_key_end > t.size) return -1;
    const long long records = std::min<long long>(dbf_header_record_count(t.header()),
                                                  (t.size - first_key_end) / record_length + 1);
    if (records <= 0) return -1;
    const long long per_block = std::max(1LL, scan_block_size / record_length);
    const long long block_bytes = std::min(per_block, records) * record_length;
    // The prefix word may read past the last key field: room for it after the data.
    std::unique_ptr<char[]> block(new (std::nothrow) char[block_bytes + KeyPrefix::size]);
    if (!block) return -1;
    const KeyPrefix prefix(key, decisive);
    // The rest of the header is read past rather than sought over: a seek
    // would drop what the stream already holds of the records. (The fields
    // found lie inside the header, so t.head never reaches past it.)
    long long skip = header_length - static_cast<long long>(t.head.size());
    if (skip < 0 && std::fseek(t.file, static_cast<long>(header_length), SEEK_SET) != 0) return -1;
    while (skip > 0) {
        const long long n = std::min(skip, block_bytes);
        if (std::fread(block.get(), 1, static_cast<std::size_t>(n), t.file) != static_cast<std::size_t>(n))
            return -1;
        skip -= n;
    }
    for (long long first = 0; first < records; first += per_block) {
        const long long count = std::min(per_block, records - first);
        const long long full = count * record_length;
        const auto got = static_cast<long long>(std::fread(block.get(), 1, full, t.file));
        // Only the last block may end inside its last record, after the key field.
        const bool last = first + count == records;
        if (got < (count - 1) * record_length + key_field.offset + key_field.length || (got < full && !last))
            return -1;
        std::memset(block.get() + got, 0, KeyPrefix::size);
        const char* field = block.get() + key_field.offset;
        for (long long i = 0; i < count; ++i, field += record_length) {
            if (!prefix.could_match(field)) continue;
            if (decisive <= KeyPrefix::size ||
                std::memcmp(field + KeyPrefix::size, key + KeyPrefix::size, decisive - KeyPrefix::size) == 0) {
                const char* start = block.get() + i * record_length;
                record->assign(start, start + std::min(record_length, got - i * record_length));
                return first + i;
            }
        }
    }
    return -1;
}

// The whole lookup on an opened file; mode 0 reads into value, 1 writes
// from it. The file is closed by the caller.
int lookup_in_file(std::FILE* file, int mode, char* value, const char* key, int key_field,
                   int value_field) {
    LookupTable t;
    t.file = file;
    t.size = dbf_file_size(file);
    if (t.size < 0) return -1;
    // The header and every descriptor up to the higher field number, as far
    // as the file holds them, in one read.
    const long long wanted = dbf_header_size + static_cast<long long>(dbf_descriptor_size) *
                                                   std::clamp(std::max(key_field, value_field), 0, max_field_number);
    t.head.resize(static_cast<std::size_t>(std::min(wanted, t.size)));
    if (t.head.size() < dbf_header_size || !dbf_read_at(file, 0, t.head.data(), t.head.size())) return -1;
    // A header that points past the file or has no records to step over is
    // not trusted.
    if (dbf_header_length(t.header()) > t.size || dbf_header_record_length(t.header()) == 0) return -1;
    FieldPlace value_place{}, key_place{};
    if (dbf_locate_field(t, value_field, value_place) != 0) return -1;
    if (dbf_locate_field(t, key_field, key_place) != 0) return -1;
    if (key_place.length > max_key_length) return -1;
    std::vector<char> record;
    const long long index = dbf_find_key(t, key, key_place, &record);
    if (index < 0) return -1;
    const long long at = dbf_header_length(t.header()) + value_place.offset +
                         index * static_cast<long long>(dbf_header_record_length(t.header()));
    // The value must lie within the file's data: a write never lengthens it.
    if (at + value_place.length > t.size) return -1;
    if (mode == 0) {
        // The value is in the record the scan read.
        if (value_place.offset + value_place.length <= record.size()) {
            std::memcpy(value, record.data() + value_place.offset, value_place.length);
            value[value_place.length] = 0;
            return 0;
        }
        if (!dbf_read_at(file, at, value, value_place.length)) return -1;
        value[value_place.length] = 0;
        return 0;
    }
    if (std::fseek(file, static_cast<long>(at), SEEK_SET) != 0) return -1;
    if (std::fwrite(value, 1, value_place.length, file) != value_place.length) return -1;
    return std::fflush(file) == 0 ? 0 : -1;
}

int lookup_with_mode(const char* open_mode, int mode, char* value, const char* path,
                     const char* key, int key_field, int value_field) {
    std::FILE* file = dos_fopen(path, open_mode);
    if (!file) return -1;
    // The scan reads large blocks: the stream takes them in reads as large
    // (the buffer must outlive the stream).
    std::unique_ptr<char[]> stream_buffer(new (std::nothrow) char[scan_block_size]);
    if (stream_buffer) std::setvbuf(file, stream_buffer.get(), _IOFBF, scan_block_size);
    int result = lookup_in_file(file, mode, value, key, key_field, value_field);
    if (std::fclose(file) != 0) result = -1;
    return result;
}

}  // namespace

int dbf_lookup_read(const char* path, char* value, const char* key, int key_field, int value_field) {
    return lookup_with_mode("rb", 0, value, path, key, key_field, value_field);
}

int dbf_lookup_write(const char* path, const char* value, const char* key, int key_field,
                     int value_field) {
    // Mode 1 only reads from the buffer.
    return lookup_with_mode("r+b", 1, const_cast<char*>(value), path, key, key_field, value_field);
}

int dbf_lookup(int mode, const char* path, char* value, const char* key, int key_field,
               int value_field) {
    if (mode != 0 && mode != 1) return -1;
    return lookup_with_mode("r+b", mode, value, path, key, key_field, value_field);
}
