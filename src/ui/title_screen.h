// The screen frame: the base window with title, clock box, logo and footer.
#pragma once

// The footer line of screen row 24 (at most 80 characters, CP866).
extern const char* const footer_line;
void print_footer_line();           // screen_print(24, 0, 0x4F, footer_line)
void title_screen(const char* title);
void show_clock();                  // the idle hook
// Names the step under way in the status field (screen row 19, column 53).
void show_status(const char* text);
