// Line input and path checks: the one-line editor of the path fields, the
// check of a typed path, and the small window that refuses one.
#pragma once

#include <cstdint>
#include <span>

// What edit_line returns when no window is open to edit in.
inline constexpr std::uint16_t edit_no_window = 4;

// Edits the text held in the buffer in place, in a 15-cell field at the
// window cursor; returns the key that ended the edit (Enter, Tab, Esc or
// F10; after Esc or F10 the text is empty). max is the number of positions
// that may be typed; typing also stops at 50 characters and where the
// buffer would have no room for the terminator.
[[nodiscard]] std::uint16_t edit_line(std::span<char> text, int max);

// The verdict on a typed path; every refusal has shown its message.
enum PathCheck : int {
    path_accepted = 0,
    path_bad_drive_letter = -1,   // no Latin letter first
    path_not_from_root = -2,      // no ":\" after the letter
    path_missing = -3,            // nothing after "X:\"
    path_no_such_drive = -4,      // the drive is missing or holds no medium
    path_bad_directory = -5,      // a character or a name DOS refuses
};
// Checks a typed installation or save path; may append the missing final
// backslash to a path of at most 50 characters that has room for it in the
// buffer (a longer path that lacks it is refused rather than extended).
[[nodiscard]] PathCheck validate_path(std::span<char> path);
// Why a save place that passed the path checks is refused: it is, holds or
// lies inside a place the save must not write into, or it is already in
// use. Each has its message (save_place_message).
enum SavePlaceRefusal : int {
    place_accepted = 0,
    place_installation = 1,     // the installation directory
    place_server_data = 2,      // the server data directory
    place_personnel = 3,        // the personnel directory
    place_personnel_copy = 4,   // where the personnel data's copy is (or will be) made
    place_not_empty = 5,        // a directory that already holds a file or directory
    place_is_file = 6,          // the place, or a directory on its way, is a file
};
// The message (CP866) of a refused save place; nullptr for place_accepted.
[[nodiscard]] const char* save_place_message(SavePlaceRefusal refusal);
// The refusal window: the text in a small window, the refusal sound, a key.
void show_line_message(const char* text);
// The sound of a refused key or path.
void reject_beep();
