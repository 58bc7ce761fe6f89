// The installation description: the record that holds it for the run, its
// parser (shared with kitpack) and the reader of the scrambled file.
#pragma once

#include <cstddef>
#include <cstdint>

// Limits of the description: the longest text or the largest count that
// the installer accepts; the record's arrays are sized from them.
inline constexpr int max_title_length = 77;
inline constexpr int max_file_name_length = 13;      // key table, disk-1 files, server file
inline constexpr int max_disk1_files = 79;
inline constexpr int max_entries = 40;
inline constexpr int max_entry_name_length = 59;
inline constexpr int max_obsolete_files = 4;
inline constexpr int max_obsolete_path_length = 79;
inline constexpr int max_version_keyword_length = 19;
inline constexpr int max_version_key_length = 4;
// The names of the entries have twice as many slots as the entries that
// may be listed; the list ends with an empty name.
inline constexpr int entry_name_slots = 2 * max_entries;
// The largest description the installer reads.
inline constexpr std::uint32_t max_description_size = 65525;

// An entry's flag word decoded.
struct EntryFlags {
    int kind;       // bits 12-15; bit 14 set: a file entry
    int parent_id;  // bits 6-11; 0: a full path from the root
    int own_id;     // bits 0-5
};

struct InstallDescription {
    char title[max_title_length + 1];
    std::int16_t new_install_kb;
    std::int16_t update_kb;
    std::uint16_t kit_flags;
    char key_table[max_file_name_length + 1];
    char disk1_files[max_disk1_files + 1][max_file_name_length + 1];   // ended by an empty slot
    char entry_names[entry_name_slots][max_entry_name_length + 1];     // ended by an empty name
    std::uint16_t entry_flags[max_entries];
    // ended by an empty slot
    char obsolete_files[max_obsolete_files + 1][max_obsolete_path_length + 1];
    char mode_line[max_file_name_length + 1];
    char server_obsolete_file[max_file_name_length + 1];
    char version_keyword[max_version_keyword_length + 1];
    char version_key[max_version_key_length + 1];  // three characters and an end after reading
};

// kit_flags bits
inline constexpr std::uint16_t kit_update_only = 0x0002;
inline constexpr std::uint16_t kit_overlay_allowed = 0x0004;
inline constexpr std::uint16_t kit_needs_accounting = 0x0008;
inline constexpr std::uint16_t kit_needs_payroll = 0x0040;

// The description file chosen by start-up (or by the variant choice).
extern char description_file_name[40];
extern std::uint32_t description_file_size;

// Reads, unscrambles and parses the description into run_context.description;
// returns only when it was read (otherwise the run ends).
void read_description();
EntryFlags decode_entry_flags(std::uint16_t word);
// Parses an unscrambled description text; 0 when sound, otherwise the line
// number (from 1) of the first bad line. Shared with kitpack's check.
[[nodiscard]] int parse_description(const char* text, std::size_t size, InstallDescription& out);
// The same parse, also naming what is wrong with the first bad line (an
// English phrase for the packaging tool; *problem is untouched when sound).
[[nodiscard]] int parse_description(const char* text, std::size_t size, InstallDescription& out,
                                    const char** problem);
