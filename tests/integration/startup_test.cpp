// Start-up through the real program: where it looks for the description and
// the two usage texts.
#include <gtest/gtest.h>

#include <string>

#include "support/installer_run.h"

namespace {

using namespace kit_test;

std::string without_cr(std::string s) {
    std::string out;
    for (char c : s)
        if (c != '\r') out += c;
    return out;
}

TEST(Startup, NoArgumentAndNoDescriptionPrintsTheFirstUsageText) {
    TempDir drive_a, work;
    write_file(drive_a / "DISK1" / "KIT.###", "x");  // not next to the program
    RunResult r = run_start({"--drive", "A:=" + drive_a.path.string()}, "", work.path);
    EXPECT_EQ(without_cr(r.out),
              "Запуск инсталяции производится .BAT файлом \nНапример : START_B.BAT     \n");
    EXPECT_TRUE(r.screens().empty());
    EXPECT_NE(r.status, 3);  // it did not wait for a key
}

TEST(Startup, ArgumentNamingNoDirectoryPrintsOnlyTheSecondUsageText) {
    TempDir drive_a, work;
    write_file(drive_a / "KIT.###", "x");
    write_file(drive_a / "DISK2", "a file, not a directory");
    for (const char* argument : {"NODIR", "DISK2"}) {
        RunResult r = run_start({"--drive", "A:=" + drive_a.path.string(), argument}, "", work.path);
        EXPECT_EQ(without_cr(r.out), "\nУказан неправильный путь !\nВызов : START.EXE <Путь>\n")
            << argument;
        EXPECT_TRUE(r.screens().empty()) << argument;
        EXPECT_NE(r.status, 3) << argument;
    }
}

}  // namespace
