// The terminal renderer drawn onto an in-memory file: a frame sends only
// what changed, characters go out as UTF-8, and colours follow the PC's
// attribute byte.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/bios.h"
#include "host/cp866.h"
#include "host/term/renderer.h"

namespace {

struct MemoryTerminal {
    int fd = memfd_create("terminal", 0);
    std::FILE* out = fdopen(fd, "w+");
    std::FILE* in = std::fopen("/dev/null", "r");
    off_t read_to = 0;
    VideoCell cells[screen_rows][screen_cols];

    MemoryTerminal() {
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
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
    // The bytes sent since the last call.
    std::string sent() {
        std::fflush(out);
        off_t end = lseek(fd, 0, SEEK_END);
        std::string bytes(static_cast<std::size_t>(end - read_to), '\0');
        if (pread(fd, bytes.data(), bytes.size(), read_to) < 0) bytes.clear();
        read_to = end;
        return bytes;
    }
    void draw(int row = 0, int col = 0, CursorLook look = CursorLook::normal, bool blink = true) {
        renderer_draw(cells, row, col, look, blink);
    }
};

TEST(TermRenderer, SendsOnlyTheCellsThatChanged) {
    MemoryTerminal t;
    ASSERT_TRUE(renderer_open(t.out, t.in, "xterm-256color"));
    for (auto& row : t.cells)
        for (auto& c : row) c = {0xB0, 0x13};   // ░ cyan on blue everywhere
    t.draw();
    std::string full = t.sent();
    EXPECT_GT(full.size(), 2000u * 3);   // every cell's three UTF-8 bytes at least

    t.draw();
    EXPECT_EQ(t.sent(), "");              // nothing changed, nothing sent

    t.cells[10][40].attr = 0x1E;          // one attribute of one cell
    t.draw();
    std::string one = t.sent();
    EXPECT_LT(one.size(), 64u) << one;   // position, colours, the cell, cursor home
    EXPECT_NE(one.find("\xe2\x96\x91"), std::string::npos) << "the cell's character is sent again";

    t.cells[3][5].ch = static_cast<std::uint8_t>("Ж"_cp[0]);
    t.draw();
    std::string letter = t.sent();
    EXPECT_NE(letter.find("Ж"), std::string::npos);
    EXPECT_LT(letter.size(), 64u);
}

// SGR 5, alone or after other parameters.
bool blinks(const std::string& s) {
    return s.find("\x1b[5m") != std::string::npos || s.find(";5m") != std::string::npos;
}

TEST(TermRenderer, ColoursFollowTheAttributeByte) {
    MemoryTerminal t;
    ASSERT_TRUE(renderer_open(t.out, t.in, "xterm-256color"));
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

TEST(TermRenderer, SmallTerminalGetsAMessageInsteadOfTheScreen) {
    MemoryTerminal t;
    setenv("LINES", "20", 1);
    setenv("COLUMNS", "70", 1);
    ASSERT_TRUE(renderer_open(t.out, t.in, "xterm-256color"));
    t.cells[0][0] = {'Q', 0x07};
    t.draw();
    std::string s = t.sent();
    EXPECT_NE(s.find("80x25"), std::string::npos) << s;
    EXPECT_NE(s.find("70x20"), std::string::npos) << s;
    EXPECT_EQ(s.find('Q'), std::string::npos);
}

}  // namespace
