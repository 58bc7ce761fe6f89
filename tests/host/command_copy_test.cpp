// The command interpreter's built-in COPY, with its output redirected.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "fs_test_fixture.h"

namespace {

// Maps A:, C: and L:, so command output on L: stays apart from the drives being copied.
struct CopyTest : FsTest {
    void SetUp() override {
        FsTest::SetUp();
        map('A', "a");
        map('C', "c");
        map('L', "log");
    }
    // Runs a command with its output in L:\OUT.TXT; returns that output.
    std::string run(const std::string& command, int& result) {
        // The redirect is appended to every command, so L:\OUT.TXT is replaced at each call.
        result = dos_system((command + " >L:\\OUT.TXT").c_str());
        return get("log/OUT.TXT");
    }
    void set_mtime(const std::string& rel, std::time_t t) {
        // Both the access and the modification time are set, with zero nanoseconds.
        struct timespec times[2] = {{t, 0}, {t, 0}};
        utimensat(AT_FDCWD, (tmp / rel).c_str(), times, 0);
    }
    std::time_t mtime(const std::string& rel) {
        struct stat st {};
        stat((tmp / rel).c_str(), &st);
        return st.st_mtime;
    }
};

}  // namespace

// COPY keeps the source's modification time and gives the copy an upper-case name, even when the
// destination is typed in lower case.
TEST_F(CopyTest, FileIntoDirectoryKeepsDateAndMakesUpperCaseName) {
    put("a/start.bat", "@echo off\r\n");
    set_mtime("a/start.bat", 920624703);
    kit_test::fs::create_directories(tmp / "c/KOVRA");
    int result = -1;
    EXPECT_EQ("        1 file(s) copied\r\n", run("copy A:\\start.bat C:\\KOVRA", result));
    EXPECT_EQ(0, result);
    EXPECT_EQ("@echo off\r\n", get("c/KOVRA/START.BAT"));
    EXPECT_EQ(920624703, mtime("c/KOVRA/START.BAT"));

    // A new file name as destination; the current directory by default.
    EXPECT_EQ("        1 file(s) copied\r\n", run("COPY a:\\START.BAT c:\\kovra\\go.bat", result));
    EXPECT_EQ(0, result);
    EXPECT_EQ("@echo off\r\n", get("c/KOVRA/GO.BAT"));
    // With C:\KOVRA current, COPY given only a source copies into that directory.
    dos_setdisk(2);
    ASSERT_EQ(0, dos_chdir("\\KOVRA"));
    put("a/readme", "r");
    run("copy A:\\README", result);
    EXPECT_EQ(0, result);
    EXPECT_TRUE(exists("c/KOVRA/README"));
}

// A wildcard or directory source prints each copied file's path before the count. The directory
// listing here runs NOTE, ONE, TWO and leaves out SUB.
TEST_F(CopyTest, WildcardAndDirectorySourcesListTheirFiles) {
    put("a/KIT/ONE.DBF", "1");
    put("a/KIT/TWO.DBF", "22");
    put("a/KIT/NOTE.TXT", "n");
    put("a/KIT/SUB/DEEP.DBF", "d");
    kit_test::fs::create_directories(tmp / "c/SAVE");
    int result = -1;
    EXPECT_EQ("A:\\KIT\\ONE.DBF\r\nA:\\KIT\\TWO.DBF\r\n        2 file(s) copied\r\n",
              run("copy a:\\kit\\*.dbf C:\\SAVE\\", result));
    EXPECT_EQ(0, result);
    EXPECT_EQ("22", get("c/SAVE/TWO.DBF"));

    kit_test::fs::create_directories(tmp / "c/ALL");
    EXPECT_EQ("A:\\KIT\\NOTE.TXT\r\nA:\\KIT\\ONE.DBF\r\nA:\\KIT\\TWO.DBF\r\n        3 file(s) copied\r\n",
              run("copy A:\\KIT C:\\ALL", result));
    EXPECT_EQ(0, result);
    EXPECT_FALSE(exists("c/ALL/SUB"));  // subdirectories are not copied

    // Several files never go into one file.
    run("copy A:\\KIT\\*.DBF C:\\ONEFILE", result);
    EXPECT_NE(0, result);
    EXPECT_FALSE(exists("c/ONEFILE"));

    // A directory with no file to copy copies nothing and succeeds.
    kit_test::fs::create_directories(tmp / "a/EMPTY");
    EXPECT_EQ("        0 file(s) copied\r\n", run("copy A:\\EMPTY C:\\ALL", result));
    EXPECT_EQ(0, result);
}

