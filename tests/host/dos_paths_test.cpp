// The path routines every layer shares, on a drive mapped onto a
// temporary directory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/dos.h"
#include "host/dos_paths.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "support/installer_run.h"

namespace {

using kit_test::TempDir;
namespace fs = std::filesystem;

std::string current_dir() {
    char dir[128];
    return dos_getcwd(dir, sizeof dir) ? dir : "<none>";
}

class PathRoutines : public ::testing::Test {
protected:
    TempDir drive_c;
    void SetUp() override {
        host_reset_for_tests();
        std::string error;
        ASSERT_TRUE(host_add_medium('C', drive_c.path.string(), error)) << error;
        dos_setdisk(2);
        fs::create_directories(drive_c.path / "KOVRA" / "DATA");
    }
};

TEST_F(PathRoutines, EnterPathWalksFromTheRoot) {
    struct Case {
        const char* path;
        bool ok;
        const char* ends_in;
    };
    const Case cases[] = {
        {"\\KOVRA\\DATA\\", true, "C:\\KOVRA\\DATA"},
        {"KOVRA\\\\DATA", true, "C:\\KOVRA\\DATA"},   // empty components skipped
        {"", true, "C:\\"},
        {"\\", true, "C:\\"},
        {"\\KOVRA\\NONE\\DATA", false, "C:\\KOVRA"},  // stops where the walk stopped
        {"\\NONE", false, "C:\\"},
    };
    for (const Case& c : cases) {
        dos_chdir("\\KOVRA\\DATA");  // a walk never starts from here
        int result = enter_path(c.path);
        EXPECT_EQ(result == 0, c.ok) << c.path;
        EXPECT_EQ(current_dir(), c.ends_in) << c.path;
    }
}

// A drive without a medium: the walk fails even for the root, rather than
// reporting success on a drive it could not enter.
TEST_F(PathRoutines, EnterPathOnADriveWithoutMedium) {
    std::string error;
    ASSERT_TRUE(host_add_medium('B', "", error)) << error;
    dos_setdisk(1);
    ASSERT_EQ(dos_getdisk(), 1);
    EXPECT_NE(enter_path(""), 0);
    EXPECT_NE(make_path("\\KOVRA"), 0);
}

TEST_F(PathRoutines, PathsTooLongForTheWalkAreRefusedWhole) {
    // 70 characters: cut to 63 they would name another directory, so
    // nothing is walked or made.
    fs::create_directories(drive_c.path / "KOVRA" / "DATA" / std::string(51, 'X'));
    std::string path = "\\KOVRA\\DATA\\" + std::string(58, 'X');
    EXPECT_NE(enter_path(path.c_str()), 0);
    EXPECT_EQ(current_dir(), "C:\\");
    EXPECT_NE(make_path(path.c_str()), 0);
    EXPECT_FALSE(fs::exists(drive_c.path / "KOVRA" / "DATA" / std::string(58, 'X')));
}

TEST_F(PathRoutines, MakePathCreatesWhatIsMissingAndReturnsToTheRoot) {
    EXPECT_EQ(make_path("\\KOVRA\\NEW\\Y1999\\"), 0);
    EXPECT_TRUE(fs::is_directory(drive_c.path / "KOVRA" / "NEW" / "Y1999"));
    EXPECT_TRUE(fs::is_directory(drive_c.path / "KOVRA" / "DATA"));
    EXPECT_EQ(current_dir(), "C:\\");

    kit_test::write_file(drive_c.path / "FILE", "x");  // a file where a directory must go
    EXPECT_NE(make_path("\\FILE\\SUB"), 0);

    host_set_readonly('C');
    EXPECT_NE(make_path("\\KOVRA\\OTHER"), 0);
    EXPECT_FALSE(fs::exists(drive_c.path / "KOVRA" / "OTHER"));
}

TEST_F(PathRoutines, SearchFileLooksInTheCurrentDirectoryThenTheRoot) {
    kit_test::write_file(drive_c.path / "KOVRA" / "DATA" / "HERE.DBF", "x");
    kit_test::write_file(drive_c.path / "ROOT.EXE", "x");
    kit_test::write_file(drive_c.path / "KOVRA" / "ELSE.DBF", "x");
    ASSERT_EQ(enter_path("\\KOVRA\\DATA"), 0);
    EXPECT_TRUE(search_file("here.dbf"));
    EXPECT_TRUE(search_file("ROOT.EXE"));
    EXPECT_FALSE(search_file("else.dbf"));   // neither here nor in the root
    EXPECT_FALSE(search_file("KOVRA"));      // a directory is no file
}

TEST(PatchTrailingDigits, OverwritesTheEndOfTheName) {
    struct Case {
        const char* name;
        long number;
        bool ok;
        const char* result;
    };
    const Case cases[] = {
        {"G1999", 1998, true, "G1998"},
        {"M01", 7, true, "M07"},
        {"M01", 12, true, "M12"},
        {"1999", 2000, true, "2000"},
        {"M1", 1998, false, "M1"},      // shorter than the digits: unchanged
        {"", 7, false, ""},
        {"NAME1234567", 1234567, false, "NAME1234567"},  // more than six digits
    };
    for (const Case& c : cases) {
        char name[16];
        std::strcpy(name, c.name);
        EXPECT_EQ(patch_trailing_digits(name, c.number), c.ok) << c.name;
        EXPECT_STREQ(name, c.result) << c.name;
    }
}

TEST(InsertText, InsertsAtThePosition) {
    struct Case {
        const char* destination;
        const char* text;
        int position;
        const char* result;
    };
    const Case cases[] = {
        {"C:\\KOVRA", "OLD", 3, "C:\\OLDKOVRA"},
        {"ABC", "xy", 0, "xyABC"},
        {"ABC", "xy", 3, "ABCxy"},
        {"ABC", "", 1, "ABC"},
        {"ABC", "xy", 10, "ABCxy"},   // beyond the end: appended
    };
    for (const Case& c : cases) {
        char destination[32];
        std::strcpy(destination, c.destination);
        EXPECT_TRUE(insert_text(c.text, destination, c.position));
        EXPECT_STREQ(destination, c.result);
    }

    char small[8] = "ABCD";
    EXPECT_FALSE(insert_text("WXYZ", small, 2));  // 9 bytes needed, 8 there
    EXPECT_STREQ(small, "ABCD");
    EXPECT_TRUE(insert_text("XYZ", small, 2));
    EXPECT_STREQ(small, "ABXYZCD");
}

}  // namespace
