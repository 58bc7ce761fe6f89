// Fuzz target: what is read of a diskette image before and while it is
// unpacked. The first byte chooses the reader: the boot sector check on
// the rest as an image file, or the parsers of what mdir and mattrib print
// on the rest as their output. Nothing may read outside the input, a
// volume accepted must lie inside the file, and every name a listing
// accepts must be a DOS name that resolves as one path component.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/fs/fat_boot_sector.h"
#include "host/fs/fs_internal.h"
#include "host/fs/mtools_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t which = data[0] % 3;
    std::vector<unsigned char> bytes(data + 1, data + size);
    if (which == 0) {
        auto read = [&](std::uint64_t offset, unsigned char* buf, std::size_t n) {
            if (offset > bytes.size() || n > bytes.size() - offset) return false;
            std::memcpy(buf, bytes.data() + offset, n);
            return true;
        };
        FatVolume v;
        std::string why = fat_probe(bytes.size(), read, v);
        if (why.empty()) {
            if (v.offset + v.size > bytes.size() || (v.fat_bits != 12 && v.fat_bits != 16) || v.clusters == 0 ||
                v.bytes_per_sector == 0 || v.sectors_per_cluster == 0)
                __builtin_trap();
        } else if (why.find('\n') != std::string::npos) {
            __builtin_trap();
        }
    } else if (which == 1) {
        std::string text(bytes.begin(), bytes.end());
        ImageListing listing;
        std::string why;
        if (parse_mdir_listing(text, listing, why)) {
            for (const auto& e : listing.entries)
                if (!dos_valid_83(e.name) || !fs_plain_name(e.name) || e.name != dos_upper(e.name)) __builtin_trap();
        } else if (why.empty()) {
            __builtin_trap();
        }
    } else {
        std::string text(bytes.begin(), bytes.end());
        unsigned attrib = 0;
        std::string path;
        if (parse_mattrib_line(text, attrib, path) && (path.rfind("::/", 0) != 0 || (attrib & ~0x27u)))
            __builtin_trap();
    }
    return 0;
}
