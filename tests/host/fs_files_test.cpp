// Files through dos_fopen: text translation, attributes, protection,
// closing what was left open.
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>

#include "fs_test_fixture.h"

TEST_F(FsTest, TextModeTranslatesLineEndsAndStopsAtCtrlZ) {
    map('C', "c");
    std::FILE* f = dos_fopen("C:\\LOG.TXT", "wt");
    ASSERT_NE(nullptr, f);
    std::fprintf(f, "one\ntwo\n");
    std::fclose(f);
    EXPECT_EQ("one\r\ntwo\r\n", get("c/LOG.TXT"));

    f = dos_fopen("C:\\LOG.TXT", "a");
    ASSERT_NE(nullptr, f);
    std::fputs("three\n", f);
    std::fclose(f);
    EXPECT_EQ("one\r\ntwo\r\nthree\r\n", get("c/LOG.TXT"));

    put("c/DESC.TXT", "a\r\nb\rc\r\n\x1A" "after\r\n");
    f = dos_fopen("C:\\DESC.TXT", "r");
    ASSERT_NE(nullptr, f);
    char line[32];
    ASSERT_NE(nullptr, std::fgets(line, sizeof line, f));
    EXPECT_STREQ("a\n", line);
    EXPECT_EQ(3, std::ftell(f));  // the file offset, CR included
    ASSERT_NE(nullptr, std::fgets(line, sizeof line, f));
    EXPECT_STREQ("b\rc\n", line);
    EXPECT_EQ(nullptr, std::fgets(line, sizeof line, f));  // Ctrl-Z ends the text
    ASSERT_EQ(0, std::fseek(f, 3, SEEK_SET));
    EXPECT_EQ('b', std::fgetc(f));
    std::fclose(f);

    f = dos_fopen("C:\\DESC.TXT", "rb");
    ASSERT_NE(nullptr, f);
    char raw[32] = {};
    EXPECT_EQ(16u, std::fread(raw, 1, sizeof raw, f));
    EXPECT_EQ(0, std::memcmp(raw, "a\r\nb\rc\r\n\x1A" "after\r\n", 16));
    std::fclose(f);
    EXPECT_EQ(16, dos_filesize("C:\\desc.txt"));
}

TEST_F(FsTest, ReadOnlyAttributeRefusesChangesEvenToRoot) {
    map('C', "c");
    put("c/KEEP.DBF", "data");
    ASSERT_EQ(0, dos_setfileattr("C:\\KEEP.DBF", FA_RDONLY));
    unsigned attr = 0;
    ASSERT_EQ(0, dos_getfileattr("C:\\KEEP.DBF", &attr));
    EXPECT_EQ(static_cast<unsigned>(FA_RDONLY), attr & FA_RDONLY);

    for (const char* mode : {"w", "a", "r+", "wb"}) {
        EXPECT_EQ(nullptr, dos_fopen("C:\\KEEP.DBF", mode)) << mode;
        EXPECT_EQ(DOS_EACCES, dos_errno) << mode;
    }
    EXPECT_EQ(-1, dos_unlink("C:\\KEEP.DBF"));
    EXPECT_EQ(DOS_EACCES, dos_errno);
    EXPECT_EQ(-1, dos_rename("C:\\KEEP.DBF", "C:\\OTHER.DBF"));
    EXPECT_EQ(DOS_EACCES, dos_errno);
    std::FILE* f = dos_fopen("C:\\KEEP.DBF", "rb");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    EXPECT_EQ("data", get("c/KEEP.DBF"));

    ASSERT_EQ(0, dos_setfileattr("C:\\KEEP.DBF", FA_NORMAL));
    EXPECT_EQ(0, dos_unlink("C:\\KEEP.DBF"));
}

TEST_F(FsTest, WriteProtectedDriveRefusesEveryChange) {
    map('A', "a");
    put("a/DISK1.TXT", "kit");
    kit_test::fs::create_directories(tmp / "a/SUB");
    host_set_readonly('A');
    struct Case { const char* what; bool failed; } cases[] = {
        {"create", dos_fopen("A:\\NEW.TXT", "w") == nullptr},
        {"append", dos_fopen("A:\\DISK1.TXT", "a") == nullptr},
        {"delete", dos_unlink("A:\\DISK1.TXT") == -1},
        {"rename", dos_rename("A:\\DISK1.TXT", "A:\\X.TXT") == -1},
        {"mkdir", dos_mkdir("A:\\DIR") == -1},
        {"rmdir", dos_rmdir("A:\\SUB") == -1},
        {"attributes", dos_setfileattr("A:\\DISK1.TXT", FA_RDONLY) == -1},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.failed) << c.what;
    EXPECT_EQ(DOS_EACCES, dos_errno);
    EXPECT_FALSE(exists("a/NEW.TXT"));
    EXPECT_EQ("kit", get("a/DISK1.TXT"));
    std::FILE* f = dos_fopen("A:\\DISK1.TXT", "r");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
}

TEST_F(FsTest, CloseAllFilesClosesOnlyWhatIsStillOpen) {
    map('C', "c");
    std::FILE* open_one = dos_fopen("C:\\A.TXT", "w");
    std::FILE* closed_one = dos_fopen("C:\\B.TXT", "w");
    ASSERT_TRUE(open_one && closed_one);
    std::fputs("pending\n", open_one);
    std::fclose(closed_one);
    // A descriptor opened now may reuse the closed stream's number; closing
    // all files must not touch it.
    int other = open((tmp / "c/B.TXT").c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    dos_close_all_files();
    EXPECT_EQ("pending\r\n", get("c/A.TXT"));
    EXPECT_NE(-1, fcntl(other, F_GETFD));
    close(other);
}

TEST_F(FsTest, DosAttribExtendedAttribute) {
    map('C', "c");
    put("c/F.TXT", "x");
    std::string host = (tmp / "c/F.TXT").string();
    if (setxattr(host.c_str(), "user.DOSATTRIB", "0x20", 4, 0) != 0)
        GTEST_SKIP() << "no user extended attributes on this file system";
    struct Case { const char* value; unsigned expected; } cases[] = {
        {"0x20", FA_ARCH}, {"0x22", FA_HIDDEN | FA_ARCH}, {"0x6", FA_HIDDEN | FA_SYSTEM},
        {"hidden", 0}, {"0x", 0}, {"22", 0}, {"0xZZ", 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(0, setxattr(host.c_str(), "user.DOSATTRIB", c.value, std::strlen(c.value), 0));
        unsigned attr = 99;
        ASSERT_EQ(0, dos_getfileattr("C:\\F.TXT", &attr));
        EXPECT_EQ(c.expected, attr) << c.value;
    }
    ASSERT_EQ(0, dos_setfileattr("C:\\F.TXT", FA_HIDDEN | FA_SYSTEM));
    char v[16] = {};
    ASSERT_EQ(3, getxattr(host.c_str(), "user.DOSATTRIB", v, sizeof v));
    EXPECT_STREQ("0x6", v);
    ASSERT_EQ(0, dos_setfileattr("C:\\F.TXT", FA_NORMAL));
    unsigned attr = 99;
    ASSERT_EQ(0, dos_getfileattr("C:\\F.TXT", &attr));
    EXPECT_EQ(0u, attr);
}
