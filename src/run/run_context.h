// The run context: the one record of the run that every routine of the run
// shares, and the routines of the run frame.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int max_disk1_files = 79;
inline constexpr int max_entries = 40;
inline constexpr int max_obsolete_files = 4;

struct EntryFlags {
    int kind;       // bits 12-15
    int parent_id;  // bits 6-11
    int own_id;     // bits 0-5
};

struct InstallEntry {
    char name[60];
    std::uint16_t flags;
};

struct InstallDescription {
    char title[78];
    std::int16_t new_install_kb;
    std::int16_t update_kb;
    std::uint16_t kit_flags;
    char key_table[14];
    char disk1_files[80][14];       // ended by an empty slot
    char entry_names[80][60];       // ended by an empty name
    std::uint16_t entry_flags[40];
    char obsolete_files[5][80];     // ended by an empty slot
    char mode_line[14];
    char server_obsolete_file[14];
    char version_keyword[20];
    char version_key[5];            // three characters and an end after reading
};

// kit_flags bits
inline constexpr std::uint16_t kit_update_only = 0x0002;
inline constexpr std::uint16_t kit_overlay_allowed = 0x0004;
inline constexpr std::uint16_t kit_needs_accounting = 0x0008;
inline constexpr std::uint16_t kit_needs_payroll = 0x0040;

struct RunContext {
    char source_letter;
    std::int16_t source_drive;
    char source_dir[80];
    char target_letter;
    std::int16_t target_drive;
    char target_dir[60];
    std::int16_t network_version;
    std::int16_t server_install;
    std::int16_t server_path_set;
    std::int16_t install_mode;      // 0 undecided, 1 update, 2 new installation
    std::int16_t installed_version;
    char version_text[4];
    std::int16_t stand0o_present, stand55a_recent, stand550_present;
    char current_dir[80];
    std::int16_t dir_is_top_level, dir_is_shared;
    std::int16_t disk_number;
    InstallDescription description;
    char* saved_path;               // PATH at start (heap), or nullptr
    bool handler_installed;         // the critical-error handler is in force
    bool log_open;                  // standard output is the log
    char* description_text;         // the description text while it is held
};

extern RunContext run_context;

// The orderly end of the run from any point; exit status 0.
[[noreturn]] void abort_run();
// Sets PATH back to run_context.saved_path (nothing when it was not saved);
// the copy stays allocated and unchanged.
void restore_saved_path();
// Opens the installation log "\ins_info.$$$" (target drive, else C:).
void open_install_log();
// Start-up and the run; argv[0] is the program's DOS path.
int installer_main(int argc, char** argv);
