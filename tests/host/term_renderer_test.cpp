// The terminal renderer drawn onto an in-memory file and read back through
// a small terminal emulator: a frame sends only what changed and the
// terminal then shows exactly the screen, on every terminal type; colours
// follow the PC's attribute byte (reversed light backgrounds without
// colours); an 80x24 terminal shows every row but the frame's bottom border.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "host/bios.h"
#include "host/cp866.h"
#include "host/term/renderer.h"
#include "support/vt_screen.h"

namespace {

using kit_test::VtScreen;

struct MemoryTerminal {
    int fd = memfd_create("terminal", 0);
    std::FILE* out = fdopen(fd, "w+");
    std::FILE* in = std::fopen("/dev/null", "r");
    off_t read_to = 0;
    VideoCell cells[screen_rows][screen_cols];
    VtScreen vt;

    explicit MemoryTerminal(int rows = 25, int cols = 80) : vt(rows, cols) {
        setenv("LINES", std::to_string(rows).c_str(), 1);
        setenv("COLUMNS", std::to_string(cols).c_str(), 1);
        for (auto& row : cells)
            for (auto& c : row) c = {' ', 0x07};
    }
    ~MemoryTerminal() {
        renderer_close();
        std::fclose(out);
        std::fclose(in);
        unsetenv("LINES");
        unsetenv("COLUMNS");
    }
    bool open(const char* type) { return renderer_open(out, in, type); }
    // The bytes sent since the last call, also fed to the emulator.
    std::string sent() {
        std::fflush(out);
        off_t end = lseek(fd, 0, SEEK_END);
        std::string bytes(static_cast<std::size_t>(end - read_to), '\0');
        if (pread(fd, bytes.data(), bytes.size(), read_to) < 0) bytes.clear();
        read_to = end;
        vt.feed(bytes);
        return bytes;
    }
    void draw(int row = 0, int col = 0, CursorLook look = CursorLook::normal, bool blink = true) {
        renderer_draw(cells, row, col, look, blink);
    }
};

constexpr int cga_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string sgr0_and_colour_resets[] = {"\x1b[m", "\x1b(B\x1b[m", "\x1b[0m", "\x1b[39;49m"};

TEST(TermRenderer, SendsOnlyTheCellsThatChanged) {
    MemoryTerminal t;
    ASSERT_TRUE(t.open("xterm-256color"));
    for (auto& row : t.cells)
        for (auto& c : row) c = {0xB0, 0x13};   // ░ cyan on blue everywhere
    t.draw();
    std::string full = t.sent();
    EXPECT_GT(full.size(), 2000u * 3);   // every cell's three UTF-8 bytes at least

    t.draw();
    EXPECT_EQ(t.sent(), "");              // nothing changed, nothing sent

    t.cells[10][40].attr = 0x1E;          // one attribute of one cell
    t.draw(0, 0, CursorLook::hidden);
    std::string one = t.sent();
    EXPECT_NE(one.find("\xe2\x96\x91"), std::string::npos) << "the cell's character is sent again";
    EXPECT_LE(one.size(), 24u) << one;    // the cursor hidden, an address, a colour, the cell

    // The clock's tick: the next cell, in the colour the terminal already has.
    t.cells[10][41].attr = 0x1E;
    t.draw(0, 0, CursorLook::hidden);
    std::string tick = t.sent();
    EXPECT_LE(tick.size(), 16u) << tick;
    for (const std::string& reset : sgr0_and_colour_resets)
        EXPECT_FALSE(tick.ends_with(reset) || one.ends_with(reset)) << "no frame ends with a reset";

    t.cells[3][5].ch = static_cast<std::uint8_t>("Ж"_cp[0]);
    t.draw();
    std::string letter = t.sent();
    EXPECT_NE(letter.find("Ж"), std::string::npos);
    EXPECT_LT(letter.size(), 40u);
}

// SGR 5, alone or after other parameters.
bool blinks(const std::string& s) {
    return s.find("\x1b[5m") != std::string::npos || s.find(";5m") != std::string::npos;
}

TEST(TermRenderer, ColoursFollowTheAttributeByte) {
    MemoryTerminal t;
    ASSERT_TRUE(t.open("xterm-256color"));
    t.draw();
    t.sent();
    // CGA blue background (1) is ANSI 4; CGA red foreground (4) is ANSI 1;
    // bright white (15) is colour 15.
    t.cells[0][0] = {'a', 0x14};
    t.draw();
    std::string s = t.sent();
    EXPECT_NE(s.find("44m"), std::string::npos) << s;
    EXPECT_NE(s.find("31m"), std::string::npos) << s;

    t.cells[0][1] = {'b', 0x9F};   // bit 7 with blinking on
    t.draw();
    s = t.sent();
    EXPECT_TRUE(blinks(s)) << s;

    t.cells[0][2] = {'c', 0x9F};   // bit 7 with blinking off: bright blue background
    t.draw(0, 0, CursorLook::normal, false);
    s = t.sent();
    EXPECT_FALSE(blinks(s)) << s;
    EXPECT_NE(s.find("104m"), std::string::npos) << s;
}

// Random screens and random changes: after every frame the terminal shows
// exactly the screen, characters and colours, whatever cursor motions and
// colour changes the renderer chose, and it never writes past a margin.
// The monochrome display on a colour terminal: no colour is sent, the
// adapter's looks become the terminal's reverse, underline, bold and blink.
TEST(TermRenderer, MonochromeCellsTakeTheTerminalsOwnColours) {
    struct Mono {
        Mono() { renderer_set_monochrome(true); }
        ~Mono() { renderer_set_monochrome(false); }
    } mono;
    MemoryTerminal t;
    ASSERT_TRUE(t.open("xterm-256color"));
    const VideoCell row[] = {{'R', 0x70}, {'N', 0x07}, {'U', 0x01}, {'B', 0x0F}, {'K', 0xF0}};
    for (int c = 0; c < 5; ++c) t.cells[0][c] = row[c];
    t.draw();
    t.sent();
    struct Want { bool reverse, underline, bold, blink; } want[] = {
        {true, false, false, false}, {false, false, false, false}, {false, true, false, false},
        {false, false, true, false}, {true, false, false, true}};
    for (int c = 0; c < 5; ++c) {
        const kit_test::VtCell& got = t.vt.cells[0][c];
        EXPECT_EQ(got.fg, -1) << c;
        EXPECT_EQ(got.bg, -1) << c;
        EXPECT_EQ(got.reverse, want[c].reverse) << c;
        EXPECT_EQ(got.underline, want[c].underline) << c;
        EXPECT_EQ(got.bold, want[c].bold) << c;
        EXPECT_EQ(got.blink, want[c].blink) << c;
    }
}

TEST(TermRenderer, TerminalShowsTheScreenAfterEveryFrame) {
    const char* types[] = {"xterm-256color", "screen", "linux", "putty", "rxvt-unicode", "vt100", "vt220"};
    for (const char* type : types) {
        MemoryTerminal t;
        if (!t.open(type)) continue;   // terminfo without this type
        std::mt19937 random(7);
        auto random_cell = [&] {
            static const std::uint8_t glyphs[] = {' ', 'A', 'z', 0xB0, 0xC9, 0xCD, 0x86, 0xA6, 0xFF, 0x10};
            static const std::uint8_t attrs[] = {0x13, 0x1E, 0x30, 0x37, 0x4F, 0x4E, 0x70, 0x07, 0xBE, 0x1F};
            return VideoCell{glyphs[random() % 10], attrs[random() % 10]};
        };
        for (auto& row : t.cells)
            for (auto& c : row) c = random_cell();
        int cursor_row = 0, cursor_col = 0;
        for (int frame = 0; frame < 60; ++frame) {
            int changes = frame % 3 == 0 ? 1 : static_cast<int>(random() % 40);
            for (int i = 0; i < changes; ++i) {
                int r = static_cast<int>(random() % screen_rows), c = static_cast<int>(random() % screen_cols);
                if (frame % 5 == 0) c = screen_cols - 1 - static_cast<int>(random() % 2);   // the margins
                t.cells[r][c] = random_cell();
            }
            // Half the frames leave the cursor where it was (the clock's tick).
            if (frame % 2 == 0) {
                cursor_row = static_cast<int>(random() % screen_rows);
                cursor_col = static_cast<int>(random() % screen_cols);
            }
            CursorLook look = frame % 4 == 0 ? CursorLook::hidden : CursorLook::normal;
            t.draw(cursor_row, cursor_col, look);
            t.sent();
            ASSERT_EQ(t.vt.wrapped, 0) << type << " frame " << frame;
            for (int r = 0; r < screen_rows; ++r) {
                for (int c = 0; c < screen_cols; ++c) {
                    const VideoCell& want = t.cells[r][c];
                    const kit_test::VtCell& got = t.vt.cells[r][c];
                    ASSERT_EQ(got.ch, cp866::screen_glyph(want.ch)) << type << " frame " << frame << " at " << r << "," << c;
                    int bg = (want.attr >> 4) & 7;
                    if (std::string(type) == "xterm-256color") {
                        ASSERT_EQ(got.fg, cga_to_ansi[want.attr & 7] + (want.attr & 8)) << type << " at " << r << "," << c;
                        ASSERT_EQ(got.bg, cga_to_ansi[bg]) << type << " at " << r << "," << c;
                        ASSERT_EQ(got.blink, (want.attr & 0x80) != 0);
                    }
                    if (std::string(type) == "vt100") {
                        // No colours: the monochrome display's looks.
                        bool light = bg == 2 || bg == 3 || bg == 6 || bg == 7;
                        ASSERT_EQ(got.reverse, light) << "attribute " << std::hex << int(want.attr);
                        ASSERT_EQ(got.underline, (want.attr & 0x77) == 0x01) << std::hex << int(want.attr);
                        ASSERT_EQ(got.bold, !light && (want.attr & 0x08) != 0) << std::hex << int(want.attr);
                        ASSERT_EQ(got.blink, (want.attr & 0x80) != 0);
                    }
                }
            }
            if (look == CursorLook::normal) {
                EXPECT_EQ(t.vt.row, cursor_row) << type;
                EXPECT_EQ(t.vt.col, cursor_col) << type;
            }
            if (std::string(type) != "vt100") {   // it cannot hide the cursor
                EXPECT_EQ(t.vt.cursor_visible, look != CursorLook::hidden) << type;
            }
        }
    }
}

// 80x24: rows 0 to 22, then row 24 (footer and key legend) in the last
// line; the frame's bottom border (row 23) is the row left out.
TEST(TermRenderer, TwentyFourRowsLeaveOutTheBottomBorder) {
    MemoryTerminal t(24, 80);
    ASSERT_TRUE(t.open("xterm-256color"));
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c) t.cells[r][c] = {static_cast<std::uint8_t>('A' + r), 0x13};
    t.cells[24][0] = {'F', 0x4F};
    t.draw(24, 5);
    t.sent();
    for (int r = 0; r < 23; ++r) EXPECT_EQ(t.vt.text(r), std::string(80, static_cast<char>('A' + r)));
    EXPECT_EQ(t.vt.text(23), "F" + std::string(79, 'A' + 24));
    EXPECT_EQ(t.vt.row, 23) << "the cursor of row 24 is in the last line";
    EXPECT_EQ(t.vt.col, 5);
    // A change on row 24 goes to the last line; one on row 23 is not sent.
    t.cells[24][1] = {'G', 0x4E};
    t.cells[23][1] = {'#', 0x13};
    t.draw(24, 5);
    std::string s = t.sent();
    EXPECT_EQ(t.vt.text(23).substr(0, 2), "FG");
    EXPECT_EQ(s.find('#'), std::string::npos) << s;
}

