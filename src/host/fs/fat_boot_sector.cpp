// The boot sector check of diskette images: the BIOS parameter block read
// field by field, and the partition table of a small disk image.
#include "host/fs/fat_boot_sector.h"

#include <array>

namespace {

constexpr std::size_t sector_size = 512;
constexpr std::uint32_t max_fat12_clusters = 4084;   // FAT12 below 4085 clusters
constexpr std::uint32_t max_fat16_clusters = 65524;  // FAT16 below 65525

using Sector = std::array<unsigned char, sector_size>;

unsigned word_at(const Sector& s, std::size_t at) { return s[at] | (s[at + 1] << 8); }
std::uint32_t dword_at(const Sector& s, std::size_t at) {
    return word_at(s, at) | (static_cast<std::uint32_t>(word_at(s, at + 2)) << 16);
}
bool power_of_two(unsigned n) { return n != 0 && (n & (n - 1)) == 0; }

// What the BIOS parameter block of a FAT boot sector says: none when the
// sector holds none (its fields are not those of any FAT volume), otherwise
// the kind of volume, with why for one that is not read.
enum class Bpb { none, fat32, damaged, fat12_or_16 };

Bpb read_bpb(const Sector& s, FatVolume& v, std::string& why) {
    unsigned bps = word_at(s, 11), spc = s[13], reserved = word_at(s, 14), fats = s[16];
    unsigned root_entries = word_at(s, 17), media = s[21], fat_sectors = word_at(s, 22);
    std::uint32_t total = word_at(s, 19) ? word_at(s, 19) : dword_at(s, 32);
    if (bps < 512 || bps > 4096 || !power_of_two(bps) || !power_of_two(spc) || reserved == 0 ||
        fats == 0 || fats > 4 || total == 0 || (media != 0xF0 && media < 0xF8))
        return Bpb::none;
    if (fat_sectors == 0 || root_entries == 0) {
        why = "unknown FAT: FAT32 or another layout (only FAT12 and FAT16 are read)";
        return Bpb::fat32;
    }
    std::uint64_t root_sectors = (std::uint64_t{root_entries} * 32 + bps - 1) / bps;
    std::uint64_t meta = reserved + std::uint64_t{fats} * fat_sectors + root_sectors;
    if (meta >= total) {
        why = "damaged boot sector: its FATs and root directory fill the whole volume";
        return Bpb::damaged;
    }
    std::uint64_t clusters = (total - meta) / spc;
    if (clusters > max_fat16_clusters) {
        why = "unknown FAT: " + std::to_string(clusters) + " clusters are too many for FAT16";
        return Bpb::fat32;
    }
    // The FAT must have room for every cluster, at the FAT's own width.
    unsigned bits = clusters <= max_fat12_clusters ? 12 : 16;
    if (std::uint64_t{fat_sectors} * bps * 8 < (clusters + 2) * bits) {
        why = "damaged boot sector: the FAT is too small for the volume";
        return Bpb::damaged;
    }
    v.bytes_per_sector = bps;
    v.sectors_per_cluster = spc;
    v.clusters = static_cast<std::uint32_t>(clusters);
    v.root_entries = root_entries;
    v.fat_bits = bits;
    v.size = std::uint64_t{total} * bps;
    return Bpb::fat12_or_16;
}

bool fat_partition_type(unsigned type) { return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E; }
bool fat32_partition_type(unsigned type) { return type == 0x0B || type == 0x0C; }

std::string with_size_check(std::uint64_t file_size, FatVolume& v) {
    if (v.offset + v.size > file_size)
        return "truncated: its boot sector describes " + std::to_string(v.size) + " bytes, the file holds " +
               std::to_string(file_size > v.offset ? file_size - v.offset : 0);
    return "";
}

}  // namespace

std::string fat_probe(std::uint64_t file_size, const ImageReader& read, FatVolume& volume) {
    volume = FatVolume{};
    if (file_size < sector_size)
        return "too small for a disk image (" + std::to_string(file_size) + " bytes)";
    Sector boot{};
    if (!read(0, boot.data(), boot.size())) return "cannot be read";
    std::string why;
    switch (read_bpb(boot, volume, why)) {
        case Bpb::fat12_or_16: return with_size_check(file_size, volume);
        case Bpb::fat32:
        case Bpb::damaged: return why;
        case Bpb::none: break;
    }
    // A disk image: a partition table in the first sector, the volume in
    // the first FAT12 or FAT16 partition.
    if (boot[510] == 0x55 && boot[511] == 0xAA) {
        bool fat32_seen = false;
        for (std::size_t at = 446; at < 510; at += 16) {
            unsigned status = boot[at], type = boot[at + 4];
            std::uint32_t first = dword_at(boot, at + 8);
            if ((status != 0x00 && status != 0x80) || first == 0) continue;
            fat32_seen = fat32_seen || fat32_partition_type(type);
            if (!fat_partition_type(type)) continue;
            std::uint64_t offset = std::uint64_t{first} * sector_size;
            if (offset + sector_size > file_size)
                return "truncated: its first FAT partition starts beyond the end of the file";
            Sector part{};
            if (!read(offset, part.data(), part.size())) return "cannot be read";
            FatVolume v;
            v.offset = offset;
            switch (read_bpb(part, v, why)) {
                case Bpb::fat12_or_16: volume = v; return with_size_check(file_size, volume);
                case Bpb::fat32:
                case Bpb::damaged: return why + " (in its first FAT partition)";
                case Bpb::none: return "no boot sector in its first FAT partition";
            }
        }
        if (fat32_seen) return "unknown FAT: its partitions are FAT32 (only FAT12 and FAT16 are read)";
    }
    return "no boot sector: not a FAT diskette image";
}
