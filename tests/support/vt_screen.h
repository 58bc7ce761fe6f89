// A small terminal for tests: it follows the control sequences of
// xterm-like terminals that the renderer sends (cursor addresses and
// motions, clearing, SGR colours and attributes, the alternate screen,
// UTF-8 text with the margin glitch), so that a test can compare what a
// terminal would show with the screen the program drew.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kit_test {

// One cell of the screen: its character and how it looks, a blank with the terminal's own colours
// by default.
struct VtCell {
    char32_t ch = U' ';
    int fg = -1, bg = -1;   // ANSI colour numbers 0-15; -1 the terminal's own
    bool bold = false, blink = false, reverse = false, underline = false;
    // How the cell looks apart from its character.
    bool same_look(const VtCell& o) const {
        return fg == o.fg && bg == o.bg && bold == o.bold && blink == o.blink && reverse == o.reverse &&
               underline == o.underline;
    }
};

// The cursor is row and col, and pen is the look that put gives every new character. saved holds
// the main screen's cells while the alternate screen is shown.
struct VtScreen {
    int rows, cols;
    std::vector<std::vector<VtCell>> cells, saved;
    int row = 0, col = 0;
    bool in_margin = false;      // after the last column, before the wrap
    bool cursor_visible = true;
    bool alternate = false;
    int bells = 0;
    int wrapped = 0;             // text written in the margin: it wrapped or scrolled
    VtCell pen;
    int saved_row = 0, saved_col = 0;
    VtCell saved_pen;

    // rows and cols must both be positive, since put and text index cells directly.
    VtScreen(int r, int c) : rows(r), cols(c), cells(r, std::vector<VtCell>(c)) {}

    // Each cell gets a space with the pen's colours but no other attributes, so an erase shows the
    // current background.
    void clear() {
        for (auto& line : cells)
            for (auto& cell : line) cell = VtCell{' ', pen.fg, pen.bg};
    }

    // Wraps late, as xterm does: a character in the last column sets in_margin and leaves the
    // cursor there, and only the next character moves to column 0 of the next row and counts in
    // wrapped. With 80 columns, a character at col 79 sets in_margin and the next lands at col 0
    // of the row below. On the last row the row does not change and nothing scrolls, so the
    // wrapped text overwrites that same row.
    void put(char32_t ch) {
        if (in_margin) {
            ++wrapped;
            in_margin = false;
            col = 0;
            if (row + 1 < rows) ++row;
        }
        VtCell cell = pen;
        cell.ch = ch;
        cells[row][col] = cell;
        if (col + 1 < cols) ++col;
        else in_margin = true;
    }

