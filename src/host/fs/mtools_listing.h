// Reading what mtools prints about an image: one directory as mdir lists
// it, and the attribute lines of mattrib. The text comes from a disk image,
// so it is outside input: every line is checked and anything unexpected
// makes the listing fail rather than guess.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ImageEntry {
    std::string name;        // the DOS short name, CP866, upper case ("README.TXT")
    bool directory = false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;   // as mdir shows them
};

struct ImageListing {
    std::string label;                 // the volume label, CP866; "" when none
    std::vector<ImageEntry> entries;   // without "." and ".."
    bool free_known = false;
    std::uint64_t free_bytes = 0;
};

// Parses the output of "mdir -a" of one directory (MTOOLS_DATE_STRING
// yyyy-mm-dd, 24-hour clock, UTF-8). False with the reason when a line is
// not what mdir prints or a name is not a valid DOS name.
bool parse_mdir_listing(std::string_view text, ImageListing& listing, std::string& why);

// Parses one line of "mattrib" ("  A  SH      ::/HID.SYS"): the attribute
// bits (FA_ARCH, FA_SYSTEM, FA_HIDDEN, FA_RDONLY) and the path as mattrib
// echoed it. False when the line is not such a line.
bool parse_mattrib_line(std::string_view line, unsigned& attrib, std::string& path);
