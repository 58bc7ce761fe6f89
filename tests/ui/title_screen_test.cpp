// The screen frame drawn in-process with the clock fixed, checked cell for
// cell where the frame places things.
#include <gtest/gtest.h>

#include <string>

#include "host/bios.h"
#include "host/cp866.h"
#include "host/host.h"
#include "support/installer_run.h"
#include "support/screen_fixture.h"
#include "ui/title_screen.h"
#include "ui/window.h"

namespace {

using kit_test::attr_at;
using kit_test::text_at;

const char* const default_title = "У С Т А Н О В К А      П Р О Г Р А М М Ы"_cp;

void draw_frame_at(const char* clock) {
    host_reset_for_tests();
    if (clock != nullptr) {
        HostOptions options;
        options.screen = ScreenMode::none;
        options.clock = clock;
        std::string error;
        ASSERT_TRUE(host_configure(options, error)) << error;
    }
    win_close_all();
    idle_hook = nullptr;
    display_init();
    title_screen(default_title);
}

TEST(TitleScreen, FrameCellForCell) {
    draw_frame_at(nullptr);  // 1999-03-05 09:05:03, a Friday
    EXPECT_TRUE(idle_hook == show_clock);
    show_clock();            // as get_key does before the first key

    // Base window with its double border; the title centred on column 31.
    EXPECT_EQ(text_at(0, 0, 2), "╔═");
    EXPECT_EQ(text_at(23, 78, 2), "═╝");
    EXPECT_EQ(attr_at(0, 0), 0x13);
    EXPECT_EQ(text_at(1, 10, 41), " У С Т А Н О В К А      П Р О Г Р А М М Ы");
    EXPECT_EQ(attr_at(1, 10), 0x13);
    EXPECT_EQ(attr_at(1, 11), 0x1C);
    EXPECT_EQ(attr_at(1, 50), 0x1C);
    EXPECT_EQ(attr_at(1, 51), 0x13);

    // Title row separator and the logo's divider, joined to the border.
    EXPECT_EQ(text_at(2, 0, 3), "╠══");
    EXPECT_EQ(text_at(2, 79, 1), "╣");
    EXPECT_EQ(text_at(0, 60, 3), "═╦═");
    EXPECT_EQ(text_at(1, 61, 1), "║");
    EXPECT_EQ(text_at(2, 60, 3), "═╩═");

    // Logo after the first recolour: letters 0x19, the middle letter 0x1B.
    EXPECT_EQ(text_at(1, 66, 9), "K O V R A");
    EXPECT_EQ(attr_at(1, 65), 0x19);
    for (int c = 66; c <= 74; ++c) EXPECT_EQ(attr_at(1, c), c == 70 ? 0x1B : 0x19) << c;
    EXPECT_EQ(attr_at(1, 75), 0x13);

    // Clock box, its interior, date, day and clock.
    EXPECT_EQ(text_at(13, 51, 1), "╔");
    EXPECT_EQ(text_at(13, 74, 1), "╗");
    EXPECT_EQ(text_at(21, 51, 1), "╚");
    EXPECT_EQ(text_at(21, 74, 1), "╝");
    EXPECT_EQ(text_at(13, 52, 22), "══════════════════════");
    EXPECT_EQ(attr_at(14, 52), 0x37);
    EXPECT_EQ(attr_at(20, 73), 0x37);
    EXPECT_EQ(text_at(15, 54, 17), "  5 Марта 1999 г.");
    EXPECT_EQ(attr_at(15, 53), 0x37);
    EXPECT_EQ(attr_at(15, 54), 0x30);
    EXPECT_EQ(attr_at(15, 70), 0x30);
    EXPECT_EQ(attr_at(15, 71), 0x37);
    EXPECT_EQ(text_at(17, 58, 9), " ПЯТНИЦА ");
    EXPECT_EQ(attr_at(17, 59), 0x30);
    EXPECT_EQ(attr_at(17, 58), 0x37);
    EXPECT_EQ(text_at(19, 53, 21), " 9 час. 5 мин. 3 сек.");
    EXPECT_EQ(attr_at(19, 53), 0x30);
    EXPECT_EQ(attr_at(19, 73), 0x30);
    EXPECT_EQ(attr_at(19, 52), 0x37);

    // Shadow: a blank column 75 (rows 14 to 21) and row 21 recoloured from 53.
    for (int r = 14; r <= 21; ++r) {
        EXPECT_EQ(text_at(r, 75, 1), " ") << r;
        EXPECT_EQ(attr_at(r, 75), 0x07) << r;
    }
    EXPECT_EQ(attr_at(13, 75), 0x13);
    for (int c = 53; c <= 74; ++c) EXPECT_EQ(attr_at(21, c), 0x03) << c;
    EXPECT_EQ(attr_at(21, 52), 0x13);
    EXPECT_EQ(text_at(21, 74, 1), "╝");  // recoloured, not overwritten

    // Footer: 80 cells in 0x4F.
    EXPECT_EQ(std::string(footer_line).size(), 80u);
    for (int c = 0; c < 80; ++c) EXPECT_EQ(attr_at(24, c), 0x4F) << c;
    EXPECT_EQ(text_at(24, 0, 80), cp866::to_utf8(footer_line));

    int start = 0, end = 0;
    bios_get_cursor_shape(&start, &end);
    EXPECT_NE(start & 0x20, 0) << "the frame hides the cursor";
    EXPECT_TRUE(bios_blink());
    win_close_all();
}

TEST(TitleScreen, DateDayAndClockForOtherMoments) {
    struct Case {
        const char* clock; const char* date; int date_col; const char* day; int day_col;
        const char* time;
    } cases[] = {
        {"2000-12-26 23:59:59", " 26 Декабря 2000 г.", 53, "ВТОРНИК", 59, "23 час.59 мин.59 сек."},
        {"1999-03-07 00:00:00", "  7 Марта 1999 г.", 54, "ВОСКРЕСЕНЬЕ", 57, " 0 час. 0 мин. 0 сек."},
        {"2001-01-01 12:30:07", "  1 Января 2001 г.", 53, "ПОНЕДЕЛЬНИК", 57, "12 час.30 мин. 7 сек."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.clock);
        draw_frame_at(k.clock);
        show_clock();
        std::string date = k.date, day = k.day;
        int date_len = static_cast<int>(cp866::from_utf8(date).size());
        int day_len = static_cast<int>(cp866::from_utf8(day).size());
        EXPECT_EQ(text_at(15, k.date_col, date_len), date);
        EXPECT_EQ(attr_at(15, k.date_col - 1), 0x37);
        EXPECT_EQ(text_at(17, k.day_col, day_len), day);
        EXPECT_EQ(attr_at(17, k.day_col - 1), 0x37);
        EXPECT_EQ(text_at(19, 53, 21), k.time);
        win_close_all();
    }
}

TEST(TitleScreen, ShowClockPutsTheCursorBackAndStatusUsesTheField) {
    draw_frame_at(nullptr);
    win_goto(5, 7);
    show_clock();
    int r = -1, c = -1;
    win_cursor_get(&r, &c);
    EXPECT_EQ(r, 5);
    EXPECT_EQ(c, 7);
    show_status("   Проверка дисков   "_cp);
    EXPECT_EQ(text_at(19, 53, 21), "   Проверка дисков   ");
    EXPECT_EQ(attr_at(19, 60), 0xBE);
    show_clock();
    EXPECT_EQ(text_at(19, 53, 21), " 9 час. 5 мин. 3 сек.");
    win_close_all();
}

// The logo's letters and middle letter after each recolour.
int logo_pair(int letters, int middle) {
    static const int pairs[6][2] = {{0x19, 0x1B}, {0x1A, 0x1C}, {0x1B, 0x1D},
                                    {0x1C, 0x1E}, {0x1D, 0x1F}, {0x1E, 0x1A}};
    for (int i = 0; i < 6; ++i)
        if (pairs[i][0] == letters && pairs[i][1] == middle) return i;
    return -1;
}

TEST(TitleScreen, LogoCyclesThroughSixColourPairsAndKeepsCyclingPastMidnight) {
    draw_frame_at("1999-03-05 23:59:56");
    show_clock();
    int pair = logo_pair(attr_at(1, 66), attr_at(1, 70));
    ASSERT_GE(pair, 0);
    // One second is more than 16 ticks: every wait recolours, except the one
    // that crosses midnight, which only pulls the last recolour time back.
    const bool advances[] = {true, true, true, false, true, true, true, true};
    for (bool advance : advances) {
        speaker_delay(1000);
        show_clock();
        if (advance) pair = (pair + 1) % 6;
        EXPECT_EQ(logo_pair(attr_at(1, 66), attr_at(1, 70)), pair);
        EXPECT_EQ(attr_at(1, 65), attr_at(1, 74));
    }
    EXPECT_EQ(text_at(19, 53, 21), " 0 час. 0 мин. 4 сек.");
    win_close_all();
}

int dumped_attr(const std::string& attrs, int row, int col) {
    return std::stoi(kit_test::screen_line(attrs, row).substr(col * 2, 2), nullptr, 16);
}

// The real program: the first key wait (the variant choice of the demo kit)
// is dumped after the idle hook has drawn the clock and recoloured the logo.
TEST(TitleScreen, TheProgramDumpsTheFrameWithTheClockRunning) {
    kit_test::TempDir work;
    std::string make = std::string(KIT_KITPACK_BINARY) + " build " + KIT_SOURCE_DIR + "/demo/kit.toml " +
                       work.path.string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    kit_test::RunResult r = kit_test::run_start(
        {"--drive", "A:=" + (work / "disk1").string(), "--drive", "C:=" + work.path.string()}, "F10",
        work / "run");
    auto screens = r.screens();
    auto attrs = r.attrs();
    ASSERT_FALSE(screens.empty()) << r.err;
    const std::string& s = screens[0];
    EXPECT_EQ(kit_test::screen_line(s, 1).rfind("║          У С Т А Н О В К А", 0), 0u);
    EXPECT_NE(kit_test::screen_line(s, 1).find("║    K O V R A    ║"), std::string::npos);
    EXPECT_NE(kit_test::screen_line(s, 19).find("║  9 час. 5 мин. 3 сек.║"), std::string::npos);
    EXPECT_EQ(dumped_attr(attrs[0], 1, 66), 0x19);
    EXPECT_EQ(dumped_attr(attrs[0], 1, 70), 0x1B);
    EXPECT_EQ(dumped_attr(attrs[0], 19, 53), 0x30);
}

TEST(TitleScreen, AnOverlongTitleIsNotShown) {
    win_close_all();
    host_reset_for_tests();
    display_init();
    std::string title(62, 'T');
    title_screen(title.c_str());
    for (int c = 1; c <= 78; ++c) EXPECT_NE(text_at(1, c, 1), "T") << c;
    win_close_all();
}

}  // namespace
