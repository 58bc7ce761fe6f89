// The pick list: short items laid out in as many columns as fit, a bar
// moved by the cursor keys, paging and first-character selection. One call
// owns one window from its opening to its closing just before it returns.
#include <cstring>

#include "host/bios.h"
#include "host/dos_string.h"
#include "ui/pick_list.h"
#include "ui/window.h"

namespace {

// The layout and position of one list. Indices count items from 0; first_visible..last_visible is
// the page on screen and current is the item under the bar. width and rows are the window
// interior; gap is the blank between columns and lead shifts every column.
struct PickListState {
    int item_count;
    int last_index;
    int current;
    int first_visible;  // 0 or a multiple of columns
    int last_visible;   // never above last_index
    int columns;
    int page_size;
    int item_width;
    int width, rows;
    int spare, gap, lead;
    int normal_attr, bar_attr;
    const char* const* items;
};

// The first index of i's row: with 3 columns, index 7 gives 6.
int row_start(const PickListState& s, int i) { return (i / s.columns) * s.columns; }

// The last index of i's row, cut to the last item: with 3 columns and 7 items, index 6 gives 8,
// cut to 6.
int row_end(const PickListState& s, int i) {
    int e = (i / s.columns + 1) * s.columns - 1;
    return e < s.item_count ? e : s.item_count - 1;
}

// The first index of the page whose last row holds i, so pages near the end stay full; 0 inside
// the first page. With 3 columns and 3 rows, i = 10 gives 9 + 3 - 9 = 3, a page of 3 to 11.
int page_ending_at(const PickListState& s, int i) {
    int f = row_start(s, i) + s.columns - s.page_size;
    return f > 0 ? f : 0;
}

// The last index of the page starting at f, cut to the last item.
int page_starting_at(const PickListState& s, int f) {
    int l = f + s.page_size - 1;
    return l < s.last_index ? l : s.last_index;
}

// The window position of slot i of the page.
void slot_position(const PickListState& s, int i, int* row, int* col) {
    // k is the item's column on the page; the row counts from the page's top.
    int k = (i - s.first_visible) % s.columns;
    *row = (i - s.first_visible) / s.columns;
    *col = k * s.item_width + (k + 1) * s.gap + s.lead;
}

// One item as exactly item_width cells: its text, then blanks. Slots past
// the last item are blanks in the normal attribute.
void draw_item(const PickListState& s, int i, bool with_bar) {
    int row = 0, col = 0;
    slot_position(s, i, &row, &col);
    const char* text = i < s.item_count ? s.items[i] : "";
    int attr = with_bar && i == s.current ? s.bar_attr : s.normal_attr;
    // The cursor follows the current item whether or not the bar is drawn.
    if (i == s.current) win_goto(row, col);
    int len = static_cast<int>(std::strlen(text));
    for (int j = 0; j < s.item_width; ++j)
        win_put_char(row, col + j, attr, j < len ? static_cast<unsigned char>(text[j]) : ' ');
}

void draw_row(const PickListState& s, int r, bool with_bar) {
    int from = s.first_visible + r * s.columns;
    for (int i = from; i < from + s.columns; ++i) draw_item(s, i, with_bar);
}

void draw_page(const PickListState& s) {
    for (int r = 0; r < s.rows; ++r) draw_row(s, r, true);
}

void select_item(PickListState& s, int j) {
    if (j < 0 || j > s.last_index) j = 0;
    // On the page only the bar moves; otherwise the page is rebuilt from j's row and pulled back
    // to end full. With 3 columns, 3 rows and 10 items, j = 8 gives last_visible 9 and
    // first_visible 3.
    if (j >= s.first_visible && j <= s.last_visible) {
        draw_item(s, s.current, false);
        s.current = j;
        draw_item(s, s.current, true);
        return;
    }
    s.current = j;
    s.last_visible = page_starting_at(s, row_start(s, j));
    s.first_visible = page_ending_at(s, s.last_visible);
    draw_page(s);
}

// Shows one more row above the page. With moving the bar goes up with it; without, current keeps
// its index and the caller redraws the bar.
void scroll_back(PickListState& s, bool moving) {
    if (s.first_visible == 0) return;
    if (moving) draw_item(s, s.current, false);
    s.first_visible -= s.columns;
    s.last_visible = row_end(s, s.last_visible - s.columns);
    if (moving) s.current -= s.columns;
    // The window shifts down one row so only the new top row is drawn; a one-row page needs no
    // shift, the redraw replaces it.
    if (row_start(s, s.last_visible) != s.first_visible) win_scroll(1, false);
    draw_row(s, 0, moving);
}

// The mirror of scroll_back; the bar moves down only when an item stands directly below it in the
// new row.
void scroll_forward(PickListState& s, bool moving) {
    if (s.last_visible == s.last_index) return;
    if (moving) draw_item(s, s.current, false);
    s.first_visible += s.columns;
    s.last_visible = row_end(s, s.last_visible + 1);
    if (moving && s.current + s.columns <= s.last_visible) s.current += s.columns;
    if (row_start(s, s.last_visible) != s.first_visible) win_scroll(1, true);
    draw_row(s, s.rows - 1, moving);
}

int upper_latin(int ch) { return static_cast<unsigned char>(dos_toupper(static_cast<char>(ch))); }

void select_by_first_char(PickListState& s, int ch) {
    ch = upper_latin(ch);
    auto begins = [&](int i) {
        return upper_latin(static_cast<unsigned char>(s.items[i][0])) == ch;
    };
    // The search starts after the current item and wraps round, so pressing a letter again steps
    // through every item with that first letter; with no match nothing changes.
    for (int i = s.current + 1; i <= s.last_index; ++i)
        if (begins(i)) { select_item(s, i); return; }
    for (int i = 0; i < s.current; ++i)
        if (begins(i)) { select_item(s, i); return; }
}

// The bar drawn over the current item after it moves within the page.
void move_bar(PickListState& s, int to) {
    draw_item(s, s.current, false);
    s.current = to;
    draw_item(s, s.current, true);
}

}  // namespace

