// The files of a test kit: descriptions and variant lists are written as
// lines of UTF-8 and stored the way the installer reads them, CP866 with
// CR LF line ends, scrambled with the kit's key.
#pragma once

#include <string>
#include <vector>

#include "host/cp866.h"
#include "host/kit_format.h"
#include "support/installer_run.h"

namespace kit_test {

using Lines = std::vector<std::string>;

// The text of a kit file before scrambling (after unscrambling).
inline std::string kit_text(const Lines& lines) {
    std::string text;
    for (const auto& line : lines) text += cp866::from_utf8(line) + "\r\n";
    return text;
}

// Every byte XORed with the kit's key: scrambles and unscrambles alike.
inline std::string scrambled(std::string bytes) {
    for (char& c : bytes) c = static_cast<char>(c ^ kit_scramble_key);
    return bytes;
}

// The kit file as the installer finds it on the diskette.
inline std::string scrambled_kit_text(const Lines& lines) { return scrambled(kit_text(lines)); }

// The smallest description: the title "TEST KIT", one disk-1 file and one
// entry, the installation directory \KOVRA.
inline const Lines one_entry_description = {
    description_signature, "TEST KIT", "900", "600", "4", "stand55b.dbf",
    "1", "start.exe",
    "1", "\\KOVRA", "1",
    "0", "mode", "srv.del", "none"};

// A one-diskette kit: the description KIT.### beside the program START.EXE.
inline void write_kit(const fs::path& disk, const Lines& description) {
    write_file(disk / "KIT.###", scrambled_kit_text(description));
    write_file(disk / "START.EXE", "MZ");
}

}  // namespace kit_test
