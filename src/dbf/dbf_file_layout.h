// The dBASE III file layout as both the table module and the one-shot lookup
// read it, and the checks that keep a lying header from sending a read or a
// write outside the file's data. Internal to src/dbf.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr int dbf_header_size = 32;
inline constexpr int dbf_descriptor_size = 32;
inline constexpr std::uint8_t dbf_version_with_memo = 0x83;
inline constexpr std::uint8_t dbf_header_terminator = 0x0D;
inline constexpr std::uint8_t dbf_end_marker = 0x1A;

// Little-endian numbers of the header and descriptors.
inline std::uint32_t dbf_get_u16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}
inline std::uint32_t dbf_get_u32(const std::uint8_t* p) {
    return dbf_get_u16(p) | dbf_get_u16(p + 2) << 16;
}
inline void dbf_put_u16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void dbf_put_u32(std::uint8_t* p, std::uint32_t v) {
    dbf_put_u16(p, v);
    dbf_put_u16(p + 2, v >> 16);
}

// Header fields.
inline std::uint32_t dbf_header_record_count(const std::uint8_t* h) { return dbf_get_u32(h + 4); }
inline std::uint32_t dbf_header_length(const std::uint8_t* h) { return dbf_get_u16(h + 8); }
inline std::uint32_t dbf_header_record_length(const std::uint8_t* h) { return dbf_get_u16(h + 10); }

// Field length of a descriptor: byte 16 alone for 'N', bytes 16 and 17
// otherwise (character fields may be longer than 255).
inline std::uint32_t dbf_descriptor_length(const std::uint8_t* d) {
    return d[11] == 'N' ? d[16] : dbf_get_u16(d + 16);
}
inline std::uint8_t dbf_descriptor_decimals(const std::uint8_t* d) {
    return d[11] == 'N' ? d[17] : 0;
}

// True when a block of `got` bytes read at a descriptor position ends the
// descriptor list: byte 0 is the terminator, or byte 1 is 0x00, a space or
// '*'. Only bytes that were read are looked at; a block too short to hold a
// whole descriptor ends the list as well.
bool dbf_block_ends_list(const std::uint8_t* block, std::size_t got);

// Size of an open file, or -1. Leaves the position at the start.
long long dbf_file_size(std::FILE* f);

// Reads exactly n bytes at offset; false on a seek error or a short read.
bool dbf_read_at(std::FILE* f, long long offset, void* buf, std::size_t n);

// Result of scanning the descriptor list of an open file.
struct DbfScan {
    int field_count = 0;            // whole descriptors before the end of the list
    std::uint32_t fields_end = 0;   // offset + length of the last field (1 with none)
};

// Scans descriptors from offset 32 until a block ends the list, the file
// ends, or the next descriptor would reach the header length (which must
// leave room for the terminator). Calls visit(index from 0, descriptor) for
// each descriptor when visit is given.
DbfScan dbf_scan_descriptors(std::FILE* f, const std::uint8_t* header, long long file_size,
                             void (*visit)(int index, const std::uint8_t* descriptor, void* ctx),
                             void* ctx);

// The header is consistent with the file and the descriptors found: header
// length of at least 33 + 32 per field and within the file, a record length
// that is not 0 and holds every field, and at least record count whole
// records in the file. Positions use 64-bit arithmetic.
bool dbf_layout_consistent(const std::uint8_t* header, const DbfScan& scan, long long file_size);
