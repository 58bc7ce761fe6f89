// The window stack, text output in windows and the monochrome mapping,
// in-process on the host layer's video memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/bios.h"
#include "host/cp866.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "support/screen_fixture.h"
#include "ui/window.h"

namespace {

// A copy of the whole video memory at one moment; equality compares the cells byte for byte, so a
// test can prove a close put back every character and attribute.
struct Screen {
    VideoCell cells[screen_rows][screen_cols];
    static Screen now() {
        Screen s;
        std::memcpy(s.cells, video_memory, sizeof s.cells);
        return s;
    }
    bool operator==(const Screen& o) const { return std::memcmp(cells, o.cells, sizeof cells) == 0; }
};

using kit_test::attr_at;
using kit_test::text_at;

// Each test starts with no window open, the host reset and no idle hook, so nothing from an
// earlier test carries over.
class WindowKit : public ::testing::Test {
protected:
    void SetUp() override {
        win_close_all();
        host_reset_for_tests();
        idle_hook = nullptr;
        display_init();
        // A screen where every cell differs, so that a wrong restore shows.
        for (int r = 0; r < screen_rows; ++r)
            for (int c = 0; c < screen_cols; ++c)
                video_memory[r][c] = {static_cast<std::uint8_t>('a' + (r + c) % 26),
                                      static_cast<std::uint8_t>((r * 7 + c) & 0x7F)};
        // The cursor sits outside every window these tests open, so finding it at (3, 4) after a
        // close shows the close restored it.
        bios_set_cursor(3, 4);
    }
    void TearDown() override { win_close_all(); }
};

TEST_F(WindowKit, OpenDrawsBorderAndBlankInteriorAndCloseRestoresEverythingWithShadow) {
    Screen before = Screen::now();
    // Frame rows 5 to 10 and columns 10 to 30 leave interior rows 6 to 9 and columns 11 to 29,
    // hence width 19 and height 4; 0x1F colours the border, 0x17 the interior, and a handle above
    // zero means success.
    int h = win_open(5, 10, 10, 30, BOX_SINGLE, 0x1F, 0x17);
    ASSERT_GT(h, 0);
    EXPECT_EQ(text_at(5, 10, 3), "┌──");
    EXPECT_EQ(text_at(5, 30, 1), "┐");
    EXPECT_EQ(text_at(10, 10, 1), "└");
    EXPECT_EQ(text_at(10, 30, 1), "┘");
    EXPECT_EQ(text_at(7, 10, 1), "│");
    EXPECT_EQ(attr_at(5, 10), 0x1F);
    EXPECT_EQ(text_at(6, 11, 19), std::string(19, ' '));
    EXPECT_EQ(attr_at(9, 29), 0x17);
    int r = -1, c = -1;
    bios_get_cursor(&r, &c);
    EXPECT_EQ(r, 6);
    EXPECT_EQ(c, 11);
    EXPECT_EQ(win_width(), 19);
    EXPECT_EQ(win_height(), 4);

    win_shadow(0x08);
    // One row below from two columns in, and two columns right from one row down.
    EXPECT_EQ(attr_at(11, 12), 0x08);
    EXPECT_EQ(attr_at(11, 32), 0x08);
    EXPECT_EQ(attr_at(6, 31), 0x08);
    EXPECT_EQ(attr_at(10, 32), 0x08);
    // (11, 11) is one column before the bottom strip and (5, 31) one row above the right strip, so
    // both keep their old attribute.
    EXPECT_EQ(attr_at(11, 11), before.cells[11][11].attr);
    EXPECT_EQ(attr_at(5, 31), before.cells[5][31].attr);
    // The shadow only recolours; the character under it is unchanged.
    EXPECT_EQ(text_at(11, 12, 1), std::string(1, static_cast<char>(before.cells[11][12].ch)));

    // Closing restores the shadowed cells too, and the cursor saved at open.
    win_close();
    EXPECT_TRUE(Screen::now() == before);
    bios_get_cursor(&r, &c);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(c, 4);
    EXPECT_FALSE(win_any_open());
}

TEST_F(WindowKit, NestedWindowsCloseNewestFirstAndTheOuterBecomesActiveAgain) {
    Screen before = Screen::now();
    ASSERT_GT(win_open(2, 2, 12, 40, BOX_DOUBLE, 0x13, 0x13), 0);
    // Positions count from the interior, so (0, 0) here is screen (3, 3).
    win_print(0, 0, 0x13, "outer");
    win_goto(3, 5);
    Screen outer = Screen::now();
    ASSERT_GT(win_open(8, 20, 20, 60, BOX_SINGLE, 0x70, 0x70), 0);
    win_shadow(0x08);
    win_print(0, 0, 0x70, "inner");
    EXPECT_EQ(text_at(9, 21, 5), "inner");
    win_close();
    EXPECT_TRUE(Screen::now() == outer);
    // The outer window is active again: its positions and its cursor.
    int r = -1, c = -1;
    // The cursor is reported relative to the active interior, so the (3, 5) set before the inner
    // window opened comes back.
    win_cursor_get(&r, &c);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(c, 5);
    // Outer (0, 6) is screen (3, 9), showing the outer offsets apply again.
    win_put_char(0, 6, 0x13, '!');
    EXPECT_EQ(text_at(3, 9, 1), "!");
    win_close_all();
    EXPECT_TRUE(Screen::now() == before);
}

TEST_F(WindowKit, OpenRefusesBadBoxesAndRectanglesWithoutTouchingTheScreen) {
    // Refused: box kinds 6 and -1, a framed window two rows or two columns across with no
    // interior, bottom above top, column 80, row -1. Accepted: a 3 by 3 single box, one unframed
    // cell, and the full screen with kind 4.
    struct Case { int top, left, bottom, right, box; bool ok; } cases[] = {
        {5, 5, 10, 20, 6, false},  {5, 5, 10, 20, -1, false}, {5, 5, 6, 20, BOX_DOUBLE, false},
        {5, 5, 10, 6, BOX_SINGLE, false}, {5, 5, 7, 7, BOX_SINGLE, true},
        {5, 5, 5, 5, BOX_NONE, true},   {5, 5, 4, 20, BOX_NONE, false},
        {0, 0, 24, 80, BOX_NONE, false}, {-1, 0, 5, 5, BOX_NONE, false},
        {0, 0, 24, 79, 4, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.top << "," << k.left << "," << k.bottom << ","
                                        << k.right << " box " << k.box);
        Screen before = Screen::now();
        int h = win_open(k.top, k.left, k.bottom, k.right, k.box, 0x1F, 0x17);
        EXPECT_EQ(h > 0, k.ok);
        if (h > 0) win_close();
        EXPECT_TRUE(Screen::now() == before);
    }
    // Too little memory for the saved cells of a full-screen window.
    host_memory_reset(2);
    Screen before = Screen::now();
    EXPECT_EQ(win_open(0, 0, 24, 79, BOX_DOUBLE, 0x13, 0x13), 0);
    EXPECT_TRUE(Screen::now() == before);
    EXPECT_GT(win_open(0, 0, 4, 9, BOX_DOUBLE, 0x13, 0x13), 0);
    win_close();
    host_memory_reset(-1);
}

TEST_F(WindowKit, TextIsCutAtTheInteriorAndOutsidePositionsDrawNothing) {
    ASSERT_GT(win_open(4, 4, 8, 15, BOX_SINGLE, 0x1F, 0x17), 0);  // interior 3 x 10
    win_goto(1, 1);
    Screen before = Screen::now();
    // Interior column 6 is screen column 11 and only 4 columns remain, so "ABCD" is written and
    // the border at column 15 keeps its character and 0x1F.
    win_print(0, 6, 0x1E, "ABCDEFG");
    EXPECT_EQ(text_at(5, 11, 5), "ABCD│");
    EXPECT_EQ(attr_at(5, 14), 0x1E);
    EXPECT_EQ(attr_at(5, 15), 0x1F);
    // Column -1, row 3, column 10 and row -1 all lie outside the 3 by 10 interior.
    win_print(0, -1, 0x1E, "xyz");
    win_print(3, 0, 0x1E, "xyz");
    win_put_char(0, 10, 0x1E, 'q');
    win_put_char(-1, 0, 0x1E, 'q');
    win_fill(2, 8, 5, 12, '#', 0x1E);  // only (2,8) and (2,9) are inside
    // The filled cells are screen (7, 13) and (7, 14); the borders beside and below stay.
    EXPECT_EQ(text_at(7, 13, 3), "##│");
    EXPECT_EQ(text_at(8, 13, 2), "──");
    win_print_centered(1, 0x1E, "ABCD");  // from 10/2 - 4/2 = 3
    EXPECT_EQ(text_at(6, 5, 10), "   ABCD   ");
    win_print_centered(2, 0x1E, "ABCDEFGHIJK");  // 11 > 10: nothing
    // Only 8 columns are checked because columns 8 and 9 of this row hold the '#' fill.
    EXPECT_EQ(text_at(7, 5, 8), "        ");
    // None of these moved the cursor.
    int r = -1, c = -1;
    win_cursor_get(&r, &c);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 1);
    (void)before;
}

