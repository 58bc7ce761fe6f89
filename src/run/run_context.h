// The run context: the one record of the run that every routine of the run
// shares.
#pragma once

#include <cstdint>

#include "run/description.h"

// install_mode
inline constexpr std::int16_t install_undecided = 0;
inline constexpr std::int16_t install_update = 1;        // laid over an existing installation
inline constexpr std::int16_t install_new = 2;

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
    std::int16_t install_mode;      // install_undecided, install_update or install_new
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
