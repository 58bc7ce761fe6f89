// The first look at a diskette or small disk image: is it a FAT12 or FAT16
// volume, where does the volume start and how large is it. Only the boot
// sector (and a partition table in front of it) is read here, so that a
// file that is no image is refused at once with a reason; the files on the
// volume are read by mtools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct FatVolume {
    std::uint64_t offset = 0;          // where the volume starts in the file, in bytes
    std::uint64_t size = 0;            // the bytes the boot sector says the volume spans
    unsigned bytes_per_sector = 0;
    unsigned sectors_per_cluster = 0;
    std::uint32_t clusters = 0;        // data clusters
    unsigned root_entries = 0;         // entries the root directory holds
    unsigned fat_bits = 0;             // 12 or 16
};

// Reads n bytes at offset of the image into buf; false when it cannot.
using ImageReader = std::function<bool(std::uint64_t offset, unsigned char* buf, std::size_t n)>;

// "" when the image holds a FAT12 or FAT16 volume (a whole-disk volume, or
// the first FAT12/FAT16 partition of a partition table), filling volume;
// otherwise what is wrong, for one line of a message: too small, no boot
// sector, an unknown FAT, or shorter than its boot sector says.
std::string fat_probe(std::uint64_t file_size, const ImageReader& read, FatVolume& volume);
