// Find first / find next: wildcards, attribute masks, order, medium changes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <tuple>

#include "fs_test_fixture.h"

namespace {

std::vector<std::string> find_all(const char* pattern, unsigned attrib) {
    std::vector<std::string> names;
    DosFind f;
    for (int r = dos_findfirst(pattern, &f, attrib); r == 0; r = dos_findnext(&f))
        names.push_back(f.name);
    return names;
}

using Names = std::vector<std::string>;

}  // namespace

TEST_F(FsTest, WildcardsFollowDosRules) {
    map('A', "a");
    for (const char* n : {"README", "a.txt", "STAND55Z.DBF", "stand55n.dbf", "KIT.###", "B.TX",
                          "STAND5.DBF", "Mixed.Cdx", "MIXED.CDX"})
        put(std::string("a/") + n, "x");
    struct Case { const char* pattern; Names expected; } cases[] = {
        // Mixed.Cdx cannot have MIXED.CDX, which the upper-case name holds.
        {"*.*", {"A.TXT", "B.TX", "KIT.###", "MIXED.CDX", "MIXED~1.CDX", "README", "STAND5.DBF", "STAND55N.DBF",
                 "STAND55Z.DBF"}},
        {"*", {"README"}},
        {"A:\\stand55*.dbf", {"STAND55N.DBF", "STAND55Z.DBF"}},
        {"*.###", {"KIT.###"}},
        {"?.TX?", {"A.TXT", "B.TX"}},
        {"STAND5?.DBF", {"STAND5.DBF"}},  // "?" is one character or none at the end
        {"STAND55?", {}},
        {"mixed.cdx", {"MIXED.CDX"}},
        {"*.DB", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, find_all(c.pattern, 0)) << c.pattern;
    DosFind f;
    EXPECT_EQ(-1, dos_findfirst("A:\\NODIR\\*.*", &f, 0));
    EXPECT_EQ(DOS_ENOPATH, dos_errno);
}

TEST_F(FsTest, FindReportsSizeDateAndDirectoriesOnlyWhenAsked) {
    map('C', "c");
    put("c/KOVRA/PATHS.DBF", "12345");
    kit_test::fs::create_directories(tmp / "c/KOVRA/G1999");
    struct tm tm {};
    tm.tm_year = 99; tm.tm_mon = 2; tm.tm_mday = 5; tm.tm_hour = 9; tm.tm_min = 5; tm.tm_sec = 4;
    tm.tm_isdst = -1;
    std::time_t t = mktime(&tm);
    struct timespec times[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, (tmp / "c/KOVRA/PATHS.DBF").c_str(), times, 0);

    EXPECT_EQ(Names{"PATHS.DBF"}, find_all("C:\\KOVRA\\*.*", 0));
    EXPECT_EQ((Names{".", "..", "G1999", "PATHS.DBF"}), find_all("C:\\KOVRA\\*.*", FA_DIREC));
    EXPECT_EQ((Names{"KOVRA"}), find_all("C:\\*.*", FA_DIREC));  // no dots at the root
    EXPECT_EQ(Names{"G1999"}, find_all("C:\\KOVRA\\G1999", 0x3F));  // an entry looked up again

    DosFind f;
    ASSERT_EQ(0, dos_findfirst("C:\\KOVRA\\PATHS.DBF", &f, 0));
    EXPECT_EQ(5u, f.size);
    EXPECT_EQ(FA_NORMAL, f.attrib);
    EXPECT_EQ(((1999 - 1980) << 9) | (3 << 5) | 5, f.date);
    EXPECT_EQ((9 << 11) | (5 << 5) | 2, f.time);
    EXPECT_EQ(-1, dos_findnext(&f));
    EXPECT_EQ(DOS_ENMFILE, dos_errno);
    dos_findclose(&f);
    dos_findclose(&f);
}

TEST_F(FsTest, HiddenAndSystemFilesOnlyWithTheirBit) {
    map('C', "c");
    put("c/SHOWN.TXT", "x");
    put("c/HIDDEN.TXT", "x");
    put("c/SYSTEM.TXT", "x");
    if (setxattr((tmp / "c/HIDDEN.TXT").c_str(), "user.DOSATTRIB", "0x22", 4, 0) != 0)
        GTEST_SKIP() << "no user extended attributes on this file system";
    ASSERT_EQ(0, setxattr((tmp / "c/SYSTEM.TXT").c_str(), "user.DOSATTRIB", "0x4", 3, 0));
    EXPECT_EQ(Names{"SHOWN.TXT"}, find_all("C:\\*.TXT", FA_RDONLY | FA_ARCH));
    EXPECT_EQ((Names{"HIDDEN.TXT", "SHOWN.TXT"}), find_all("C:\\*.TXT", FA_HIDDEN));
    EXPECT_EQ((Names{"HIDDEN.TXT", "SHOWN.TXT", "SYSTEM.TXT"}), find_all("C:\\*.TXT", FA_HIDDEN | FA_SYSTEM));
    DosFind f;
    ASSERT_EQ(0, dos_findfirst("C:\\HIDDEN.TXT", &f, FA_HIDDEN));
    EXPECT_EQ(FA_HIDDEN | FA_ARCH, f.attrib);
}

TEST_F(FsTest, MediumChangeEndsEarlierSearches) {
    map('A', "disk1");
    map('A', "disk2");
    put("disk1/ONE.TXT", "1");
    put("disk1/TWO.TXT", "2");
    put("disk1/SUB/X.TXT", "x");
    put("disk2/THREE.TXT", "3");
    ASSERT_EQ(0, dos_chdir("A:\\SUB"));

    DosFind f;
    ASSERT_EQ(0, dos_findfirst("A:\\*.TXT", &f, 0));
    EXPECT_STREQ("ONE.TXT", f.name);
    host_swap_media();
    EXPECT_EQ(-1, dos_findnext(&f));
    EXPECT_EQ(DOS_ENMFILE, dos_errno);
    EXPECT_EQ(Names{"THREE.TXT"}, find_all("A:*.*", 0));  // the new disk, at its root
    char dir[80];
    ASSERT_EQ(0, dos_getcurdir(1, dir, sizeof dir));
    EXPECT_STREQ("", dir);
    host_swap_media();  // after the last medium, the first again
    EXPECT_EQ((Names{"ONE.TXT", "TWO.TXT"}), find_all("A:\\*.*", 0));
}

// Each entry is read as the search gives it: what changes in the directory
// after find first, before find next reaches an entry, is what find next
// reports (the names themselves are those of find first).
TEST_F(FsTest, FindNextGivesEachEntryAsItStandsThen) {
    map('C', "c");
    for (const char* n : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}) put(std::string("c/") + n, "x");
    if (setxattr((tmp / "c/A.TXT").c_str(), "user.DOSATTRIB", "0x20", 4, 0) != 0)
        GTEST_SKIP() << "no user extended attributes on this file system";
    DosFind f;
    ASSERT_EQ(0, dos_findfirst("C:\\*.TXT", &f, FA_RDONLY));
    EXPECT_STREQ("A.TXT", f.name);
    EXPECT_EQ(FA_ARCH, f.attrib);
    kit_test::fs::remove(tmp / "c/B.TXT");                          // gone: not given
    put("c/C.TXT", "longer");                                       // grown: its new size
    ASSERT_EQ(0, setxattr((tmp / "c/D.TXT").c_str(), "user.DOSATTRIB", "0x2", 3, 0));  // hidden: passed over
    kit_test::fs::create_directory(tmp / "c/F.TXT");                // new: not among the names
    std::vector<std::pair<std::string, unsigned>> rest;
    while (dos_findnext(&f) == 0) rest.emplace_back(f.name, f.size);
    EXPECT_EQ((std::vector<std::pair<std::string, unsigned>>{{"C.TXT", 6}, {"E.TXT", 1}}), rest);
    EXPECT_EQ(DOS_ENMFILE, dos_errno);
}