int pick_list(int top, int left, int bottom, int right, int box, int border_attr,
              int normal_attr, int bar_attr, const char* const* items, int initial) {
    PickListState s{};
    s.items = items;
    // Counts items up to the null pointer and finds the widest; a null list counts as empty.
    for (s.item_count = 0; items != nullptr && items[s.item_count] != nullptr; ++s.item_count) {
        int len = static_cast<int>(std::strlen(items[s.item_count]));
        if (len > s.item_width) s.item_width = len;
    }
    if (s.item_count == 0) return -1;  // nothing to choose from
    s.last_index = s.item_count - 1;

    bar_attr = bar_attr_over(normal_attr, bar_attr);
    s.normal_attr = normal_attr;
    s.bar_attr = bar_attr;

    // b is the border thickness; box 5 has none.
    int b = box == BOX_NONE ? 0 : 1;
    s.width = right - left + 1 - 2 * b;
    s.rows = bottom - top + 1 - 2 * b;
    if (s.item_width > s.width) return -1;
    if (win_open(top, left, bottom, right, box, border_attr, normal_attr) == 0) return -1;

    // Each item takes its width plus two blanks, with two more overall: an interior of 38 and
    // items of 10 give 36 / 12 = 3 columns, spare 8, gap 2 and lead -2, so columns start at 0, 12
    // and 24.
    s.columns = (s.width - 2) / (s.item_width + 2);
    if (s.columns <= 0) s.columns = 1;
    s.spare = s.width - s.columns * s.item_width;
    s.gap = s.spare / (s.columns + 1);
    s.lead = (s.spare % (s.columns + 1)) / 2 - 2;
    // The first column never starts left of the interior: an item nearly as
    // wide as the window is shown whole rather than losing its first cells.
    if (s.gap + s.lead < 0) s.lead = -s.gap;
    s.page_size = s.columns * s.rows;
    s.current = 0;
    s.first_visible = 0;
    s.last_visible = s.item_count < s.page_size ? s.last_index : s.page_size - 1;

    // select_item may draw before the page exists; draw_page then paints it whole with the bar in
    // place.
    select_item(s, initial);
    draw_page(s);

    for (;;) {
        std::uint16_t key = get_key();
        switch (key) {
        // Every exit closes the window first.
        case KEY_ENTER: win_close(); return s.current;
        case KEY_ESC:
        case KEY_F10: win_close(); return -1;
        case KEY_TAB: win_close(); return pick_tab;
        case KEY_LEFT:
            // Left steps one index back, wrapping to the previous row's end; at the page's first
            // item the page scrolls back a row first. With 3 columns and current 3 at the page
            // top, the bar lands on 2.
            if (s.current > 0) {
                draw_item(s, s.current, false);
                if (s.current == s.first_visible) scroll_back(s, false);
                --s.current;
                draw_item(s, s.current, true);
            }
            break;
        case KEY_RIGHT:
            if (s.current < s.last_index) {
                draw_item(s, s.current, false);
                if (s.current == s.last_visible) scroll_forward(s, false);
                ++s.current;
                draw_item(s, s.current, true);
            }
            break;
        case KEY_UP:
            // At the page top the bar scrolls with the page; on the first page nothing happens.
            if (s.current - s.columns < s.first_visible) scroll_back(s, true);
            else move_bar(s, s.current - s.columns);
            break;
        case KEY_DOWN:
            // A row off the page scrolls in; the bar moves only when an item stands directly below
            // it.
            if (s.current + s.columns > s.last_visible)
                scroll_forward(s, s.current + s.columns <= s.last_index);
            else move_bar(s, s.current + s.columns);
            break;
        case KEY_HOME:
            if (s.current != 0) {
                // Home and End move the bar when the target is on the page, else show the first or
                // the last full page.
                if (s.first_visible == 0) {
                    move_bar(s, 0);
                } else {
                    s.current = 0;
                    s.first_visible = 0;
                    s.last_visible = page_starting_at(s, 0);
                    draw_page(s);
                }
            }
            break;
        case KEY_END:
            if (s.current != s.last_index) {
                if (s.last_visible == s.last_index) {
                    move_bar(s, s.last_index);
                } else {
                    s.current = s.last_visible = s.last_index;
                    s.first_visible = page_ending_at(s, s.last_index);
                    draw_page(s);
                }
            }
            break;
        case KEY_PGUP:
            if (s.first_visible > 0) {
                // PgUp and PgDn keep the bar at the same offset d within the new page; pages
                // overlap only where the list's ends force a full page.
                int d = s.current - s.first_visible;
                s.first_visible = page_ending_at(s, s.first_visible - 1);
                s.last_visible = page_starting_at(s, s.first_visible);
                s.current = s.first_visible + d;
                draw_page(s);
            }
            break;
        case KEY_PGDN:
            if (s.last_visible < s.last_index) {
                int d = s.current - s.first_visible;
                s.last_visible = page_starting_at(s, s.last_visible + 1);
                s.first_visible = page_ending_at(s, s.last_visible);
                s.current = s.first_visible + d;
                // An offset past the last item in a short final row goes up one row: 10 items in 3
                // columns and 3 rows, current 7 gives page 3 to 9 and 10, moved to 7.
                if (s.current > s.last_index) s.current -= s.columns;
                draw_page(s);
            }
            break;
        default:
            // Keys whose low byte is not zero carry a character and pick by first letter; the rest
            // are ignored.
            if ((key & 0xFF) != 0) select_by_first_char(s, key & 0xFF);
            break;
        }
    }
}
