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

// Started outside the drive the program is A:\START.EXE; started in a
// directory of a mapped drive, it is START.EXE there. Either way the DOS
// program's text is followed on standard error by where it looked.
TEST(Startup, NoArgumentAndNoDescriptionPrintsTheFirstUsageTextAndWhereItLooked) {
    TempDir drive_a, work;
    write_file(drive_a / "DISK1" / "KIT.###", "x");  // not next to the program
    fs::create_directories(drive_a / "EMPTY");
    const std::string host_a = fs::canonical(drive_a.path).string();
    struct Case {
        fs::path cwd;
        std::string looked_in;
    } cases[] = {{"/", "A:\\"}, {drive_a / "EMPTY", "A:\\EMPTY"}};
    for (const Case& c : cases) {
        RunResult r = run_start({"--drive", "A:=" + drive_a.path.string()}, "", work.path, c.cwd);
        EXPECT_EQ(without_cr(r.out),
                  "Запуск инсталяции производится .BAT файлом \nНапример : START_B.BAT     \n");
        EXPECT_EQ(r.err, "start: found no installation description (*.###) in " + c.looked_in +
                             " (A: is the host directory " + host_a +
                             "); map the kit's diskette 1 with --drive A:=DIR --readonly A\n");
        EXPECT_TRUE(r.screens().empty());
        EXPECT_EQ(r.status, 1);  // it did not wait for a key
    }
}

TEST(Startup, ArgumentNamingNoDirectoryPrintsTheSecondUsageText) {
    TempDir drive_a, work;
    write_file(drive_a / "KIT.###", "x");
    write_file(drive_a / "DISK2", "a file, not a directory");
    // A directory that exists but whose path does not fit the 80-byte
    // source directory is refused too, rather than cut.
    std::string deep;
    for (int i = 0; i < 9; ++i) deep += (deep.empty() ? "" : "\\") + std::string("DIRNAME") + char('1' + i);
    fs::path host_deep = drive_a.path;
    for (int i = 0; i < 9; ++i) host_deep /= std::string("DIRNAME") + char('1' + i);
    fs::create_directories(host_deep);
    for (const std::string& argument : {std::string("NODIR"), std::string("DISK2"), deep}) {
        RunResult r = run_start({"--drive", "A:=" + drive_a.path.string(), argument}, "", work.path);
        EXPECT_EQ(without_cr(r.out), "\nУказан неправильный путь !\nВызов : START.EXE <Путь>\n")
            << argument;
        EXPECT_NE(r.err.find("start: cannot enter the distribution directory " + argument + " in A:\\ (A: is the host directory "),
                  std::string::npos) << r.err;
        EXPECT_TRUE(r.screens().empty()) << argument;
        EXPECT_NE(r.status, 3) << argument;
    }
}

}  // namespace

namespace {

using namespace kit_test;

// Two descriptions: the variant choice comes first; Esc there ends the
// program with a cleared screen before anything is written.
TEST(Startup, LeavingTheVariantChoiceEndsWithAClearedScreen) {
    TempDir kit, drive_c, work;
    std::string command = std::string(KIT_KITPACK_BINARY) + " build " + KIT_SOURCE_DIR + "/demo/kit.toml " +
                          kit.path.string() + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    RunResult r = run_start({"--drive", "A:=" + (kit / "disk1").string(), "--drive",
                             "C:=" + drive_c.path.string()},
                            "Esc", work.path);
    EXPECT_EQ(r.status, 0) << r.err;
    auto screens = r.screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_NE(screen_line(screens[0], 1).find("У С Т А Н О В К А      П Р О Г Р А М М Ы"),
              std::string::npos);
    std::string blank_screen;
    for (int row = 0; row < 25; ++row) blank_screen += std::string(80, ' ') + "\n";
    EXPECT_EQ(read_file(r.dumps / "exit.txt"), blank_screen);
    EXPECT_TRUE(fs::is_empty(drive_c.path));
}

}  // namespace
