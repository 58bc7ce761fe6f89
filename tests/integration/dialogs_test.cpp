// The target dialog through the real program: what the operator sees and how
// Esc on the first step ends the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/kit_format.h"
#include "support/kit_files.h"

namespace {

using namespace kit_test;

struct Drives {
    TempDir a, c, work;
    Drives() { write_kit(a.path, one_entry_description); }
    std::vector<std::string> options() const {
        return {"--drive", "A:=" + a.path.string(), "--drive", "C:=" + c.path.string()};
    }
};

TEST(TargetDialogRun, ScreensOfTheDefaultAnswers) {
    Drives drives;
    RunResult r = run_start(drives.options(), "Enter Enter\n", drives.work.path);
    auto screens = r.screens();
    auto attrs = r.attrs();
    ASSERT_GE(screens.size(), 2u) << r.err;
    // The path field at screen (15, 29), the legend on row 24.
    EXPECT_NE(screen_line(screens[0], 15).find("Куда устанавливать : C:\\KOVRA "), std::string::npos);
    EXPECT_EQ(screen_line(screens[0], 24),
              "Enter.Выбор                                                            F10.Выход");
    std::string legend_attrs = screen_line(attrs[0], 24);
    EXPECT_EQ(legend_attrs.substr(0, 12), "4E4E4E4E4E4F");
    EXPECT_EQ(legend_attrs.substr(71 * 2, 8), "4E4E4E4F");
    // The pick list lies over " Да " and " Нет " on row 17.
    EXPECT_NE(screen_line(screens[1], 17).find("Сетевая версия ?      Да     Нет "), std::string::npos);
    EXPECT_TRUE(fs::exists(drives.c / "INS_INFO.$$$"));
}

TEST(TargetDialogRun, EscOnThePathEndsTheRunWithoutALog) {
    Drives drives;
    RunResult r = run_start(drives.options(), "Esc\n", drives.work.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(drives.c / "INS_INFO.$$$"));
    std::string exit_screen = read_file(r.dumps / "exit.txt");
    EXPECT_EQ(exit_screen.find("Куда"), std::string::npos);
}

}  // namespace
