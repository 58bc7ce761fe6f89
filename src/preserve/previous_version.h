// The package's path settings (paths.dbf), its year directories, and the
// saving of the previous version before an update of an old installation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/line_input.h"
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

// The year-directory step of an update over an old installation comes in
// two halves, so that every refusal of the plan comes before the first
// change to any drive.
//
// plan_previous_version, with the installation directory current: reads the
// current years and the path settings, asks whether to save the previous
// version and where (the place is checked by check_save_place), and checks
// everything the save will need: the places it reads, the years of the
// directories it prunes, the room on every drive it writes to. It writes
// nothing. 0 when the save may go ahead or was declined, otherwise the code
// to report (527 to 532). Ends with the installation directory current. A
// damaged paths.dbf or backing out of the dialog ends the run.
[[nodiscard]] ErrorCode plan_previous_version(const PreserveTarget& target);
// The bytes that the planned save copies onto drive (0 = A): 0 when no save
// was planned.
[[nodiscard]] std::uint64_t planned_save_bytes(int drive);
// Carries the planned save out, once every check of the plan has passed:
// copies the installation (and the server and personnel data), removes the
// old year directories from the working data and detaches the saved copy's
// paths.dbf. Does nothing when no save was planned. 0 or the code to report
// (527 to 532); ends with the installation directory current.
[[nodiscard]] ErrorCode save_previous_version();
// The check the save dialog makes of a place that passed the path checks
// ("D:\ZARP.99\"): refused when it is, holds or lies inside the
// installation directory, the server data directory, the personnel
// directory or the place of the personnel copy (as plan_previous_version
// found them), when it or a directory on its way is a file, or when it
// already holds anything. So a save never writes into working data and
// never mixes with an earlier one.
[[nodiscard]] SavePlaceRefusal check_save_place(const char* path);
