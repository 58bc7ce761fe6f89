// The window kit's own state, shared by its routine families (screen_ops,
// window_stack, window_text, box_lines). Nothing outside src/ui/window*.cpp,
// box_lines.cpp, screen_ops.cpp and keyboard.cpp includes it.
#pragma once

#include "host/bios.h"

// One open window. Positions are screen positions; the interior is the
// rectangle inside the border (the whole rectangle for box 5).
struct WindowRecord {
    int top, left, bottom, right;
    int box;
    int border_attr, text_attr;
    int in_top, in_left, in_bottom, in_right;
    // The cells saved at open: the window and the two columns and one row
    // that a shadow may recolour, cut at the screen edge.
    int save_top, save_left, save_bottom, save_right;
    VideoCell* saved;
    int cursor_row, cursor_col;  // the screen cursor before the window opened
};

// The active window's interior, or the whole screen when no window is open.
struct Interior {
    int top, left, bottom, right;
    int text_attr;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool contains(int row, int col) const {  // window position
        return row >= 0 && col >= 0 && row < height() && col < width();
    }
};
Interior active_interior();
// The active window itself (nullptr when none is open).
const WindowRecord* active_window();
// Sets the text attribute of the active window (no effect without one).
void set_active_text_attr(int attr);

inline bool on_screen(int row, int col) {
    return row >= 0 && row < screen_rows && col >= 0 && col < screen_cols;
}
// Writes one cell of video memory, the attribute mapped for the display.
void put_cell(int row, int col, int ch, int attr);