TEST_F(WindowKit, TeletypeWrapsScrollsAndHandlesControlCharacters) {
    // Interior rows 11 to 13, columns 11 to 25; win_text_attr sets the attribute teletype output
    // uses.
    ASSERT_GT(win_open(10, 10, 14, 26, BOX_SINGLE, 0x1F, 0x17), 0);  // interior 3 x 15
    win_text_attr(0x1A);
    // Seventeen letters: 15 fill row 0, then 'p' and 'q' wrap onto row 1, leaving the cursor at
    // (1, 2).
    for (const char* p = "abcdefghijklmnopq"; *p; ++p) win_put_tty(*p);
    EXPECT_EQ(text_at(11, 11, 15), "abcdefghijklmno");
    EXPECT_EQ(text_at(12, 11, 3), "pq ");
    EXPECT_EQ(attr_at(12, 12), 0x1A);
    int r = -1, c = -1;
    win_cursor_get(&r, &c);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 2);

    // Window column 8 is screen column 19.
    win_put_tty('\t');  // to column 8
    win_put_tty('T');
    EXPECT_EQ(text_at(12, 19, 1), "T");
    // Backspace steps back without erasing, so the next character overwrites.
    win_put_tty('\b');
    win_put_tty('U');  // over the T
    EXPECT_EQ(text_at(12, 19, 1), "U");
    // Carriage return goes to column 0 of the same row, so R replaces the 'p'.
    win_put_tty('\r');
    win_put_tty('R');
    EXPECT_EQ(text_at(12, 11, 1), "R");
    // 'L' lands at column 0, so the line feed also returned to column 0.
    win_put_tty('\n');
    win_put_tty('L');
    EXPECT_EQ(text_at(13, 11, 1), "L");
    // A line feed on the last row scrolls the interior up by one line.
    win_put_tty('\n');
    // Rows moved up: "Rq" is now row 0, the 'L' row is row 1, and the new bottom row is blank in
    // the text attribute 0x1A.
    EXPECT_EQ(text_at(11, 11, 3), "Rq ");
    EXPECT_EQ(text_at(12, 11, 1), "L");
    EXPECT_EQ(text_at(13, 11, 15), std::string(15, ' '));
    EXPECT_EQ(attr_at(13, 11), 0x1A);
    EXPECT_EQ(text_at(11, 10, 1), "│");  // the border does not move
    win_cursor_get(&r, &c);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(c, 0);

    host_clear_sound_events();
    win_put_tty('\a');
    EXPECT_FALSE(host_sound_events().empty());
    win_cursor_get(&r, &c);
    EXPECT_EQ(c, 0);  // BEL writes nothing and does not move
}

