// Whole-screen operations: display detection, attribute mapping for the
// monochrome display, printing at screen positions, the cursor and its
// shape, recolouring, the timer and today's date.
#include <cstdio>

#include "host/bios.h"
#include "ui/window.h"
#include "ui/window_internal.h"

namespace {

bool mono_display = false;
// The cursor shape cursor_hide replaced; valid while saved_shape_valid.
bool saved_shape_valid = false;
int saved_shape_start = 6, saved_shape_end = 7;

constexpr int hidden_cursor_bit = 0x20;

const char* const english_months[12] = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December",
};

}  // namespace

void display_init() {
    bios_video_open();
    mono_display = bios_video_mode() == 7;
}

bool display_is_mono() { return mono_display; }

// Monochrome: light backgrounds (green, cyan, brown, light grey) show as
// black on light grey, the rest as light grey on black; only the blink bit
// survives, so every cell is one of the two colours (blinking or not).
// The one exception is the monochrome adapter's underline (blue on black,
// which no colour screen of the installer uses): it stays, so that a field
// being edited has a look of its own.
int display_attr(int attr) {
    attr &= 0xFF;
    if (!mono_display) return attr;
    if ((attr & 0x77) == mono_underline) return mono_underline | (attr & 0x80);
    int background = (attr >> 4) & 7;
    bool light = background == 2 || background == 3 || background == 6 || background == 7;
    return (light ? 0x70 : 0x07) | (attr & 0x80);
}

// Exchanging foreground and background of a light-background attribute
// gives a dark one, and the other way round: the other of the two looks.
int bar_attr_over(int normal_attr, int bar_attr) {
    if (!mono_display) return bar_attr;
    return (normal_attr & 0x88) | ((normal_attr & 0x07) << 4) | ((normal_attr >> 4) & 0x07);
}

int edit_field_attr(int field_attr) { return mono_display ? mono_underline : field_attr; }

void put_cell(int row, int col, int ch, int attr) {
    if (!on_screen(row, col)) return;
    video_memory[row][col].ch = static_cast<std::uint8_t>(ch);
    video_memory[row][col].attr = static_cast<std::uint8_t>(display_attr(attr));
}

void screen_clear(int attr) {
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c) put_cell(r, c, ' ', attr);
    bios_set_cursor(0, 0);
}

void screen_print(int row, int col, int attr, const char* text) {
    if (text == nullptr || row < 0 || row >= screen_rows) return;
    for (int i = 0; text[i] != 0; ++i) {
        int c = col + i;
        if (c >= screen_cols) break;
        if (c >= 0) put_cell(row, c, static_cast<unsigned char>(text[i]), attr);
    }
}

void cursor_goto(int row, int col) {
    if (on_screen(row, col)) bios_set_cursor(row, col);
}

void cursor_hide() {
    int start = 0, end = 0;
    bios_get_cursor_shape(&start, &end);
    if ((start & hidden_cursor_bit) == 0) {
        saved_shape_start = start;
        saved_shape_end = end;
        saved_shape_valid = true;
    }
    bios_set_cursor_shape(start | hidden_cursor_bit, end);
}

void cursor_show() {
    int start = 0, end = 0;
    bios_get_cursor_shape(&start, &end);
    if (saved_shape_valid)
        bios_set_cursor_shape(saved_shape_start, saved_shape_end);
    else if (start & hidden_cursor_bit)
        bios_set_cursor_shape(start & ~hidden_cursor_bit, end);
}

// Cells are taken in video-memory order, so a run past column 79 goes on at
// the start of the next row; it stops at the end of the screen.
void paint_attr(int attr, int n) {
    int row = 0, col = 0;
    bios_get_cursor(&row, &col);
    int pos = row * screen_cols + col;
    constexpr int last = screen_rows * screen_cols;
    for (int i = 0; i < n && pos < last; ++i, ++pos) {
        if (pos < 0) continue;
        video_memory[pos / screen_cols][pos % screen_cols].attr =
            static_cast<std::uint8_t>(display_attr(attr));
    }
    if (pos >= last) pos = last - 1;
    if (pos < 0) pos = 0;
    bios_set_cursor(pos / screen_cols, pos % screen_cols);
}

std::uint32_t tick_count() { return bios_ticks(); }

const char* date_string(int format) {
    static char text[40];
    DosDateTime now{};
    dos_gettime(&now);
    (void)format;  // format 0 is the only one the installer uses
    int m = now.month >= 1 && now.month <= 12 ? now.month - 1 : 0;
    std::snprintf(text, sizeof text, "%s %u, %u", english_months[m],
                  static_cast<unsigned>(now.day), static_cast<unsigned>(now.year));
    return text;
}
