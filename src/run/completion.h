// Completion: the normal end of the run after the last entry.
#pragma once

#include <cstddef>

// Marks the package's tables, removes obsolete files, records or clears
// first.ins, puts the start files into the root, completes CONFIG.SYS and
// AUTOEXEC.BAT, plays the melody, shows the success window, puts back what
// the run changed, deletes the log, shows the reminder window and ends the
// program with exit status 0 in the installation directory.
[[noreturn]] void complete_installation();

// An obsolete file's path "\X\REST" moved into directory: directory
// followed by "\REST" ("\KOVRA\" and "\OLD\FILE.EXE" give
// "\KOVRA\\FILE.EXE"). false, with path unchanged, when the path has no
// second backslash or the result would not fit in size characters with its
// end mark.
bool rebase_path(char* path, std::size_t size, const char* directory);

// The success window over the title screen; waits for a key and wipes it.
void show_success_box();
// The last window: the lines CONFIG.SYS and AUTOEXEC.BAT should carry.
void reminder_window();