TEST_F(WindowKit, ScrollMovesOnlyTheInteriorBothWays) {
    ASSERT_GT(win_open(0, 0, 5, 9, BOX_SINGLE, 0x1F, 0x17), 0);  // interior 4 x 8
    for (int r = 0; r < 4; ++r) win_print(r, 0, 0x17, std::string(8, static_cast<char>('0' + r)).c_str());
    // One line with false moves the contents down: the top row goes blank and the 3s drop off.
    win_scroll(1, false);
    EXPECT_EQ(text_at(1, 1, 8), "        ");
    EXPECT_EQ(text_at(2, 1, 8), "00000000");
    EXPECT_EQ(text_at(4, 1, 8), "22222222");
    // Two lines with true move up, dropping the blank row and the 0s, so two blank rows follow the
    // 1s and 2s.
    win_scroll(2, true);
    EXPECT_EQ(text_at(1, 1, 8), "11111111");
    EXPECT_EQ(text_at(2, 1, 8), "22222222");
    EXPECT_EQ(text_at(3, 1, 8), "        ");
    EXPECT_EQ(text_at(0, 0, 10), "┌────────┐");
}

TEST_F(WindowKit, WithoutAWindowPositionsAreScreenPositions) {
    // Without a window, output is cut at screen column 79, so only "xy" fits.
    win_print(24, 78, 0x4F, "xyz");
    EXPECT_EQ(text_at(24, 78, 2), "xy");
    win_goto(10, 20);
    int r = -1, c = -1;
    bios_get_cursor(&r, &c);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(c, 20);
    cursor_goto(1, 78);
    // Three cells from (1, 78) are (1, 78), (1, 79) and (2, 0), and the cursor ends one past the
    // last, at (2, 1).
    paint_attr(0x4E, 3);  // runs on into the next row
    EXPECT_EQ(attr_at(1, 78), 0x4E);
    EXPECT_EQ(attr_at(1, 79), 0x4E);
    EXPECT_EQ(attr_at(2, 0), 0x4E);
    bios_get_cursor(&r, &c);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(c, 1);
}

