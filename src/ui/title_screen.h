// The screen frame: the base window with title, clock box, logo and footer.
#pragma once

// The footer line of screen row 24 (at most 80 characters, CP866).
extern const char* const footer_line;
void print_footer_line();           // screen_print(24, 0, attr_footer, footer_line)
// Row 24 while a question waits: the legend (80 characters, CP866) in
// white on red, and each key name in it (the word before a ".", as
// "Enter" in "Enter.Выбор") in yellow.
void show_key_legend(const char* legend);
void title_screen(const char* title);
void show_clock();                  // the idle hook
// Names the step under way in the status field (screen row 19, column 53).
void show_status(const char* text);
// The framed dialog panel with its shadow inside the base window: double-line
// box at window rows 12 to 20 from column `left` (lines `length` long, right
// side at column 46), the shadow column 47 and screen row 21 from column
// `shadow_start` to 47 in 0x03, the interior blank in 0x37.
void draw_dialog_panel(int left, int length, int shadow_start);
