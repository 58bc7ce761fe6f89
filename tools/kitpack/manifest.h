// The kit manifest of kitpack build: a TOML file that says by name what a
// distribution holds (the descriptions and their variants, the entries in
// order, the tables, the files for disk 1), read into a plain record. Every
// refusal names the manifest's line and what is wrong. Paths in the
// manifest are relative to the manifest's own directory; names and texts
// are UTF-8 here and CP866 once written into the kit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// How an archive is unpacked: when, and the answer to its overwrite
// questions (Y replaces the files already there, N keeps them). The value
// is the rule the installer reads from bits 12 and 13 of the flag word.
enum class UnpackRule {
    always_keep = 0,     // every installation, answering N
    new_only = 1,        // a new installation only, answering Y
    always_replace = 2,  // every installation, answering Y
    update_only = 3,     // an update only, answering N
};

enum class DirectoryKind { plain, year, month };

enum class EntryType { directory, archive, file };

struct ManifestEntry {
    int line = 0;                       // where the entry begins in the manifest
    EntryType type = EntryType::directory;
    std::string name;                   // as the description names it (UTF-8)
    std::vector<std::string> variants;  // the variants it is in; empty: every variant

    // Directories.
    std::string reference;              // how other directories name it as their parent
    std::string parent;                 // the parent's reference; "" for a path from the root
    DirectoryKind kind = DirectoryKind::plain;

    // Archives and plain files.
    UnpackRule unpack = UnpackRule::always_keep;
    std::filesystem::path from;                // a folder whose contents are stored (archives), the file (files)
    std::vector<std::filesystem::path> files;  // files and folders stored under their own names
    std::vector<std::string> tables;           // tables of [tables] stored under their names
    std::filesystem::path program;             // a program in front of the archive; empty for none
    bool disk1 = false;                        // on disk 1, and in every description's disk-1 list
    bool new_disk = false;                     // begins a new diskette
};

struct ManifestVariant {
    int line = 0;
    std::string name;        // how entries name it; "" for the one variant of a manifest without any
    std::string file;        // the description's file name on disk 1 (NAME.###)
    std::string label;       // shown in the variant list
    std::string title;
    std::uint16_t kit_flags = 0;
    std::string key_table;
    std::string version_key;             // "" for none
    std::string server_file;             // "" for none
    std::vector<std::string> obsolete;   // \DIR\...\FILE
};

struct ManifestTable {
    int line = 0;
    std::string text;  // kitpack table's text form
};

struct Manifest {
    std::filesystem::path path;       // the manifest file
    std::filesystem::path base;       // its directory: what paths are relative to
    unsigned disk_size_kb = 1440;     // 360, 720, 1200, 1440; 0 for one directory of any size
    std::filesystem::path start;      // start.exe
    int start_line = 0;
    std::vector<std::filesystem::path> disk1_files;   // more files for disk 1
    int disk1_files_line = 0;
    std::vector<ManifestVariant> variants;            // at least one
    std::vector<ManifestEntry> entries;
    std::map<std::string, ManifestTable> tables;      // by their DOS name (upper case)
};

// Reads and checks the manifest; false with "FILE:LINE: why" (or "FILE:
// why" for what has no line).
bool read_manifest(const std::filesystem::path& path, Manifest& manifest, std::string& error);

// The text of a manifest read from memory, for tests and fuzzing; base is
// what paths are relative to, name what messages call it.
bool parse_manifest(const std::string& text, const std::string& name, const std::filesystem::path& base,
                    Manifest& manifest, std::string& error);

// The flag word of a rule: a file entry (bit 14) with the rule in bits 12-13.
std::uint16_t unpack_flag_word(UnpackRule rule);
// The name the manifest uses for a rule ("always-keep", ...).
const char* unpack_rule_name(UnpackRule rule);
