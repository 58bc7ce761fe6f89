// The pick list in-process: keys come from a key script, and an idle hook
// takes a copy of the screen at every key wait.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/bios.h"
#include "host/cp866.h"
#include "host/host.h"
#include "ui/pick_list.h"
#include "ui/window.h"

namespace {

struct Shot {
    VideoCell cells[screen_rows][screen_cols];
    std::string text(int row, int col, int len) const {
        std::string cp;
        for (int i = 0; i < len; ++i) cp += static_cast<char>(cells[row][col + i].ch);
        return cp866::to_utf8(cp);
    }
    int attr(int row, int col) const { return cells[row][col].attr; }
    bool operator==(const Shot& o) const { return std::memcmp(cells, o.cells, sizeof cells) == 0; }
};

std::vector<Shot> shots;
void take_shot() {
    shots.emplace_back();
    std::memcpy(shots.back().cells, video_memory, sizeof video_memory);
}

Shot screen_now() {
    Shot s;
    std::memcpy(s.cells, video_memory, sizeof video_memory);
    return s;
}

constexpr int normal = 0x31, bar = 0x70;

// Runs one list over a patterned screen; shots[k] is the screen before key k.
int run_list(int top, int left, int bottom, int right, const char* const* items, int initial,
             const std::string& keys) {
    win_close_all();
    host_reset_for_tests();
    display_init();
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c)
            video_memory[r][c] = {static_cast<std::uint8_t>('a' + (r * 3 + c) % 26), 0x13};
    std::string error;
    EXPECT_TRUE(host_set_key_script(keys, error)) << error;
    shots.clear();
    idle_hook = take_shot;
    Shot before = screen_now();
    int result = pick_list(top, left, bottom, right, BOX_NONE, 0x03, normal, bar, items, initial);
    idle_hook = nullptr;
    EXPECT_TRUE(screen_now() == before) << "the list's window must be closed on return";
    return result;
}

const char* const yes_no[] = {" ДА "_cp, " НЕТ "_cp, nullptr};

int yes_no_list(const std::string& keys) { return run_list(19, 15, 20, 36, yes_no, 1, keys); }

TEST(PickList, YesNoLayoutWithTheBarOnTheInitialItem) {
    EXPECT_EQ(yes_no_list("Enter"), 1);
    ASSERT_EQ(shots.size(), 1u);
    const Shot& s = shots[0];
    EXPECT_EQ(s.text(19, 15, 22), std::string("  ") + " ДА  " + "    " + " НЕТ " + "      ");
    EXPECT_EQ(s.text(19, 17, 5), " ДА  ");
    EXPECT_EQ(s.text(19, 26, 5), " НЕТ ");
    for (int c = 17; c <= 21; ++c) EXPECT_EQ(s.attr(19, c), normal) << c;
    for (int c = 26; c <= 30; ++c) EXPECT_EQ(s.attr(19, c), bar) << c;
    EXPECT_EQ(s.attr(19, 25), normal);
    EXPECT_EQ(s.attr(19, 31), normal);
    EXPECT_EQ(s.text(20, 15, 22), std::string(22, ' '));
    for (int c = 15; c <= 36; ++c) EXPECT_EQ(s.attr(20, c), normal) << c;
}

TEST(PickList, YesNoKeys) {
    struct Case { const char* keys; int result; } cases[] = {
        {"Enter", 1},
        {"Esc", -1},
        {"F10", -1},
        {"Tab", pick_tab},
        {"Right Down Up Enter", 1},     // no wrap, no other row
        {"Space Enter", 0},             // both begin with a blank: the search wraps to item 0
        {"Space Left Up Space Enter", 1},
        {"Left Enter", 0},
        {"\"x\" F1 Enter", 1},   // no match, no character: nothing
        {"Home Enter", 0},
        {"Home End Enter", 1},
        {"PgUp PgDn Enter", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.keys);
        EXPECT_EQ(yes_no_list(k.keys), k.result);
    }
}

