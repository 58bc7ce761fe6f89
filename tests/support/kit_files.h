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

// A description's fields, for tests that vary one or two of them; lines()
// gives its text form.
struct KitDescription {
    std::string title = "TEST KIT";
    std::string new_kb = "900";
    std::string update_kb = "600";
    std::string flags = "4";                  // hexadecimal: overlay allowed
    std::string key_table = "stand55b.dbf";
    Lines disk1_files = {"start.exe"};
    Lines entries = {"\\KOVRA", "data.let"};  // entry 0 is the installation directory
    std::vector<int> entry_flags = {1, 16384};
    std::string version_keyword = "none";     // "version" enables the key and the version file
    std::string version_key;

    Lines lines() const {
        Lines l = {description_signature, title, new_kb, update_kb, flags, key_table};
        l.push_back(std::to_string(disk1_files.size()));
        l.insert(l.end(), disk1_files.begin(), disk1_files.end());
        l.push_back(std::to_string(entries.size()));
        l.insert(l.end(), entries.begin(), entries.end());
        for (int f : entry_flags) l.push_back(std::to_string(f));
        l.insert(l.end(), {"0", "-", "kovra.srv", version_keyword});
        if (!version_key.empty()) l.push_back(version_key);
        return l;
    }
};

// A one-diskette kit: the description KIT.### beside the program START.EXE.
inline void write_kit(const fs::path& disk, const Lines& description) {
    write_file(disk / "KIT.###", scrambled_kit_text(description));
    write_file(disk / "START.EXE", "MZ");
}

}  // namespace kit_test
