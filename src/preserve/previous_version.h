// The package's path settings (paths.dbf), its year directories, and the
// saving of the previous version before an update of an old installation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/message_codes.h"

// The key of the current accounting year in paths.dbf (field 1, padded to
// its 20 characters); the year is field 2.
extern const char* const current_year_key;
// The settings table of the package.
inline constexpr char paths_table[] = "paths.dbf";

// The path settings of the last read_paths_settings: "X:\DIR" (drive,
// colon, directory, no trailing backslash) or empty.
inline constexpr std::size_t path_setting_size = 120;
extern char server_path[path_setting_size];
extern char personnel_path[path_setting_size];

// Reads the server and personnel paths from table in the current
// directory; a record that is missing leaves its setting as it was. 1 when
// a server path is given, else 0 (also when the table cannot be opened).
[[nodiscard]] int read_paths_settings(const char* table);
// Blanks the server and personnel paths of table in the current directory;
// a table that is missing or cannot be opened is left alone (0). -1 when a
// value could not be written.
int clear_paths_settings(const char* table);

// The year directory name "G<year>" for a year of four digits; false
// (and the name untouched) for any other year.
[[nodiscard]] bool year_directory_name(int year, char (&name)[6]);
// The current year is usable from 1900 to 9999: below, message 531; above,
// the name would lose its "G" and every year directory would count as old.
[[nodiscard]] inline bool current_year_usable(int year) { return year >= 1900 && year <= 9999; }

// What the saving needs to know of the run.
struct PreserveTarget {
    char letter;                    // the target drive as typed
    std::int16_t drive;             // the same drive as a number, 0 = A
    const char* directory;          // the installation directory, "\KOVRA\"
    std::int16_t network_version;   // 1: the network version
    std::int16_t server_install;    // for the network version: 1 server, 0 workstation
};

// The year-directory step of an update over an old installation, with the
// installation directory current: asks whether to save the previous
// version and where, copies the installation (and the server and personnel
// data) there, removes the old year directories from the working data and
// detaches the saved copy's paths.dbf. 0 when done or declined, otherwise
// the code to report (527 to 532). Ends with the installation directory
// current. A damaged paths.dbf or backing out of the dialog ends the run.
[[nodiscard]] ErrorCode preserve_previous_version(const PreserveTarget& target);