TEST(PickList, MovesThatChangeNothingLeaveTheScreenAsItWas) {
    yes_no_list("Right Down Up \"x\" F1 Space Left Enter");
    ASSERT_EQ(shots.size(), 8u);
    for (int k = 1; k <= 5; ++k) EXPECT_TRUE(shots[k] == shots[0]) << "after key " << k;
    // Space moved the bar to " ДА "; Left there changes nothing.
    EXPECT_EQ(shots[6].attr(19, 17), bar);
    EXPECT_EQ(shots[6].attr(19, 26), normal);
    EXPECT_TRUE(shots[7] == shots[6]);
}

const char* const nine[] = {"Item 0    ", "Item 1    ", "Item 2    ", "Item 3    ", "Item 4    ",
                            "Item 5    ", "Item 6    ", "Item 7    ", "Item 8    ", nullptr};

// A one-column page: the item text in row r, with its attribute.
std::string row_item(const Shot& s, int row) { return s.text(row, 15, 6); }

TEST(PickList, OneColumnScrollingEndAndPageUp) {
    // 24 columns, 2 rows: one column of 10 cells starting at window column 5.
    EXPECT_EQ(run_list(5, 10, 6, 33, nine, 0, "Down Down End PgUp Enter"), 6);
    ASSERT_EQ(shots.size(), 5u);
    struct Expect { int first; int bar_row; } pages[] = {{0, 0}, {0, 1}, {1, 1}, {7, 1}, {5, 1}};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        for (int r = 0; r < 2; ++r) {
            EXPECT_EQ(row_item(shots[k], 5 + r), "Item " + std::to_string(pages[k].first + r));
            EXPECT_EQ(shots[k].attr(5 + r, 15), r == pages[k].bar_row ? bar : normal);
            EXPECT_EQ(shots[k].attr(5 + r, 24), r == pages[k].bar_row ? bar : normal);
            EXPECT_EQ(shots[k].attr(5 + r, 14), normal);
        }
    }
}

TEST(PickList, InitialItemOffThePageShowsItsRowOnTopUnlessThePageWouldRunShort) {
    struct Case { int initial, first, bar_row; } cases[] = {
        {7, 5, 2}, {4, 4, 0}, {2, 0, 2}, {8, 5, 3}, {-3, 0, 0}, {9, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.initial);
        int expected = k.initial >= 0 && k.initial < 9 ? k.initial : 0;
        EXPECT_EQ(run_list(5, 10, 8, 33, nine, k.initial, "Enter"), expected);
        ASSERT_EQ(shots.size(), 1u);
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(row_item(shots[0], 5 + r), "Item " + std::to_string(k.first + r));
            EXPECT_EQ(shots[0].attr(5 + r, 15), r == k.bar_row ? bar : normal);
        }
    }
}

TEST(PickList, UpAndDownScrollOneRowAtTheEdgesOfThePage) {
    // 4 rows: Down from item 3 scrolls to 1..4; Up from item 1 (top) scrolls back.
    EXPECT_EQ(run_list(5, 10, 8, 33, nine, 0, "Down Down Down Down Up Up Up Up Enter"), 0);
    ASSERT_EQ(shots.size(), 9u);
    EXPECT_EQ(row_item(shots[4], 5), "Item 1");
    EXPECT_EQ(row_item(shots[4], 8), "Item 4");
    EXPECT_EQ(shots[4].attr(8, 15), bar);
    EXPECT_EQ(shots[4].attr(7, 15), normal);
    EXPECT_EQ(row_item(shots[8], 5), "Item 0");
    EXPECT_EQ(shots[8].attr(5, 15), bar);
}

