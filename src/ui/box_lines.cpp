// Box lines that join: win_hline and win_vline give every cell of a line
// the box character for the strokes it needs, so that boxes drawn line by
// line close with corners, tees and crosses, and a line that touches a
// border or another line puts a tee into it.
#include "host/bios.h"
#include "ui/window.h"
#include "ui/window_internal.h"

namespace {

// Stroke per direction: 0 none, 1 single, 2 double.
struct Strokes {
    int up = 0, down = 0, left = 0, right = 0;
    bool operator==(const Strokes&) const = default;
    bool any() const { return up || down || left || right; }
};

struct BoxChar {
    unsigned char ch;
    Strokes s;
};

// Every box-drawing character of CP866 with its four strokes; the one table
// both for reading what a cell carries and for choosing what it becomes.
constexpr BoxChar box_chars[] = {
    {0xB3, {1, 1, 0, 0}}, {0xB4, {1, 1, 1, 0}}, {0xB5, {1, 1, 2, 0}}, {0xB6, {2, 2, 1, 0}},
    {0xB7, {0, 2, 1, 0}}, {0xB8, {0, 1, 2, 0}}, {0xB9, {2, 2, 2, 0}}, {0xBA, {2, 2, 0, 0}},
    {0xBB, {0, 2, 2, 0}}, {0xBC, {2, 0, 2, 0}}, {0xBD, {2, 0, 1, 0}}, {0xBE, {1, 0, 2, 0}},
    {0xBF, {0, 1, 1, 0}}, {0xC0, {1, 0, 0, 1}}, {0xC1, {1, 0, 1, 1}}, {0xC2, {0, 1, 1, 1}},
    {0xC3, {1, 1, 0, 1}}, {0xC4, {0, 0, 1, 1}}, {0xC5, {1, 1, 1, 1}}, {0xC6, {1, 1, 0, 2}},
    {0xC7, {2, 2, 0, 1}}, {0xC8, {2, 0, 0, 2}}, {0xC9, {0, 2, 0, 2}}, {0xCA, {2, 0, 2, 2}},
    {0xCB, {0, 2, 2, 2}}, {0xCC, {2, 2, 0, 2}}, {0xCD, {0, 0, 2, 2}}, {0xCE, {2, 2, 2, 2}},
    {0xCF, {1, 0, 2, 2}}, {0xD0, {2, 0, 1, 1}}, {0xD1, {0, 1, 2, 2}}, {0xD2, {0, 2, 1, 1}},
    {0xD3, {2, 0, 0, 1}}, {0xD4, {1, 0, 0, 2}}, {0xD5, {0, 1, 0, 2}}, {0xD6, {0, 2, 0, 1}},
    {0xD7, {2, 2, 1, 1}}, {0xD8, {1, 1, 2, 2}}, {0xD9, {1, 0, 1, 0}}, {0xDA, {0, 1, 0, 1}},
};

constexpr unsigned char full_block = 0xDB;

Strokes strokes_of(int row, int col) {
    if (!on_screen(row, col)) return {};
    unsigned char ch = video_memory[row][col].ch;
    for (const BoxChar& b : box_chars)
        if (b.ch == ch) return b.s;
    return {};
}

// One kind per axis: CP866 has a character for every set of strokes in
// which both strokes of an axis are of the same kind. prefer_h / prefer_v
// name the kind that wins on an axis whose two strokes differ (0: the
// heavier).
Strokes uniform(Strokes s, int prefer_h, int prefer_v) {
    auto settle = [](int& a, int& b, int prefer) {
        if (a && b && a != b) a = b = prefer ? prefer : (a > b ? a : b);
    };
    settle(s.left, s.right, prefer_h);
    settle(s.up, s.down, prefer_v);
    return s;
}

// The character for a set of strokes; a lone stroke or none gives the
// straight line of the line's own axis and kind.
unsigned char char_for(Strokes s, bool horizontal, int kind) {
    int count = (s.up != 0) + (s.down != 0) + (s.left != 0) + (s.right != 0);
    if (count <= 1) {
        s = {};
        if (horizontal) s.left = s.right = kind; else s.up = s.down = kind;
    }
    for (const BoxChar& b : box_chars)
        if (b.s == s) return b.ch;
    return horizontal ? (kind == 2 ? 0xCD : 0xC4) : (kind == 2 ? 0xBA : 0xB3);
}

bool has_kind(const Strokes& s, int kind) {
    return s.up == kind || s.down == kind || s.left == kind || s.right == kind;
}

// The rectangle a line may reach with its tees: the active window with its
// border, or the screen.
bool in_window_frame(int row, int col) {
    const WindowRecord* w = active_window();
    if (w == nullptr) return on_screen(row, col);
    return row >= w->top && row <= w->bottom && col >= w->left && col <= w->right;
}

// Adds a stroke toward the line to a box character that touches the line's
// end; the cell keeps its attribute.
void put_tee(int row, int col, bool horizontal, bool toward_forward, int kind) {
    if (!in_window_frame(row, col)) return;
    Strokes s = strokes_of(row, col);
    if (!has_kind(s, kind)) return;
    // toward_forward: the line lies right of (below) this cell.
    if (horizontal) (toward_forward ? s.right : s.left) = kind;
    else (toward_forward ? s.down : s.up) = kind;
    s = uniform(s, 0, 0);
    for (const BoxChar& b : box_chars)
        if (b.s == s) { video_memory[row][col].ch = b.ch; return; }
}

void draw_line(int row, int col, int len, int box, int attr, bool horizontal) {
    if (len <= 0 || box < 0 || box > 5) return;
    Interior in = active_interior();
    int dr = horizontal ? 0 : 1, dc = horizontal ? 1 : 0;
    // Screen position of cell i of the line.
    auto sr = [&](int i) { return in.top + row + i * dr; };
    auto sc = [&](int i) { return in.left + col + i * dc; };
    auto inside = [&](int i) { return in.contains(row + i * dr, col + i * dc); };

    if (box == BOX_NONE || box == 4) {
        int ch = box == BOX_NONE ? ' ' : full_block;
        for (int i = 0; i < len; ++i)
            if (inside(i)) put_cell(sr(i), sc(i), ch, attr);
        return;
    }
    // Stroke kind of this line for the box type (2 and 3 mix kinds by axis).
    int kind = horizontal ? (box == 0 || box == 3 ? 1 : 2) : (box == 0 || box == 2 ? 1 : 2);

    put_tee(sr(-1), sc(-1), horizontal, true, kind);
    put_tee(sr(len), sc(len), horizontal, false, kind);
    Strokes before = strokes_of(sr(-1), sc(-1));
    Strokes after = strokes_of(sr(len), sc(len));

    for (int i = 0; i < len; ++i) {
        if (!inside(i)) continue;
        int r = sr(i), c = sc(i);
        Strokes s;
        bool back = i > 0 || (horizontal ? before.right : before.down) != 0;
        bool forward = i < len - 1 || (horizontal ? after.left : after.up) != 0;
        if (len == 1) back = forward = true;
        if (horizontal) {
            s.left = back ? kind : 0;
            s.right = forward ? kind : 0;
            s.up = strokes_of(r - 1, c).down;
            s.down = strokes_of(r + 1, c).up;
        } else {
            s.up = back ? kind : 0;
            s.down = forward ? kind : 0;
            s.left = strokes_of(r, c - 1).right;
            s.right = strokes_of(r, c + 1).left;
        }
        s = uniform(s, 0, 0);
        put_cell(r, c, char_for(s, horizontal, kind), attr);
    }
}

}  // namespace

void win_hline(int row, int col, int len, int box, int attr) {
    draw_line(row, col, len, box, attr, true);
}

void win_vline(int row, int col, int len, int box, int attr) {
    draw_line(row, col, len, box, attr, false);
}
