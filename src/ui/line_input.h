// Line input and path checks.
#pragma once

#include <cstdint>

// Edits text in place in a 15-cell field at the window cursor; returns the
// key that ended the edit (Enter, Tab, Esc or F10; after Esc or F10 the text
// is empty). max is the number of positions that may be typed.
std::uint16_t edit_line(char* text, int max);
// 0 when the path is acceptable, otherwise -1 to -5 after its message. May
// append a backslash (the buffer needs room for one more character).
int validate_path(char* path);
void show_line_message(const char* text);
void reject_beep();
