// Box lines drawn one by one join into corners, tees and crosses.
#include <gtest/gtest.h>

#include <string>

#include "host/bios.h"
#include "host/cp866.h"
#include "host/host.h"
#include "ui/window.h"

namespace {

// One cell's character turned from CP866 into UTF-8, so expectations can be written as box glyphs.
std::string cell(int row, int col) {
    return cp866::to_utf8(std::string(1, static_cast<char>(video_memory[row][col].ch)));
}

class BoxLines : public ::testing::Test {
protected:
    void SetUp() override {
        win_close_all();
        host_reset_for_tests();
        display_init();
        screen_clear(0x07);
    }
    void TearDown() override { win_close_all(); }
    // The base window of the screen frame: window (r, c) is screen (r + 1, c + 1).
    void open_base() { ASSERT_GT(win_open(0, 0, 23, 79, BOX_DOUBLE, 0x13, 0x13), 0); }
};

TEST_F(BoxLines, FourLinesCloseADoubleBox) {
    open_base();
    // These lines cover screen row 13 and 21, columns 51 to 73; the vertical lines stand at
    // columns 51 and 74, so the left corners form on the lines' first cells and the right ones
    // beside their last.
    win_hline(12, 50, 23, BOX_DOUBLE, 0x13);
    win_hline(20, 50, 23, BOX_DOUBLE, 0x13);
    win_vline(12, 50, 9, BOX_DOUBLE, 0x13);
    win_vline(12, 73, 9, BOX_DOUBLE, 0x13);
    EXPECT_EQ(cell(13, 51), "╔");
    EXPECT_EQ(cell(13, 74), "╗");
    EXPECT_EQ(cell(21, 51), "╚");
    EXPECT_EQ(cell(21, 74), "╝");
    EXPECT_EQ(cell(13, 52), "═");
    EXPECT_EQ(cell(21, 73), "═");
    EXPECT_EQ(cell(14, 51), "║");
    EXPECT_EQ(cell(20, 74), "║");
    // Nothing runs past the corner.
    EXPECT_EQ(cell(13, 75), " ");
    EXPECT_EQ(video_memory[13][51].attr, 0x13);
}

TEST_F(BoxLines, LinesTouchingTheBorderPutTeesIntoIt) {
    open_base();
    // This line spans interior columns 1 to 78, touching the border at both ends, which turns
    // those border cells into tees; the vertical line meets the top border and ends on this one.
    win_hline(1, 0, 78, BOX_DOUBLE, 0x13);
    win_vline(0, 60, 2, BOX_DOUBLE, 0x13);
    EXPECT_EQ(cell(2, 0), "╠");
    EXPECT_EQ(cell(2, 1), "═");
    EXPECT_EQ(cell(2, 78), "═");
    EXPECT_EQ(cell(2, 79), "╣");
    EXPECT_EQ(cell(0, 61), "╦");
    EXPECT_EQ(cell(1, 61), "║");
    EXPECT_EQ(cell(2, 61), "╩");
    EXPECT_EQ(cell(0, 60), "═");
    EXPECT_EQ(cell(3, 61), " ");
    // The border keeps its own attribute.
    EXPECT_EQ(video_memory[0][0].ch, 0xC9);
}

TEST_F(BoxLines, CrossingLinesMakeCrossesOfTheirOwnKinds) {
    struct Case { int h_box, v_box; const char* cross; } cases[] = {
        {BOX_DOUBLE, BOX_DOUBLE, "╬"}, {BOX_SINGLE, BOX_SINGLE, "┼"},
        {BOX_DOUBLE, BOX_SINGLE, "╪"}, {BOX_SINGLE, BOX_DOUBLE, "╫"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cross);
        screen_clear(0x07);
        // No window is open here, so these are screen positions; the lines cross at (5, 10).
        win_hline(5, 5, 10, k.h_box, 0x07);
        win_vline(2, 10, 8, k.v_box, 0x07);
        EXPECT_EQ(cell(5, 10), k.cross);
        // Free ends stay straight.
        EXPECT_EQ(cell(2, 10), k.v_box == BOX_DOUBLE ? "║" : "│");
        EXPECT_EQ(cell(5, 14), k.h_box == BOX_DOUBLE ? "═" : "─");
    }
}

TEST_F(BoxLines, SingleBoxLinesCloseWithSingleCornersAndTeeIntoASingleBorder) {
    ASSERT_GT(win_open(0, 0, 10, 20, BOX_SINGLE, 0x07, 0x07), 0);
    // Interior starts at screen (1, 1): this line is row 3, columns 1 to 19, meeting the border at
    // 0 and 20; the next hangs from it at column 6 down to row 6, where the third starts.
    win_hline(2, 0, 19, BOX_SINGLE, 0x07);  // border to border
    win_vline(2, 5, 4, BOX_SINGLE, 0x07);   // hangs from the line
    win_hline(5, 5, 4, BOX_SINGLE, 0x07);   // turns right at its foot
    EXPECT_EQ(cell(3, 0), "├");
    EXPECT_EQ(cell(3, 20), "┤");
    EXPECT_EQ(cell(3, 6), "┬");
    EXPECT_EQ(cell(6, 6), "└");
}

TEST_F(BoxLines, ALineOfTheOtherKindLeavesTheBorderAlone) {
    open_base();
    // A single line does not join the double border.
    win_hline(5, 0, 78, BOX_SINGLE, 0x13);
    EXPECT_EQ(cell(6, 0), "║");
    EXPECT_EQ(cell(6, 79), "║");
    EXPECT_EQ(cell(6, 1), "─");
}

TEST_F(BoxLines, BlankAndBlockLinesPaintWithoutJoining) {
    open_base();
    win_hline(1, 0, 78, BOX_DOUBLE, 0x13);
    // BOX_NONE paints blanks in its own attribute and changes neither the line it crosses nor the
    // border.
    win_vline(0, 10, 5, BOX_NONE, 0x07);
    EXPECT_EQ(cell(2, 11), " ");
    EXPECT_EQ(video_memory[2][11].attr, 0x07);
    EXPECT_EQ(cell(0, 11), "═");
    // Kind 4 paints a solid block; the border beside it keeps its ║.
    win_hline(10, 0, 3, 4, 0x0E);
    EXPECT_EQ(cell(11, 1), "█");
    EXPECT_EQ(cell(11, 0), "║");
}

}  // namespace