TEST_F(WindowKit, CursorShowRestoresTheShapeHideSaved) {
    // Hiding is expected to set bit 0x20 of the start line; show must bring back 11 and 12.
    bios_set_cursor_shape(11, 12);
    cursor_hide();
    cursor_hide();  // a second hide must not lose the saved shape
    int s = 0, e = 0;
    bios_get_cursor_shape(&s, &e);
    EXPECT_NE(s & 0x20, 0);
    cursor_show();
    bios_get_cursor_shape(&s, &e);
    EXPECT_EQ(s, 11);
    EXPECT_EQ(e, 12);
}

TEST(WindowMono, AttributesMapToTheMonochromeLooksKeepingOnlyBlink) {
    // With no screen and mono set, colour attributes map to a few looks while bit 0x80 survives:
    // 0x9F gives 0x87, 0xBE gives 0xF0.
    win_close_all();
    host_reset_for_tests();
    HostOptions options;
    options.screen = ScreenMode::none;
    options.mono = true;
    std::string error;
    ASSERT_TRUE(host_configure(options, error)) << error;
    display_init();
    EXPECT_TRUE(display_is_mono());
    struct Case { int in, out; } cases[] = {
        {0x13, 0x07}, {0x1F, 0x07}, {0x31, 0x70}, {0x37, 0x70}, {0x4F, 0x07}, {0x4E, 0x07},
        {0x70, 0x70}, {0x07, 0x07}, {0x2E, 0x70}, {0x6A, 0x70}, {0xBE, 0xF0}, {0x9F, 0x87},
        {0x08, 0x07}, {0x78, 0x70}, {0x01, 0x01}, {0x89, 0x81}, {0x11, 0x07},
    };
    for (const Case& k : cases) EXPECT_EQ(display_attr(k.in), k.out) << std::hex << k.in;
    // The bar over panel text is the other look, a field being edited the third.
    EXPECT_EQ(display_attr(bar_attr_over(0x31, 0x70)), 0x07);
    EXPECT_EQ(display_attr(bar_attr_over(0x13, 0x70)), 0x70);
    EXPECT_EQ(display_attr(edit_field_attr(0x70)), mono_underline);
    // win_open draws through the mapping: border 0x13 becomes 0x07, interior 0x37 becomes 0x70.
    ASSERT_GT(win_open(0, 0, 4, 9, BOX_DOUBLE, 0x13, 0x37), 0);
    EXPECT_EQ(attr_at(0, 0), 0x07);
    EXPECT_EQ(attr_at(1, 1), 0x70);
    win_close_all();

    // A reset without host_configure brings colour back, where attributes pass through unchanged.
    host_reset_for_tests();
    display_init();
    EXPECT_FALSE(display_is_mono());
    EXPECT_EQ(display_attr(0x13), 0x13);
    EXPECT_EQ(bar_attr_over(0x31, 0x70), 0x70);
    EXPECT_EQ(edit_field_attr(0x70), 0x70);
}

TEST(WindowDate, DateStringIsEnglishMonthDayAndYear) {
    host_reset_for_tests();
    // Month written out, day without a leading zero, four-digit year.
    EXPECT_STREQ(date_string(0), "March 5, 1999");
}

}  // namespace