TEST_F(FsTest, WalksReadOfAFileOnlyWhatTheyAskFor) {
    // Hidden entries are left out of the whole find by this mask; the walks
    // give every file, read as far as they asked, and directories whole.
    map('C', "c");
    put("c/HID.TXT", "hid");
    put("c/RO.TXT", "ro");
    put("c/X.TXT", "x");
    kit_test::fs::create_directory(tmp / "c/PLAIN");
    kit_test::fs::create_directory(tmp / "c/SUB");
    if (setxattr((tmp / "c/HID.TXT").c_str(), "user.DOSATTRIB", "0x2", 3, 0) != 0)
        GTEST_SKIP() << "no user extended attributes on this file system";
    ASSERT_EQ(0, setxattr((tmp / "c/SUB").c_str(), "user.DOSATTRIB", "0x2", 3, 0));
    kit_test::fs::permissions(tmp / "c/RO.TXT", kit_test::fs::perms::owner_write, kit_test::fs::perm_options::remove);
    using Found = std::vector<std::tuple<std::string, unsigned, unsigned>>;  // name, attrib, size
    const struct {
        DosWalkDetail detail;
        Found expected;
    } cases[] = {
        {WALK_WHOLE, {{"PLAIN", FA_DIREC, 0}, {"RO.TXT", FA_RDONLY, 2}}},
        {WALK_SIZE, {{"HID.TXT", FA_NORMAL, 3}, {"PLAIN", FA_DIREC, 0}, {"RO.TXT", FA_RDONLY, 2},
                     {"SUB", FA_DIREC | FA_HIDDEN, 0}}},
        // X.TXT goes after the names were taken: only the name walk still
        // gives it, unread.
        {WALK_NAME, {{"HID.TXT", FA_NORMAL, 0}, {"PLAIN", FA_DIREC, 0}, {"RO.TXT", FA_NORMAL, 0},
                     {"SUB", FA_DIREC | FA_HIDDEN, 0}, {"X.TXT", FA_NORMAL, 0}}},
    };
    for (const auto& c : cases) {
        put("c/X.TXT", "x");
        DosFind f;
        Found found;
        int r = c.detail == WALK_WHOLE ? dos_findfirst("C:\\*.*", &f, FA_RDONLY | FA_DIREC)
                                       : dos_findfirst_walk("C:\\*.*", &f, FA_RDONLY | FA_DIREC, c.detail);
        kit_test::fs::remove(tmp / "c/X.TXT");
        for (; r == 0; r = dos_findnext(&f)) found.emplace_back(f.name, f.attrib, f.size);
        EXPECT_EQ(c.expected, found) << "detail " << c.detail;
    }
}
