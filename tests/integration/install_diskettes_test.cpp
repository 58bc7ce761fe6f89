// Entry processing through the real program when something is not where it
// should be: the wrong diskette in the drive, a directory entry whose parent
// does not exist, a directory that cannot be made.
#include <gtest/gtest.h>

#include <string>

#include "host/cp866.h"
#include "support/dump_cells.h"
#include "support/small_kit.h"

namespace {

using namespace kit_test;

std::string log_of(const SmallKit& kit) { return cp866::to_utf8(read_file(kit.c() / "INS_INFO.$$$")); }

// year.dat lies on diskette 2; the operator leaves diskette 1 in the drive.
TEST(DisketteRequests, WrongDisketteNamesTheFileAndF10EndsTheRun) {
    SmallKit kit({{"year.dat", 16384}});
    fs::create_directories(kit.root / "disk2");
    kit.maker.archive(kit.root / "disk2" / "YEAR.DAT", {{"DATA.DBF", "year"}});
    RunResult r = run_start(kit.options({"--drive", "A:=" + (kit.root / "disk2").string()}),
                            "Enter Enter  Enter  F10\n", kit.root / "work");
    EXPECT_EQ(r.status, 0) << r.err;
    auto screens = r.screens();
    ASSERT_GE(screens.size(), 4u);
    // The first request: the label above message 4, any key goes on.
    EXPECT_EQ(cells(screens[2], 15, 2, 47).find("ДИСК 2"), 20u) << screens[2];
    EXPECT_NE(cells(screens[2], 16, 2, 47).find("Вставьте в дисковод дискету с данной"), std::string::npos);
    // Then the missing file above message 0, with Enter and F10 on row 24.
    EXPECT_NE(cells(screens[3], 15, 2, 47).find("Не найден файл A:year.dat"), std::string::npos) << screens[3];
    EXPECT_NE(cells(screens[3], 16, 2, 47).find("Данный  файл  на дискете  отсутствует."), std::string::npos);
    EXPECT_EQ(cells(screens[3], 24, 0, 5), "Enter");
    EXPECT_EQ(cells(screens[3], 24, 71, 9), "F10.Выход");
    // F10 ended the run: the log keeps the record, nothing of year.dat.
    std::string log = log_of(kit);
    EXPECT_NE(log.find("Не найден файл A:year.dat\r\nError! Type=   0, Errno="), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(kit.c() / "KOVRA" / "DATA.DBF"));
    EXPECT_TRUE(fs::exists(kit.c() / "KOVRA" / "STAND55B.DBF"));
}

TEST(DisketteRequests, TheRightDisketteAfterAWrongOneGoesOn) {
    SmallKit kit({{"year.dat", 16384}});
    fs::create_directories(kit.root / "disk2");
    kit.maker.archive(kit.root / "disk2" / "YEAR.DAT", {{"DATA.DBF", "year"}});
    RunResult r = run_start(kit.options({"--drive", "A:=" + (kit.root / "disk2").string()}),
                            "Enter Enter  Enter  Swap Enter  Enter Enter\n", kit.root / "work");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(kit.c() / "KOVRA" / "DATA.DBF"), "year");
    EXPECT_FALSE(fs::exists(kit.c() / "INS_INFO.$$$"));
}

TEST(DirectoryEntries, AParentThatDoesNotExistEndsTheRunWithCode263) {
    // \DBF names the identifier 5 as its parent; no directory entry has it.
    SmallKit kit({{"\\DBF", (5 << 6) | 2}});
    RunResult r = kit.install({}, "Enter Enter Enter\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string last = r.screens().back();
    EXPECT_NE(last.find("Невозможно продолжить  установку программы!"), std::string::npos) << last;
    EXPECT_NE(log_of(kit).find("Error! Type= 107, Errno="), std::string::npos);
    EXPECT_FALSE(fs::exists(kit.c() / "DBF"));
    EXPECT_FALSE(fs::exists(kit.c() / "KOVRA" / "DBF"));
}

TEST(DirectoryEntries, ADirectoryThatCannotBeMadeEndsTheRunWithCode5) {
    // \DATA, a full path from the root, is a file on the target drive.
    SmallKit kit({{"\\DATA", 0}});
    write_file(kit.c() / "DATA", "a file");
    RunResult r = kit.install({}, "Enter Enter Enter\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string last = r.screens().back();
    EXPECT_NE(last.find("Ошибка создания C\\\\DATA"), std::string::npos) << last;
    EXPECT_NE(last.find("Ошибка создания  директории."), std::string::npos);
    EXPECT_NE(last.find("DOS report: "), std::string::npos);
    std::string log = log_of(kit);
    EXPECT_NE(log.find("Ошибка создания C\\\\DATA\r\nError! Type=   5, Errno="), std::string::npos) << log;
    EXPECT_EQ(read_file(kit.c() / "DATA"), "a file");
}

}  // namespace