// Two columns of 5 cells and two rows (window columns 2 and 11, screen
// columns 12 and 21), seven items: the page scrolls by whole rows, the bar
// keeps its item through a scroll, and the slot after the last item is blank.
TEST(PickList, TwoColumnPagesScrollAndPageByRows) {
    const char* const seven[] = {"A0   ", "A1   ", "A2   ", "A3   ", "A4   ", "A5   ", "A6   ", nullptr};
    struct Case {
        const char* keys;
        int initial, result, first;
    } cases[] = {
        {"Right Right Right Right Enter", 0, 4, 2},  // Right past the page: one row on, keeping
        {"End Left Left Left Enter", 0, 3, 2},       // Left before the page: one row back
        {"PgDn Enter", 3, 5, 4},                     // the same place would be past the end: one row less
        {"Down Down Enter", 3, 5, 4},                // nothing below 5: the page moves, the bar stays
        {"End Up Up Enter", 0, 2, 2},
        {"End PgUp Enter", 0, 2, 0},
        {"End Home Enter", 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.keys);
        EXPECT_EQ(run_list(5, 10, 6, 31, seven, k.initial, k.keys), k.result);
        ASSERT_FALSE(shots.empty());
        const Shot& s = shots.back();  // the screen when Enter was read
        for (int slot = 0; slot < 4; ++slot) {
            int item = k.first + slot, row = 5 + slot / 2, col = slot % 2 ? 21 : 12;
            std::string text = item < 7 ? "A" + std::to_string(item) + "   " : std::string(5, ' ');
            EXPECT_EQ(s.text(row, col, 5), text) << slot;
            for (int c = col; c < col + 5; ++c)
                EXPECT_EQ(s.attr(row, c), item == k.result ? bar : normal) << slot << " " << c;
            EXPECT_EQ(s.attr(row, col - 1), normal) << slot;
        }
    }
}

TEST(PickList, FirstCharacterSelection) {
    const char* const latin[] = {"apple", "Banana", "cherry", "berry", nullptr};
    const char* const cyrillic[] = {"Альфа"_cp, "Бета"_cp, "Вега"_cp, "бета"_cp, nullptr};
    struct Case { const char* const* items; const char* keys; int result; } cases[] = {
        {latin, "\"b\" Enter", 1},        // Latin letters fold to capitals
        {latin, "\"b\" \"b\" Enter", 3},  // the search goes on after the current item
        {latin, "\"C\" Enter", 2},
        {latin, "\"z\" Enter", 0},
        {cyrillic, "\"Б\" Enter", 1},
        {cyrillic, "\"б\" Enter", 3},     // Cyrillic is not folded: the lower-case item
        {cyrillic, "\"В\" \"б\" Enter", 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.keys);
        EXPECT_EQ(run_list(10, 10, 11, 69, k.items, 0, k.keys), k.result);
    }
    const char* const only_capital[] = {"Альфа"_cp, "Бета"_cp, nullptr};
    EXPECT_EQ(run_list(10, 10, 11, 69, only_capital, 0, "\"б\" Enter"), 0);
}

TEST(PickList, ItemsWiderThanTheInteriorGiveMinusOneWithoutDrawing) {
    std::string wide(41, 'W');
    const char* const items[] = {"ok", wide.c_str(), nullptr};
    EXPECT_EQ(run_list(5, 0, 6, 39, items, 0, "Enter"), -1);
    EXPECT_TRUE(shots.empty());  // no key was read
    // A rectangle the window cannot take.
    const char* const small[] = {"a", nullptr};
    EXPECT_EQ(run_list(5, 0, 4, 39, small, 0, "Enter"), -1);
}

TEST(PickList, AnItemAsWideAsTheInteriorIsShownWhole) {
    std::string full(40, 'F');
    const char* const items[] = {full.c_str(), nullptr};
    EXPECT_EQ(run_list(5, 0, 6, 39, items, 0, "Enter"), 0);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].text(5, 0, 40), full);
    EXPECT_EQ(shots[0].attr(5, 0), bar);
}

TEST(PickList, MonochromeBarSwapsTheNormalColours) {
    host_reset_for_tests();
    HostOptions options;
    options.screen = ScreenMode::none;
    options.mono = true;
    std::string error;
    ASSERT_TRUE(host_configure(options, error)) << error;
    display_init();
    ASSERT_TRUE(host_set_key_script("Enter", error)) << error;
    shots.clear();
    idle_hook = take_shot;
    EXPECT_EQ(pick_list(19, 15, 20, 36, BOX_NONE, 3, 0x31, 0x4E, yes_no, 1), 1);
    idle_hook = nullptr;
    ASSERT_EQ(shots.size(), 1u);
    // 0x31 shows as black on light grey; its swap 0x13 as light grey on black.
    EXPECT_EQ(shots[0].attr(19, 17), 0x70);
    EXPECT_EQ(shots[0].attr(19, 26), 0x07);
    host_reset_for_tests();
    display_init();
}

}  // namespace
