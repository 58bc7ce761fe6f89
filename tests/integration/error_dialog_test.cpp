// The error dialog through the real program: a distribution directory
// without a description file gives the report of code 256, cell for cell.
#include <gtest/gtest.h>

#include <string>

#include "host/cp866.h"
#include "support/installer_run.h"

namespace {

using namespace kit_test;

// A dumped line as code points, so that columns can be indexed.
std::u32string columns(const std::string& utf8_line) {
    // The loop has no step of its own, so each decode_utf8 call moves i past the sequence it
    // decodes; a box-drawing or Cyrillic letter then counts as one column, not two or three bytes.
    std::u32string out;
    for (std::size_t i = 0; i < utf8_line.size();)
        out += cp866::decode_utf8(utf8_line.data(), utf8_line.size(), i);
    return out;
}

// Expected texts go through the same decoding, so they compare with dumped lines code point for
// code point.
std::u32string u32(const std::string& utf8) { return columns(utf8); }

TEST(ErrorDialogRun, MissingDescriptionShowsCode256AndEndsTheRun) {
    TempDir drive_a, work;
    write_file(drive_a / "KIT.###", "x");             // in the root, not in DISK1
    write_file(drive_a / "DISK1" / "README", "x");
    // The "DISK1" argument points the program at A:\DISK1, where no .### file lies; "Enter"
    // answers the "any key" line.
    RunResult r = run_start({"--drive", "A:=" + drive_a.path.string(), "DISK1"}, "Enter", work.path);
    EXPECT_EQ(r.status, 0) << r.err;
    auto screens = r.screens();
    auto attrs = r.attrs();
    // The error window is the only wait of the run, so exactly one screen and one attribute dump
    // are expected.
    ASSERT_EQ(screens.size(), 1u);
    ASSERT_EQ(attrs.size(), 1u);

    // The window, interior rows 0-6, the text of each row centred.
    const std::string rows[7] = {
        "",
        "На  дискете  отсутствует  файл   *.###",
        "Невозможно начать установку программы!",
        "", "",
        "Любая клавиша - выход из программы",
        "",
    };
    // Only interior row 5, the "any key" line, has attribute 0x4B; every other text row uses 0x4F.
    const int row_attr[7] = {0x4F, 0x4F, 0x4F, 0x4F, 0x4F, 0x4B, 0x4F};
    // Screen rows 13 and 21 are the frame; rows 14 to 20 are interior rows 0 to 6.
    for (int screen_row = 13; screen_row <= 21; ++screen_row) {
        std::u32string line = columns(screen_line(screens[0], screen_row));
        ASSERT_EQ(line.size(), 80u) << screen_row;
        std::u32string expected;
        int attr = 0x4F;
        if (screen_row == 13 || screen_row == 21) {
            expected = screen_row == 13 ? U"╔" : U"╚";
            expected += std::u32string(47, U'═');
            expected += screen_row == 13 ? U"╗" : U"╝";
        } else {
            int interior_row = screen_row - 14;
            std::u32string text = u32(rows[interior_row]);
            std::u32string inner(47, U' ');
            // Centring in the 47-wide interior: the 38-letter second line gets col 23 - 19 = 4 and
            // fills inner columns 4 to 41; an empty row gets col 23 and replaces nothing.
            int col = 23 - static_cast<int>(text.size()) / 2;
            inner.replace(col, text.size(), text);
            expected = U"║" + inner + U"║";
            attr = row_attr[interior_row];
            // Screen column c is inner index c - 2; only text cells take the row's attribute, and
            // padding stays 0x4F.
            for (int c = 2; c <= 48; ++c) {
                bool in_text = c - 2 >= col && c - 2 < col + static_cast<int>(text.size());
                EXPECT_EQ(dump_attr(attrs[0], screen_row, c), in_text ? attr : 0x4F)
                    << screen_row << "," << c;
            }
        }
        // Screen columns 1 to 49 hold the two frame cells and the 47 interior cells.
        EXPECT_EQ(line.substr(1, 49), expected) << "screen row " << screen_row;
        EXPECT_EQ(dump_attr(attrs[0], screen_row, 1), 0x13) << screen_row;
        EXPECT_EQ(dump_attr(attrs[0], screen_row, 49), 0x13) << screen_row;
        if (screen_row == 13 || screen_row == 21) {
            for (int c = 1; c <= 49; ++c) EXPECT_EQ(dump_attr(attrs[0], screen_row, c), 0x13);
        }
    }
    // Nothing of it outside its rectangle.
    EXPECT_EQ(columns(screen_line(screens[0], 22)).substr(1, 49).find(U'╚'), std::u32string::npos);
    // Rows 12 and 22 lie just outside the frame.
    EXPECT_EQ(columns(screen_line(screens[0], 12)).substr(1, 49).find(U'╔'), std::u32string::npos);
}

}  // namespace
