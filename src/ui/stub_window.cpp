// Placeholder until the window kit lands; delete when replaced.
#include "ui/window.h"
#include "ui/pick_list.h"
#include "ui/title_screen.h"
// idle_hook starts empty.
IdleHook idle_hook = nullptr;
void display_init() {}
// Reports a colour display, and display_attr below passes attributes through unchanged.
bool display_is_mono() { return false; }
void screen_clear(int) {}
void screen_print(int, int, int, const char*) {}
void cursor_goto(int, int) {}
void cursor_hide() {}
void cursor_show() {}
void paint_attr(int, int) {}
// Both key routines return the same fixed code at once, without waiting.
std::uint16_t get_key() { return 0x011B; }
std::uint16_t wait_key() { return 0x011B; }
std::uint32_t tick_count() { return 0; }
const char* date_string(int) { return ""; }
// Opening always reports a handle above 0, which callers take as success.
int win_open(int, int, int, int, int, int, int) { return 1; }
void win_close() {}
void win_close_all() {}
void win_print(int, int, int, const char*) {}
void win_print_centered(int, int, const char*) {}
void win_put_char(int, int, int, int) {}
void win_fill(int, int, int, int, int, int) {}
void win_goto(int, int) {}
// The cursor always reads as the top-left cell.
void win_cursor_get(int* r, int* c) { *r = 0; *c = 0; }
void win_text_attr(int) {}
void win_put_tty(int) {}
void win_scroll(int, bool) {}
void win_shadow(int) {}
void win_hline(int, int, int, int, int) {}
void win_vline(int, int, int, int, int) {}
// 80 by 25, the whole-screen size the header gives when no window is open, matching win_any_open.
int win_width() { return 80; }
int win_height() { return 25; }
bool win_any_open() { return false; }
int display_attr(int a) { return a; }
// -1, the result the header gives for Esc, F10 or a list that cannot be shown.
int pick_list(int, int, int, int, int, int, int, int, const char* const*, int) { return -1; }
const char* const footer_line = "";
void print_footer_line() {}
void title_screen(const char*) {}
void show_clock() {}
void show_status(const char*) {}