    // An empty list resets the pen as 0 does. Codes 90-97 and 100-107 give colours 8-15, for
    // example 94 gives fg 12. Codes that are not handled leave the pen as it was.
    void sgr(const std::vector<int>& p) {
        if (p.empty()) {
            pen = VtCell{};
            return;
        }
        for (std::size_t i = 0; i < p.size(); ++i) {
            int v = p[i];
            if (v == 0) pen = VtCell{};
            else if (v == 1) pen.bold = true;
            else if (v == 4) pen.underline = true;
            else if (v == 5) pen.blink = true;
            else if (v == 7) pen.reverse = true;
            else if (v == 22) pen.bold = false;
            else if (v == 24) pen.underline = false;
            else if (v == 25) pen.blink = false;
            else if (v == 27) pen.reverse = false;
            else if (v >= 30 && v <= 37) pen.fg = v - 30;
            else if (v == 39) pen.fg = -1;
            else if (v >= 40 && v <= 47) pen.bg = v - 40;
            else if (v == 49) pen.bg = -1;
            else if (v >= 90 && v <= 97) pen.fg = v - 90 + 8;
            else if (v >= 100 && v <= 107) pen.bg = v - 100 + 8;
            else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
                (v == 38 ? pen.fg : pen.bg) = p[i + 2];
                // Skips the 5 and the colour index of 38;5;n or 48;5;n. Any other form of 38 or 48
                // skips only the code itself.
                i += 2;
            }
        }
    }

    // With a ? prefix only DEC modes count: 25 shows or hides the cursor, and 1049 swaps the cells
    // with saved, leaving the cursor where it is. Entering or leaving twice in a row changes
    // nothing.
    void csi(char final_byte, const std::vector<int>& p, bool is_private) {
        // A missing or zero parameter takes the default, so ESC[H and ESC[0;0H both address the
        // first cell.
        auto arg = [&](std::size_t i, int fallback) { return i < p.size() && p[i] > 0 ? p[i] : fallback; };
        auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
        if (is_private) {
            for (int mode : p) {
                if (mode == 25) cursor_visible = final_byte == 'h';
                if (mode == 1049 && final_byte == 'h' && !alternate) {
                    saved = cells;
                    alternate = true;
                    clear();
                }
                if (mode == 1049 && final_byte == 'l' && alternate) {
                    cells = saved;
                    alternate = false;
                }
            }
            return;
        }
        // Any cursor motion or erase cancels the pending wrap, so the next character lands in the
        // addressed cell. SGR keeps it.
        if (final_byte != 'm') in_margin = false;
        switch (final_byte) {
        // Parameters are 1-based and clamped to the screen: ESC[5;10H gives row 4, col 9, and
        // ESC[999;999H the last cell.
        case 'H': case 'f': row = clamp(arg(0, 1) - 1, 0, rows - 1); col = clamp(arg(1, 1) - 1, 0, cols - 1); break;
        case 'G': col = clamp(arg(0, 1) - 1, 0, cols - 1); break;
        case 'd': row = clamp(arg(0, 1) - 1, 0, rows - 1); break;
        case 'A': row = clamp(row - arg(0, 1), 0, rows - 1); break;
        case 'B': row = clamp(row + arg(0, 1), 0, rows - 1); break;
        case 'C': col = clamp(col + arg(0, 1), 0, cols - 1); break;
        case 'D': col = clamp(col - arg(0, 1), 0, cols - 1); break;
        // Clears the whole screen whatever the parameter is, and leaves the cursor where it is.
        case 'J': clear(); break;
        case 'm': sgr(p); break;
        default: break;
        }
    }

    // Each call parses only its own string and keeps no partial sequence for the next call.
    void feed(std::string_view s) {
        for (std::size_t i = 0; i < s.size();) {
            auto b = static_cast<unsigned char>(s[i]);
            if (b == 0x1B && i + 1 < s.size()) {
                char kind = s[i + 1];
                if (kind == '[') {
                    std::size_t j = i + 2;
                    bool is_private = j < s.size() && s[j] == '?';
                    if (is_private) ++j;
                    std::vector<int> p;
                    int value = -1;
                    // An empty field between semicolons counts as 0: ESC[;5H gives {0,5}, that is
                    // row 1, column 5.
                    for (; j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';'); ++j) {
                        if (s[j] == ';') {
                            p.push_back(value < 0 ? 0 : value);
                            value = -1;
                        } else {
                            value = (value < 0 ? 0 : value) * 10 + (s[j] - '0');
                        }
                    }
                    // ESC[m yields an empty list, which sgr takes as a reset.
                    if (value >= 0 || !p.empty()) p.push_back(value < 0 ? 0 : value);
                    // The final byte is whatever follows the parameters. If the string ends first,
                    // the sequence is dropped and i moves past the end.
                    if (j < s.size()) csi(s[j], p, is_private);
                    i = j + 1;
                } else if (kind == '(' || kind == ')') {
                    // ESC ( or ESC ) and one byte that names a character set: the three bytes are
                    // skipped.
                    i += 3;   // character set
                } else if (kind == '7') {   // save the cursor and the attributes
                    saved_row = row;
                    saved_col = col;
                    saved_pen = pen;
                    i += 2;
                } else if (kind == '8') {
                    row = saved_row;
                    col = saved_col;
                    pen = saved_pen;
                    in_margin = false;
                    i += 2;
                } else if (kind == 'M' || kind == 'D') {   // reverse index, index
                    row = kind == 'M' ? (row > 0 ? row - 1 : 0) : (row + 1 < rows ? row + 1 : row);
                    in_margin = false;
                    i += 2;
                } else {
                    i += 2;
                }
                continue;
            }
            if (b == '\r') { col = 0; in_margin = false; ++i; continue; }
            // A line feed only moves down and keeps the column. On the last row nothing scrolls.
            if (b == '\n') { if (row + 1 < rows) ++row; in_margin = false; ++i; continue; }
            if (b == '\b') { if (col > 0 && !in_margin) --col; in_margin = false; ++i; continue; }
            if (b == '\a') { ++bells; ++i; continue; }
            if (b < 0x20) { ++i; continue; }
            // The length comes from the lead byte alone, and continuation bytes are not checked.
            // For example, D0 94 has length 2 and gives 0x10 << 6 | 0x14 = U+0414, "Д".
            int len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
            for (int k = 1; k < len && i + k < s.size(); ++k)
                cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            put(cp);
            i += len;
        }
    }

    // A row as UTF-8 text.
    std::string text(int r) const {
        // Writes each cell as UTF-8 of at most three bytes.
        std::string out;
        for (const VtCell& cell : cells[r]) {
            char32_t c = cell.ch;
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    }
};

}  // namespace kit_test
