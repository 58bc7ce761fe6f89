// Checking a dBASE header against the file before trusting it.
#include "dbf/dbf_file_layout.h"

bool dbf_block_ends_list(const std::uint8_t* block, std::size_t got) {
    if (got >= 1 && block[0] == dbf_header_terminator) return true;
    if (got >= 2 && (block[1] == 0x00 || block[1] == ' ' || block[1] == '*')) return true;
    return got < static_cast<std::size_t>(dbf_descriptor_size);
}

long long dbf_file_size(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) return -1;
    return size;
}

bool dbf_read_at(std::FILE* f, long long offset, void* buf, std::size_t n) {
    if (offset < 0 || std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(buf, 1, n, f) == n;
}

DbfScan dbf_scan_descriptors(std::FILE* f, const std::uint8_t* header, long long file_size,
                             void (*visit)(int, const std::uint8_t*, void*), void* ctx) {
    DbfScan scan;
    scan.fields_end = 1;
    const long long header_length = dbf_header_length(header);
    // Field k's descriptor sits at 32 * k. With a header length of 97, descriptors at 32 and 64
    // pass (64 + 33 = 97), and the one at 96 would need 129, so the scan stops after two fields.
    for (long long at = dbf_header_size;; at += dbf_descriptor_size) {
        // A descriptor must end before the header length leaves room for
        // the terminator, and lie within the file.
        if (at + dbf_descriptor_size + 1 > header_length) break;
        if (at + dbf_descriptor_size > file_size) break;
        std::uint8_t block[dbf_descriptor_size];
        if (std::fseek(f, static_cast<long>(at), SEEK_SET) != 0) break;
        std::size_t got = std::fread(block, 1, sizeof block, f);
        if (dbf_block_ends_list(block, got)) break;
        if (visit) visit(scan.field_count, block, ctx);
        // There are at most 2046 descriptors of at most 65535 bytes each, so fields_end cannot
        // wrap its 32-bit range.
        scan.fields_end += dbf_descriptor_length(block);
        ++scan.field_count;
    }
    return scan;
}

bool dbf_layout_consistent(const std::uint8_t* header, const DbfScan& scan, long long file_size) {
    const long long header_length = dbf_header_length(header);
    const long long record_length = dbf_header_record_length(header);
    const long long records = dbf_header_record_count(header);
    // Two fields need a header length of at least 32 + 1 + 64 = 97.
    if (header_length < dbf_header_size + 1 + static_cast<long long>(dbf_descriptor_size) * scan.field_count)
        return false;
    if (header_length > file_size) return false;
    if (record_length == 0 || scan.fields_end > record_length) return false;
    // Every counted record must be there whole (64-bit: the count is 32-bit).
    return header_length + records * record_length <= file_size;
}
