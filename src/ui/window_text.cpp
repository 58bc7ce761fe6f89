// Text in the active window: printing, single cells, fills, the window
// cursor, teletype output with wrapping and scrolling, scrolling itself and
// the shadow. Positions count from the interior's top-left cell; a cell
// outside the interior is never drawn.
#include <cstring>

#include "host/bios.h"
#include "ui/window.h"
#include "ui/window_internal.h"

namespace {

// The text attribute of the implicit full-screen window (no window open).
int screen_text_attr = 0x07;

int current_text_attr() {
    return active_window() != nullptr ? active_interior().text_attr : screen_text_attr;
}

void put_window_cell(const Interior& in, int row, int col, int ch, int attr) {
    if (in.contains(row, col)) put_cell(in.top + row, in.left + col, ch, attr);
}

void blank_row(const Interior& in, int row, int attr) {
    for (int c = 0; c < in.width(); ++c) put_cell(in.top + row, in.left + c, ' ', attr);
}

}  // namespace

void win_print(int row, int col, int attr, const char* text) {
    Interior in = active_interior();
    if (text == nullptr || !in.contains(row, col)) return;
    for (int i = 0; text[i] != 0 && col + i < in.width(); ++i)
        put_cell(in.top + row, in.left + col + i, static_cast<unsigned char>(text[i]), attr);
}

void win_print_centered(int row, int attr, const char* text) {
    if (text == nullptr) return;
    int w = win_width();
    int len = static_cast<int>(std::strlen(text));
    if (len > w) return;
    win_print(row, w / 2 - len / 2, attr, text);
}

void win_put_char(int row, int col, int attr, int ch) {
    put_window_cell(active_interior(), row, col, ch & 0xFF, attr);
}

void win_fill(int top, int left, int bottom, int right, int ch, int attr) {
    Interior in = active_interior();
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) put_window_cell(in, r, c, ch & 0xFF, attr);
}

// A position outside the interior leaves the cursor where it is.
void win_goto(int row, int col) {
    Interior in = active_interior();
    if (in.contains(row, col)) bios_set_cursor(in.top + row, in.left + col);
}

void win_cursor_get(int* row, int* col) {
    Interior in = active_interior();
    int r = 0, c = 0;
    bios_get_cursor(&r, &c);
    if (row != nullptr) *row = r - in.top;
    if (col != nullptr) *col = c - in.left;
}

void win_text_attr(int attr) {
    if (active_window() != nullptr)
        set_active_text_attr(attr);
    else
        screen_text_attr = attr & 0xFF;
}

void win_scroll(int n, bool up) {
    Interior in = active_interior();
    int h = in.height(), attr = current_text_attr();
    if (n <= 0) return;
    if (n > h) n = h;
    if (up) {
        for (int r = 0; r + n < h; ++r)
            std::memmove(&video_memory[in.top + r][in.left], &video_memory[in.top + r + n][in.left],
                         sizeof(VideoCell) * in.width());
        for (int r = h - n; r < h; ++r) blank_row(in, r, attr);
    } else {
        for (int r = h - 1; r - n >= 0; --r)
            std::memmove(&video_memory[in.top + r][in.left], &video_memory[in.top + r - n][in.left],
                         sizeof(VideoCell) * in.width());
        for (int r = 0; r < n; ++r) blank_row(in, r, attr);
    }
}

// Writes at the cursor in the text attribute and advances; the cursor wraps
// to the next row at the right edge and the interior scrolls up at the
// bottom, so the cursor always stays inside the interior afterwards.
void win_put_tty(int ch) {
    Interior in = active_interior();
    int w = in.width(), h = in.height();
    int row = 0, col = 0;
    win_cursor_get(&row, &col);
    if (row < 0) row = 0;
    if (col < 0) col = 0;
    if (col >= w) { col = 0; ++row; }
    if (row >= h) { win_scroll(row - h + 1, true); row = h - 1; }

    switch (ch & 0xFF) {
    case 0x07:  // BEL
        speaker_sound(800);
        speaker_delay(100);
        speaker_nosound();
        break;
    case 0x08:  // BS
        if (col > 0) --col;
        break;
    case 0x09:  // TAB
        col = (col / 8 + 1) * 8;
        break;
    case 0x0A:  // LF
        col = 0;
        ++row;
        break;
    case 0x0D:  // CR
        col = 0;
        break;
    default:
        put_cell(in.top + row, in.left + col, ch & 0xFF, current_text_attr());
        ++col;
        break;
    }
    if (col >= w) { col = 0; ++row; }
    if (row >= h) { win_scroll(1, true); row = h - 1; }
    bios_set_cursor(in.top + row, in.left + col);
}

// The cells one row below and two columns right of the window, cut at the
// screen edge; win_open saved them, so win_close brings them back.
void win_shadow(int attr) {
    const WindowRecord* w = active_window();
    if (w == nullptr) return;
    auto shade = [attr](int r, int c) {
        if (on_screen(r, c))
            video_memory[r][c].attr = static_cast<std::uint8_t>(display_attr(attr));
    };
    for (int c = w->left + 2; c <= w->right + 2; ++c) shade(w->bottom + 1, c);
    for (int r = w->top + 1; r <= w->bottom; ++r) {
        shade(r, w->right + 1);
        shade(r, w->right + 2);
    }
}
