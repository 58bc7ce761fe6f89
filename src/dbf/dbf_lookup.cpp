// One-shot keyed field lookup: open, find the first record whose key field
// holds exactly the key, read or write one other field, close. Keeps no
// state and never touches the open-table module.
#include "dbf/dbf_lookup.h"

#include <cstring>

#include "dbf/dbf_file_layout.h"
#include "host/dos.h"

namespace {

// Key fields longer than this are refused (the key buffer holds 255).
constexpr std::uint32_t max_key_length = 255;

struct LookupTable {
    std::FILE* file;
    std::uint8_t header[dbf_header_size];
    long long size;
};

struct FieldPlace {
    std::uint32_t offset;
    std::uint32_t length;
};

// Offset and length of field k, the descriptors read by position (field k's
// at 32 * k). 0, or -1 when a descriptor lies outside the header or the
// file, or the field does not fit in the record.
int dbf_locate_field(const LookupTable& t, int k, FieldPlace& place) {
    if (k < 1) return -1;
    const long long header_length = dbf_header_length(t.header);
    std::uint32_t offset = 1;
    for (int i = 1; i <= k; ++i) {
        const long long at = static_cast<long long>(dbf_descriptor_size) * i;
        // The descriptor must lie within the header and leave the terminator.
        if (at + dbf_descriptor_size + 1 > header_length) return -1;
        std::uint8_t d[dbf_descriptor_size];
        if (!dbf_read_at(t.file, at, d, sizeof d)) return -1;
        const std::uint32_t length = dbf_descriptor_length(d);
        if (i == k) {
            if (offset + length > dbf_header_record_length(t.header)) return -1;
            place = {offset, length};
            return 0;
        }
        offset += length;
    }
    return -1;
}

// Index (from 0) of the first record whose key field equals the key over
// the whole field, or -1. A record that cannot be read whole ends the scan.
// Records are read a block at a time so that the scan costs one read per
// block, not a seek and a read per record; only the key bytes are compared.
long long dbf_find_key(const LookupTable& t, const char* key, const FieldPlace& key_field) {
    const long long records = dbf_header_record_count(t.header);
    const long long header_length = dbf_header_length(t.header);
    const long long record_length = dbf_header_record_length(t.header);
    char block[16384];
    const long long per_block = record_length <= static_cast<long long>(sizeof block)
                                    ? static_cast<long long>(sizeof block) / record_length
                                    : 0;
    char field[max_key_length + 1];
    long long got = 0;          // bytes in the block
    long long block_first = 0;  // index of the block's first record
    for (long long index = 0; index < records; ++index) {
        const long long at = header_length + key_field.offset + index * record_length;
        // The count may claim more records than the file holds: the scan
        // ends with the file (a key field of length 0 reads nothing).
        if (at + key_field.length > t.size) return -1;
        if (per_block == 0) {
            if (!dbf_read_at(t.file, at, field, key_field.length)) return -1;
        } else {
            if (index == 0 || index - block_first >= per_block) {
                block_first = index;
                const long long start = header_length + index * record_length;
                if (std::fseek(t.file, static_cast<long>(start), SEEK_SET) != 0) return -1;
                got = static_cast<long long>(std::fread(block, 1, per_block * record_length, t.file));
            }
            const long long in_block = (index - block_first) * record_length + key_field.offset;
            if (in_block + key_field.length > got) return -1;
            std::memcpy(field, block + in_block, key_field.length);
        }
        field[key_field.length] = 0;
        if (std::strcmp(field, key) == 0) return index;
    }
    return -1;
}

// The whole lookup on an opened file; mode 0 reads into value, 1 writes
// from it. The file is closed by the caller.
int lookup_in_file(std::FILE* file, int mode, char* value, const char* key, int key_field,
                   int value_field) {
    LookupTable t{file, {}, 0};
    t.size = dbf_file_size(file);
    if (t.size < 0 || !dbf_read_at(file, 0, t.header, sizeof t.header)) return -1;
    // A header that points past the file or has no records to step over is
    // not trusted.
    if (dbf_header_length(t.header) > t.size || dbf_header_record_length(t.header) == 0) return -1;
    FieldPlace value_place{}, key_place{};
    if (dbf_locate_field(t, value_field, value_place) != 0) return -1;
    if (dbf_locate_field(t, key_field, key_place) != 0) return -1;
    if (key_place.length > max_key_length) return -1;
    const long long index = dbf_find_key(t, key, key_place);
    if (index < 0) return -1;
    const long long at = dbf_header_length(t.header) + value_place.offset +
                         index * static_cast<long long>(dbf_header_record_length(t.header));
    // The value must lie within the file's data: a write never lengthens it.
    if (at + value_place.length > t.size) return -1;
    if (mode == 0) {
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
