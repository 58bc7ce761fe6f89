// Video memory, the cursor, blink and the video mode, and the screen as
// text for dumps and tests.
#include <cstdio>

#include "host/bios.h"
#include "host/cp866.h"
#include "host/term/term_state.h"

VideoCell video_memory[screen_rows][screen_cols];

namespace {
int cursor_row = 0, cursor_col = 0;
int shape_start = 6, shape_end = 7;
bool blink_enabled = true;
int video_mode = 3;
}  // namespace

// Every cell becomes a space with attribute 0x07, and the cursor, its shape, blink and mode go
// back to the values the globals start with.
void video_reset() {
    for (auto& row : video_memory)
        for (auto& cell : row) cell = {' ', 0x07};
    cursor_row = cursor_col = 0;
    shape_start = 6;
    shape_end = 7;
    blink_enabled = true;
    video_mode = 3;
}

// Mode 7 is the BIOS monochrome text mode and 3 the colour one; video_reset puts it back to 3.
void video_set_mono(bool mono) { video_mode = mono ? 7 : 3; }

void bios_video_open() { host_display_open(); }

// Bit 5 of the start scan line switches the cursor off, as the CRTC does.
bool video_cursor_visible() { return (shape_start & 0x20) == 0; }

int bios_video_mode() { return video_mode; }

void bios_set_cursor(int row, int col) {
    cursor_row = row;
    cursor_col = col;
}

// A null pointer skips that coordinate, so a caller may ask for the row or the column alone.
void bios_get_cursor(int* row, int* col) {
    if (row) *row = cursor_row;
    if (col) *col = cursor_col;
}

void bios_set_cursor_shape(int start, int end) {
    shape_start = start;
    shape_end = end;
}

// As with the cursor position, either pointer may be null.
void bios_get_cursor_shape(int* start, int* end) {
    if (start) *start = shape_start;
    if (end) *end = shape_end;
}

void bios_set_blink(bool blink) { blink_enabled = blink; }
bool bios_blink() { return blink_enabled; }

// Passes force as false to display_present.
void bios_present() { display_present(false); }

// Each cell's character is turned into the UTF-8 form of its code page 866 glyph, one line per
// screen row ending in '\n'. The reserve allows up to three bytes per cell; the string grows if a
// glyph needs more.
std::string host_screen_text() {
    std::string out;
    out.reserve(screen_rows * (screen_cols * 3 + 1));
    for (const auto& row : video_memory) {
        for (const auto& cell : row) cp866::append_glyph_utf8(out, cell.ch);
        out += '\n';
    }
    return out;
}

// Each cell gives two hex digits, its high nibble first, so attribute 0x1E becomes "1E"; each row
// ends in '\n', and the reserve is exact.
std::string host_screen_attrs() {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(screen_rows * (screen_cols * 2 + 1));
    for (const auto& row : video_memory) {
        for (const auto& cell : row) {
            out += hex[cell.attr >> 4];
            out += hex[cell.attr & 0x0F];
        }
        out += '\n';
    }
    return out;
}
