// The installation dialogs.
#pragma once

#include <cstdint>

// Save settings, set by save_dialog.
extern int save_requested;
extern char save_letter;
extern int save_drive;

// directory: entry 0's name on entry (at least 60 bytes), the accepted
// target directory (ending with a backslash) on return. Esc or F10 on the
// first step ends the run.
void target_dialog(char* directory);
// directory: the default save place (a buffer of 150 characters).
void save_dialog(char* directory);
// Returns the key that ended the choice: Enter, Esc or F10.
std::uint16_t server_choice(int* flag);