TEST_F(CopyTest, HiddenAndSystemFilesStayBehind) {
    put("a/KIT/SHOWN.TXT", "s");
    put("a/KIT/HIDDEN.TXT", "h");
    put("a/KIT/SYSTEM.TXT", "y");
    // user.DOSATTRIB holds the DOS bits as hex text, "0x2" hidden and "0x4" system, written as 3
    // bytes with no terminator; a directory source skips both files.
    if (setxattr((tmp / "a/KIT/HIDDEN.TXT").c_str(), "user.DOSATTRIB", "0x2", 3, 0) != 0)
        GTEST_SKIP() << "no user extended attributes on this file system";
    ASSERT_EQ(0, setxattr((tmp / "a/KIT/SYSTEM.TXT").c_str(), "user.DOSATTRIB", "0x4", 3, 0));
    kit_test::fs::create_directories(tmp / "c/DST");
    int result = -1;
    EXPECT_EQ("A:\\KIT\\SHOWN.TXT\r\n        1 file(s) copied\r\n", run("copy A:\\KIT C:\\DST", result));
    EXPECT_EQ(0, result);
    EXPECT_FALSE(exists("c/DST/HIDDEN.TXT"));
    EXPECT_FALSE(exists("c/DST/SYSTEM.TXT"));
}

TEST_F(CopyTest, FailuresAreReportedAndNonZero) {
    put("a/F.TXT", "f");
    kit_test::fs::create_directories(tmp / "a/SUBDIR");
    kit_test::fs::create_directories(tmp / "c/DST");
    // Each failure prints its message and then the count line, except a bare copy, which prints
    // only the missing-parameter message. A file onto itself is caught through a case difference
    // and through a directory destination, and the *.TXT case lists F.TXT before it fails.
    struct Case { const char* command; const char* output; } cases[] = {
        {"copy A:\\MISSING.TXT C:\\DST", "File not found - A:\\MISSING.TXT\r\n        0 file(s) copied\r\n"},
        {"copy A:\\*.DBF C:\\DST", "File not found - A:\\*.DBF\r\n        0 file(s) copied\r\n"},
        {"copy A:\\F.TXT A:\\", "File cannot be copied onto itself\r\n        0 file(s) copied\r\n"},
        {"copy A:\\F.TXT a:\\f.txt", "File cannot be copied onto itself\r\n        0 file(s) copied\r\n"},
        {"copy A:\\*.TXT A:\\", "A:\\F.TXT\r\nFile cannot be copied onto itself\r\n        0 file(s) copied\r\n"},
        // A wildcard that names only a directory names no file.
        {"copy A:\\SUB* C:\\DST", "File not found - A:\\SUB*\r\n        0 file(s) copied\r\n"},
        {"copy", "Required parameter missing\r\n"},
    };
    for (const auto& c : cases) {
        int result = 0;
        EXPECT_EQ(c.output, run(c.command, result)) << c.command;
        EXPECT_NE(0, result) << c.command;
    }
    // None of the failed commands may change the source file.
    EXPECT_EQ("f", get("a/F.TXT"));

    // A read-only destination file is not overwritten.
    put("c/DST/F.TXT", "old");
    // The read-only bit is set through DOS, not through host permissions.
    ASSERT_EQ(0, dos_setfileattr("C:\\DST\\F.TXT", FA_RDONLY));
    int result = 0;
    run("copy A:\\F.TXT C:\\DST", result);
    EXPECT_NE(0, result);
    EXPECT_EQ("old", get("c/DST/F.TXT"));
}
