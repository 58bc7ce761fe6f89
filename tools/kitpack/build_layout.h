// kitpack build: which diskette each file of a distribution goes on.
//
// The installer takes a file entry from the diskette in the drive; when it
// is not there it asks for the next numbered diskette, except for entries
// it does not look for (an update-only archive, and a new-only one during
// an update), which it takes from the drive as it is. Every road through
// the entries (each variant, new installation and update) must therefore
// find each file it uses on the diskette in the drive or on the next one.
// Files are laid out in the order of the entries, a new diskette begun when
// the next file does not fit the clusters or the root directory of the one
// being filled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A diskette's room as its FAT sees it; unlimited for a directory of any size.
struct DisketteGeometry {
    unsigned size_kb = 0;           // 360, 720, 1200, 1440; 0 for unlimited
    std::uint64_t cluster_bytes = 0;
    std::uint64_t clusters = 0;     // data clusters
    unsigned root_entries = 0;
    bool unlimited() const { return size_kb == 0; }
};

// The geometry mformat gives a diskette of size_kb (as kitpack image makes
// them); false with why when mtools cannot tell it.
bool diskette_geometry(unsigned size_kb, DisketteGeometry& geometry, std::string& error);

struct LayoutFile {
    std::string name;     // its DOS name on the diskette
    std::uint64_t size = 0;
    bool disk1 = false;   // must go on disk 1
    bool new_disk = false;  // begins a new diskette
};

// One road through the entries: the files in the order it meets them.
struct LayoutStep {
    int file;          // index into the files
    bool looked_for;   // the installer asks for the next diskette when it is missing
    bool used;         // it is unpacked or copied
};
struct LayoutRoad {
    std::string name;  // "variant new, update", for messages
    std::vector<LayoutStep> steps;
};

struct Layout {
    std::vector<int> disk_of;   // for each file, its diskette from 1
    int disks = 1;
};

// Lays out the files (in entry order) after disk 1's own files; false with
// why, naming the file.
bool lay_out_diskettes(const DisketteGeometry& geometry, const std::vector<LayoutFile>& disk1_own,
                       const std::vector<LayoutFile>& files, const std::vector<LayoutRoad>& roads, Layout& layout,
                       std::string& error);