TEST(TermRenderer, SmallTerminalGetsAMessageInsteadOfTheScreen) {
    for (auto [rows, cols] : {std::pair{23, 80}, std::pair{30, 79}, std::pair{20, 70}}) {
        MemoryTerminal t(rows, cols);
        ASSERT_TRUE(t.open("xterm-256color"));
        t.cells[0][0] = {'Q', 0x07};
        t.draw();
        std::string s = t.sent();
        std::string size = std::to_string(cols) + "x" + std::to_string(rows);
        EXPECT_NE(s.find("Окно терминала меньше 80x24"), std::string::npos) << s;
        EXPECT_NE(s.find("The terminal is smaller than 80x24"), std::string::npos) << s;
        EXPECT_NE(s.find(size), std::string::npos) << s;
        EXPECT_EQ(s.find('Q'), std::string::npos);
        EXPECT_EQ(t.vt.wrapped, 0) << "the message fits in " << size;
    }
}

// Leaving: a terminal with an alternate screen gets its own screen back;
// one without (the console, vt100) is left cleared, not holding the frame.
TEST(TermRenderer, ClosingLeavesNoFrameBehind) {
    for (const char* type : {"xterm-256color", "linux", "vt100"}) {
        MemoryTerminal t;
        t.vt.feed("before");
        ASSERT_TRUE(t.open(type)) << type;
        for (auto& row : t.cells)
            for (auto& c : row) c = {'X', 0x1E};
        t.draw();
        t.sent();
        renderer_close();
        t.sent();
        std::string expected_top = std::string(type) == "xterm-256color" ? "before" : "      ";
        EXPECT_EQ(t.vt.text(0).substr(0, 6), expected_top) << type;
        EXPECT_EQ(t.vt.text(12), std::string(80, ' ')) << type;
        EXPECT_TRUE(t.vt.cursor_visible || std::string(type) == "vt100") << type;
        EXPECT_FALSE(t.vt.pen.blink || t.vt.pen.reverse || t.vt.pen.fg >= 0) << type << ": attributes reset";
    }
}

}  // namespace
