// Text windows over the 80x25 screen: a stack of windows with saved
// backgrounds, borders, box lines that join, strings, fills, the cursor and
// key input with an idle hook. Screen positions are (row, col) from (0, 0);
// window positions count from the active window's interior, inside its
// border. The newest window is active.
#pragma once

#include <cstdint>

// Box types: 0 single lines, 1 double lines, 2 double horizontal with single
// vertical, 3 single horizontal with double vertical, 4 solid blocks,
// 5 no border (as a line: blanks).
enum BoxType { BOX_SINGLE = 0, BOX_DOUBLE = 1, BOX_NONE = 5 };

void display_init();          // colour or monochrome; starts the screen
bool display_is_mono();

void screen_clear(int attr);
void screen_print(int row, int col, int attr, const char* text);  // no wrapping
void cursor_goto(int row, int col);                               // screen position
void cursor_hide();
void cursor_show();           // restores the shape that cursor_hide saved
void paint_attr(int attr, int n);  // recolours n cells from the cursor; cursor ends after them

using IdleHook = void (*)();
extern IdleHook idle_hook;
std::uint16_t get_key();      // waits, calling idle_hook while it waits
std::uint16_t wait_key();     // discards pending keys, then waits

std::uint32_t tick_count();   // timer ticks since midnight
// Today as text; format 0 is "%s %u, %s" (English month, day, year).
const char* date_string(int format);

// Handle above 0, or 0 when box is not 0 to 5, the rectangle is smaller than
// its border, or memory is short.
int win_open(int top, int left, int bottom, int right, int box, int border_attr, int text_attr);
void win_close();
void win_close_all();

void win_print(int row, int col, int attr, const char* text);
void win_print_centered(int row, int attr, const char* text);
void win_put_char(int row, int col, int attr, int ch);
void win_fill(int top, int left, int bottom, int right, int ch, int attr);
void win_goto(int row, int col);
void win_cursor_get(int* row, int* col);
void win_text_attr(int attr);
void win_put_tty(int ch);
void win_scroll(int n, bool up);
void win_shadow(int attr);
void win_hline(int row, int col, int len, int box, int attr);
void win_vline(int row, int col, int len, int box, int attr);
// Interior size of the active window (the whole screen when none is open).
int win_width();
int win_height();
bool win_any_open();
// Screen attribute actually stored for attr on this display (monochrome maps).
int display_attr(int attr);
// The monochrome adapter's underlined attribute, kept by display_attr.
inline constexpr int mono_underline = 0x01;
// The selection bar over items drawn in normal_attr: bar_attr in colour; on
// a monochrome display the normal attribute with foreground and background
// exchanged, so that the bar always looks unlike the items beside it.
int bar_attr_over(int normal_attr, int bar_attr);
// A field being edited: field_attr in colour, underlined on a monochrome
// display, where the bar and the text around it take the two other looks.
int edit_field_attr(int field_attr);
