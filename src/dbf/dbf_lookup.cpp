// One-shot keyed field lookup: open, find the first record whose key field
// holds exactly the key, read or write one other field, close. Keeps no
// state and never touches the open-table module.
#include "dbf/dbf_lookup.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "dbf/dbf_file_layout.h"
#include "host/dos.h"

namespace {

// Key fields longer than this are refused (the key buffer holds 255).
constexpr std::uint32_t max_key_length = 255;
// Field numbers are 16-bit, but a header (at most 65535 bytes) holds fewer
// descriptors than this.
constexpr int max_field_number = 65535 / dbf_descriptor_size;

struct FieldPlace {
    std::uint32_t offset;
    std::uint32_t length;
};

// Offset and length of field k, the descriptors read by position (field k's
// at 32 * k) from head, the first head_size bytes of the file. 0, or -1
// when a descriptor lies outside the header or the file, or the field does
// not fit in the record.
int dbf_locate_field(const std::uint8_t* head, std::size_t head_size, int k, FieldPlace& place) {
    if (k < 1 || k > max_field_number) return -1;
    const long long header_length = dbf_header_length(head);
    std::uint32_t offset = 1;
    for (int i = 1; i <= k; ++i) {
        const long long at = static_cast<long long>(dbf_descriptor_size) * i;
        // The descriptor must lie within the header and leave the terminator,
        // and within the file.
        if (at + dbf_descriptor_size + 1 > header_length ||
            at + dbf_descriptor_size > static_cast<long long>(head_size))
            return -1;
        const std::uint32_t length = dbf_descriptor_length(head + at);
        if (i == k) {
            if (offset + length > dbf_header_record_length(head)) return -1;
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

// Bytes read at a time: the whole table when it is smaller. No less than a
// header can be long (65535), so that the first read holds the header and
// every descriptor, and a block always holds a whole record.
constexpr std::size_t scan_block_size = 64 * 1024;

// The file as the scan reads it: bytes [base, base + filled) of the file
// in block, followed by KeyPrefix::size zero bytes (the prefix word of the
// last key field may reach past the data). The handle stands at base +
// filled; at_end once a read came short or reached the size the file had
// when the lookup began.
struct ReadBlock {
    int handle = -1;
    long long size = 0;
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    long long base = 0;
    std::size_t filled = 0;
    bool at_end = false;

    long long end() const { return base + static_cast<long long>(filled); }
    // Reads the first block of the file; false on a read error.
    bool start(int h, long long file_size) {
        handle = h;
        size = file_size;
        capacity = static_cast<std::size_t>(std::min<long long>(file_size, scan_block_size));
        bytes.reset(new (std::nothrow) char[capacity + KeyPrefix::size]);
        return bytes && fill(0);
    }
    // Keeps the bytes from file offset from (at least base) on and reads
    // after them as far as the block holds; false on a read error or when
    // nothing more fits.
    bool advance(long long from) {
        const std::size_t keep = from < end() ? static_cast<std::size_t>(end() - from) : 0;
        if (keep >= capacity) return false;
        std::memmove(bytes.get(), bytes.get() + (filled - keep), keep);
        base = end() - static_cast<long long>(keep);
        return fill(keep);
    }

private:
    // Asks for no more than the file holds, so that the last read is not
    // followed by one that finds the end.
    bool fill(std::size_t keep) {
        const long long after = base + static_cast<long long>(keep);
        const auto wanted = static_cast<std::size_t>(std::min<long long>(capacity - keep, std::max(0LL, size - after)));
        const long got = dos_read(handle, bytes.get() + keep, wanted);
        if (got < 0) return false;
        filled = keep + static_cast<std::size_t>(got);
        at_end = static_cast<std::size_t>(got) < wanted || end() >= size;
        std::memset(bytes.get() + filled, 0, KeyPrefix::size);
        return true;
    }
};

// Index (from 0) of the first record whose key field equals the key over
// the whole field, or -1. The field's text ends at its first zero byte or at
// the field's end, so it equals the key when it begins with the key's bytes
// followed by a zero, or is exactly the key when the key fills the field: a
// comparison of the key's bytes and its terminator, cut to the field's
// length. The table is read in large blocks and only each record's key
// bytes are looked at; a record whose key field does not lie whole in the
// file is never compared (the scan ends with the file), and a read that
// fails ends the scan. block holds the first block of the file when it is
// called, and the found record's key field when it returns an index.
long long dbf_find_key(ReadBlock& block, const std::uint8_t* header, const char* key,
                       const FieldPlace& key_field) {
    const std::size_t key_length = std::strlen(key);
    if (key_length > key_field.length) return -1;  // no field text is that long
    const std::size_t decisive = std::min<std::size_t>(key_length + 1, key_field.length);
    const KeyPrefix prefix(key, decisive);
    const long long records = dbf_header_record_count(header);
    const long long record_length = dbf_header_record_length(header);
    const long long key_end = key_field.offset + key_field.length;
    long long index = 0;
    long long at = dbf_header_length(header);  // file offset of record index
    while (index < records) {
        // The records from index on whose key field lies whole in the block.
        if (at + key_end <= block.end()) {
            const long long in_block = std::min(records - index, (block.end() - at - key_end) / record_length + 1);
            const char* field = block.bytes.get() + (at - block.base) + key_field.offset;
            auto equal = [&](const char* f) {
                return prefix.could_match(f) &&
                       (decisive <= KeyPrefix::size ||
                        std::memcmp(f + KeyPrefix::size, key + KeyPrefix::size, decisive - KeyPrefix::size) == 0);
            };
            for (long long i = 0; i < in_block;) {
                // Four records at a step with one branch for the four, while
                // four are left; a step with a candidate is looked at record
                // by record.
                // The four tests are or-ed bitwise, not logically, so that
                // all four run without a branch between them.
                if (i + 4 <= in_block &&
                    !(unsigned(prefix.could_match(field)) | unsigned(prefix.could_match(field + record_length)) |
                      unsigned(prefix.could_match(field + 2 * record_length)) |
                      unsigned(prefix.could_match(field + 3 * record_length)))) {
                    i += 4;
                    field += 4 * record_length;
                    continue;
                }
                for (const long long step_end = std::min(i + 4, in_block); i < step_end; ++i, field += record_length)
                    if (equal(field)) return index + i;
            }
            index += in_block;
            at += in_block * record_length;
        }
        if (index >= records || block.at_end || !block.advance(at)) return -1;
    }
    return -1;
}

// The whole lookup on an open handle; mode 0 reads into value, 1 writes
// from it. The handle is closed by the caller.
int lookup_in_file(int handle, int mode, char* value, const char* key, int key_field, int value_field) {
    const long long size = dos_filelength(handle);
    if (size < dbf_header_size) return -1;
    // The first block holds the header and every descriptor there is.
    ReadBlock block;
    if (!block.start(handle, size) || block.filled < dbf_header_size) return -1;
    std::uint8_t header[dbf_header_size];
    std::memcpy(header, block.bytes.get(), sizeof header);
    // A header that points past the file or has no records to step over is
    // not trusted.
    if (dbf_header_length(header) > size || dbf_header_record_length(header) == 0) return -1;
    FieldPlace value_place{}, key_place{};
    const auto* head = reinterpret_cast<const std::uint8_t*>(block.bytes.get());
    if (dbf_locate_field(head, block.filled, value_field, value_place) != 0) return -1;
    if (dbf_locate_field(head, block.filled, key_field, key_place) != 0) return -1;
    if (key_place.length > max_key_length) return -1;
    const long long index = dbf_find_key(block, header, key, key_place);
    if (index < 0) return -1;
    const long long at = dbf_header_length(header) + value_place.offset +
                         index * static_cast<long long>(dbf_header_record_length(header));
    // The value must lie within the file's data: a write never lengthens it.
    if (at + value_place.length > size) return -1;
    if (mode == 0) {
        // Mostly the value is in the block the scan read.
        if (at >= block.base && at + value_place.length <= block.end()) {
            std::memcpy(value, block.bytes.get() + (at - block.base), value_place.length);
        } else if (dos_lseek(handle, static_cast<long>(at), SEEK_SET) != at ||
                   dos_read(handle, value, value_place.length) != static_cast<long>(value_place.length)) {
            return -1;
        }
        value[value_place.length] = 0;
        return 0;
    }
    if (dos_lseek(handle, static_cast<long>(at), SEEK_SET) != at) return -1;
    return dos_write(handle, value, value_place.length) == static_cast<long>(value_place.length) ? 0 : -1;
}

int lookup_with_access(int access, int mode, char* value, const char* path, const char* key, int key_field,
                       int value_field) {
    const int handle = dos_open(path, access);
    if (handle < 0) return -1;
    int result = lookup_in_file(handle, mode, value, key, key_field, value_field);
    if (dos_close(handle) != 0) result = -1;
    return result;
}

}  // namespace

int dbf_lookup_read(const char* path, char* value, const char* key, int key_field, int value_field) {
    return lookup_with_access(DOS_READ, 0, value, path, key, key_field, value_field);
}

int dbf_lookup_write(const char* path, const char* value, const char* key, int key_field,
                     int value_field) {
    // Mode 1 only reads from the buffer.
    return lookup_with_access(DOS_READ_WRITE, 1, const_cast<char*>(value), path, key, key_field, value_field);
}

int dbf_lookup(int mode, const char* path, char* value, const char* key, int key_field,
               int value_field) {
    if (mode != 0 && mode != 1) return -1;
    return lookup_with_access(DOS_READ_WRITE, mode, value, path, key, key_field, value_field);
}
