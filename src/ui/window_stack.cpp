// The window stack: opening a window saves what it covers (and what its
// shadow may recolour), draws the border and blanks the interior; closing
// puts the saved cells back and returns the cursor.
#include <cstddef>

#include "host/bios.h"
#include "host/dos.h"
#include "ui/window.h"
#include "ui/window_internal.h"

namespace {

constexpr int max_windows = 32;
WindowRecord windows[max_windows];
int window_count = 0;

// Border characters per box type: top-left, top, top-right, side-left,
// side-right, bottom-left, bottom, bottom-right.
struct BorderChars {
    unsigned char tl, top, tr, left, right, bl, bottom, br;
};
constexpr BorderChars borders[5] = {
    {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9},  // 0 single
    {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC},  // 1 double
    {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE},  // 2 double horizontal, single vertical
    {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD},  // 3 single horizontal, double vertical
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},  // 4 solid block
};

void draw_border(const WindowRecord& w) {
    if (w.box == BOX_NONE) return;
    const BorderChars& b = borders[w.box];
    for (int c = w.left + 1; c < w.right; ++c) {
        put_cell(w.top, c, b.top, w.border_attr);
        put_cell(w.bottom, c, b.bottom, w.border_attr);
    }
    for (int r = w.top + 1; r < w.bottom; ++r) {
        put_cell(r, w.left, b.left, w.border_attr);
        put_cell(r, w.right, b.right, w.border_attr);
    }
    put_cell(w.top, w.left, b.tl, w.border_attr);
    put_cell(w.top, w.right, b.tr, w.border_attr);
    put_cell(w.bottom, w.left, b.bl, w.border_attr);
    put_cell(w.bottom, w.right, b.br, w.border_attr);
}

}  // namespace

Interior active_interior() {
    if (window_count == 0) return {0, 0, screen_rows - 1, screen_cols - 1, 0x07};
    const WindowRecord& w = windows[window_count - 1];
    return {w.in_top, w.in_left, w.in_bottom, w.in_right, w.text_attr};
}

const WindowRecord* active_window() {
    return window_count == 0 ? nullptr : &windows[window_count - 1];
}

// The text attribute lives in the record so that win_text_attr changes it
// for the active window only.
void set_active_text_attr(int attr) {
    if (window_count > 0) windows[window_count - 1].text_attr = attr & 0xFF;
}

int win_open(int top, int left, int bottom, int right, int box, int border_attr, int text_attr) {
    if (box < 0 || box > 5) return 0;
    int b = box == BOX_NONE ? 0 : 1;
    if (top < 0 || left < 0 || bottom >= screen_rows || right >= screen_cols) return 0;
    // At least one interior cell inside the border.
    if (bottom - top < 2 * b || right - left < 2 * b) return 0;
    if (window_count >= max_windows) return 0;

    WindowRecord w{};
    w.top = top; w.left = left; w.bottom = bottom; w.right = right;
    w.box = box;
    w.border_attr = border_attr & 0xFF;
    w.text_attr = text_attr & 0xFF;
    w.in_top = top + b; w.in_left = left + b; w.in_bottom = bottom - b; w.in_right = right - b;
    w.save_top = top;
    w.save_left = left;
    w.save_bottom = bottom + 1 < screen_rows ? bottom + 1 : screen_rows - 1;
    w.save_right = right + 2 < screen_cols ? right + 2 : screen_cols - 1;
    std::size_t cells = static_cast<std::size_t>(w.save_bottom - w.save_top + 1) *
                        static_cast<std::size_t>(w.save_right - w.save_left + 1);
    w.saved = static_cast<VideoCell*>(dos_malloc(cells * sizeof(VideoCell)));
    if (w.saved == nullptr) return 0;
    VideoCell* p = w.saved;
    for (int r = w.save_top; r <= w.save_bottom; ++r)
        for (int c = w.save_left; c <= w.save_right; ++c) *p++ = video_memory[r][c];
    bios_get_cursor(&w.cursor_row, &w.cursor_col);

    windows[window_count++] = w;
    draw_border(w);
    for (int r = w.in_top; r <= w.in_bottom; ++r)
        for (int c = w.in_left; c <= w.in_right; ++c) put_cell(r, c, ' ', w.text_attr);
    bios_set_cursor(w.in_top, w.in_left);
    return window_count;
}

void win_close() {
    if (window_count == 0) return;
    WindowRecord& w = windows[--window_count];
    const VideoCell* p = w.saved;
    for (int r = w.save_top; r <= w.save_bottom; ++r)
        for (int c = w.save_left; c <= w.save_right; ++c) video_memory[r][c] = *p++;
    dos_free(w.saved);
    w.saved = nullptr;
    bios_set_cursor(w.cursor_row, w.cursor_col);
}

void win_close_all() {
    while (window_count > 0) win_close();
}

int win_width() { return active_interior().width(); }
int win_height() { return active_interior().height(); }
bool win_any_open() { return window_count > 0; }
