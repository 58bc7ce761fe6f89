// The installation dialogs: where to install, with the network questions,
// and whether and where to save the previous version. Each returns the
// operator's answers; neither ends the run itself: when the operator backs
// out of the first step the answer says so and the caller ends the run.
#pragma once

#include <cstdint>
#include <span>

#include "host/dos.h"
#include "ui/line_input.h"

// The answers of target_dialog; the defaults are the values a run starts
// with. letter and drive come from the path text as it stood when the
// dialog ended: a path emptied by Esc gives letter 0 and a drive that
// names none.
struct TargetChoice {
    bool completed = false;            // false: Esc or F10 on the first step
    char letter = 'C';                 // first character of the path, as typed
    std::int16_t drive = dos_drive_c;  // that letter in upper case minus 'A'
    std::int16_t network_version = 0;  // 1: the network version
    std::int16_t server_install = 0;   // for the network version: 1 server, 0 workstation
};

// The answers of save_dialog; the defaults are the values a run starts with.
struct SaveChoice {
    bool completed = false;            // false: Esc or F10 on the first step
    std::int16_t requested = 0;        // 1: the previous version is saved
    char letter = 'C';                 // first character of the path, as typed
    std::int16_t drive = 0;            // that letter in upper case minus 'A'
};

// directory: on entry the directory of the default target (entry 0 of the
// description); once completed, the accepted target directory, ending with
// a backslash. start: the answers the steps start from (its letter makes
// the default path "%c:%s"). Returns start updated by the operator's
// answers.
[[nodiscard]] TargetChoice target_dialog(std::span<char> directory, TargetChoice start);
// A caller's own check of a save place that passed the path checks (the
// full path, ending with a backslash): place_accepted, or why it is
// refused (the dialog shows save_place_message of it).
using PlaceCheck = SavePlaceRefusal (*)(const char* path);

// directory: on entry the default save place below target_letter's drive;
// once completed, the accepted save directory (also when the answer was
// " Нет ", which the caller then ignores). A place that place_check refuses
// keeps the operator on the path step, as a refused path does.
[[nodiscard]] SaveChoice save_dialog(std::span<char> directory, char target_letter,
                                     SaveChoice start, PlaceCheck place_check = nullptr);
// Returns the key that ended the choice: Enter, Esc or F10.
std::uint16_t server_choice(int* flag);
