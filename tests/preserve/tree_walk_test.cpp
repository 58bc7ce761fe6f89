// Tree copy, size and removal on real directory trees mapped as drives.
#include <cstring>
#include <set>

#include "host/cp866.h"
#include "preserve/tree_walk.h"
#include "preserve_fixture.h"
#include "support/host_name_cases.h"

namespace preserve_test {
namespace {

// Every file below root, as relative paths with '/'.
std::set<std::string> files_under(const fs::path& root) {
    std::set<std::string> out;
    if (!fs::exists(root)) return out;
    for (auto& e : fs::recursive_directory_iterator(root))
        out.insert(fs::relative(e.path(), root).generic_string() + (e.is_directory() ? "/" : ""));
    return out;
}

class TreeWalk : public DrivesTest {
protected:
    void SetUp() override {
        DrivesTest::SetUp();
        tree_depth = 0;
        open_log();
    }
    int copy(const char* source, const char* destination, int n) {
        char s[200], d[200];
        std::snprintf(s, sizeof s, "%s", source);
        std::snprintf(d, sizeof d, "%s", destination);
        tree_depth = 0;
        int result = tree_copy(s, d, n);
        EXPECT_EQ(tree_depth, 0);
        return result;
    }
    int remove(const char* directory, const char* keep, int filter) {
        char p[200], k[20];
        std::snprintf(p, sizeof p, "%s", directory);
        std::snprintf(k, sizeof k, "%s", keep);
        tree_depth = 0;
        int result = tree_remove(p, k, filter);
        EXPECT_EQ(tree_depth, 0);
        return result;
    }
    int size(const char* directory, std::uint32_t* total) {
        char p[200];
        std::snprintf(p, sizeof p, "%s", directory);
        tree_depth = 0;
        int result = tree_size(p, total);
        EXPECT_EQ(tree_depth, 0);
        return result;
    }
    // Free bytes of drive D: as DOS reports them.
    std::uint32_t free_on_d() {
        DosDiskFree info{};
        EXPECT_EQ(dos_getdiskfree(4, &info), 0);
        return info.avail_clusters * info.sectors_per_cluster * info.bytes_per_sector;
    }
};

TEST_F(TreeWalk, CopiesNestedTreeAndCreatesEmptyDirectories) {
    write_file(c_dir / "SRC" / "A.TXT", "alpha");
    write_file(c_dir / "SRC" / "B.TXT", "bravo");
    write_file(c_dir / "SRC" / "SUB" / "C.TXT", "charlie");
    write_file(c_dir / "SRC" / "SUB" / "DEEP" / "D.TXT", "delta");
    write_file(c_dir / "SRC" / "ONLYDIRS" / "X" / "Y.TXT", "yankee");
    fs::create_directories(c_dir / "SRC" / "EMPTY");

    EXPECT_EQ(copy("c:\\src", "d:\\save\\old", 0), 0);
    EXPECT_EQ(files_under(d_dir / "SAVE" / "OLD"), files_under(c_dir / "SRC"));
    EXPECT_EQ(read_file(d_dir / "SAVE" / "OLD" / "SUB" / "DEEP" / "D.TXT"), "delta");
    EXPECT_EQ(dos_getdisk(), 3);  // the destination drive, at its root
    char cwd[80];
    EXPECT_STREQ(dos_getcwd(cwd, sizeof cwd), "D:\\");

    // One COPY per directory holding files; none for ONLYDIRS or EMPTY.
    std::string log = log_text();
    for (const char* dir : {"C:\\SRC D:\\SAVE\\OLD\n", "C:\\SRC\\SUB D:\\SAVE\\OLD\\SUB\n",
                            "C:\\SRC\\SUB\\DEEP D:\\SAVE\\OLD\\SUB\\DEEP\n",
                            "C:\\SRC\\ONLYDIRS\\X D:\\SAVE\\OLD\\ONLYDIRS\\X\n"})
        EXPECT_NE(log.find(std::string("command copy ") + dir), std::string::npos) << dir << log;
    EXPECT_EQ(log.find("command copy C:\\SRC\\ONLYDIRS D:"), std::string::npos) << log;
    EXPECT_EQ(log.find("command copy C:\\SRC\\EMPTY"), std::string::npos) << log;

    // A rerun after an interrupted save takes over what stands: a file torn
    // by the interruption is replaced whole, with its source's date, and
    // directories missing below are made.
    const fs::path torn = d_dir / "SAVE" / "OLD" / "SUB" / "DEEP" / "D.TXT";
    write_file(torn, "del");
    fs::remove_all(d_dir / "SAVE" / "OLD" / "ONLYDIRS" / "X");
    EXPECT_EQ(copy("c:\\src", "d:\\save\\old", 0), 0);
    EXPECT_EQ(files_under(d_dir / "SAVE" / "OLD"), files_under(c_dir / "SRC"));
    EXPECT_EQ(read_file(torn), "delta");
    EXPECT_EQ(fs::last_write_time(torn), fs::last_write_time(c_dir / "SRC" / "SUB" / "DEEP" / "D.TXT"));
    // A file where a directory is to be made fails the copy.
    fs::remove_all(d_dir / "SAVE" / "OLD" / "SUB");
    write_file(d_dir / "SAVE" / "OLD" / "SUB", "in the way");
    EXPECT_NE(copy("c:\\src", "d:\\save\\old", 0), 0);
}

TEST_F(TreeWalk, EmptySourceMakesDestinationWithoutCommand) {
    fs::create_directories(c_dir / "EMPTY");
    EXPECT_EQ(copy("C:\\EMPTY", "D:\\NEW", 0), 0);
    EXPECT_TRUE(fs::is_directory(d_dir / "NEW"));
    EXPECT_EQ(log_text().find("command"), std::string::npos);

    // The root of an empty drive has no "." entry at all: still an empty
    // listing, not a failure.
    TempDir empty_drive;
    std::string error;
    ASSERT_TRUE(host_add_medium('E', empty_drive.path.string(), error)) << error;
    EXPECT_EQ(copy("E:\\", "D:\\FROMROOT", 0), 0);
    EXPECT_TRUE(fs::is_directory(d_dir / "FROMROOT"));
    std::uint32_t total = 7;
    EXPECT_EQ(size("E:", &total), 0);
    EXPECT_EQ(total, 7u);
}

TEST_F(TreeWalk, TraceOfSmallCopyAndRemoval) {
    write_file(c_dir / "S" / "SUB" / "X.TXT", "x");
    EXPECT_EQ(copy("c:\\s", "d:\\o", 0), 0);
    std::string log = log_text();
    const std::string head = " in C:\\S"
                             "dir SUB 16 1\n"
                             " in C:\\S\\SUB"
                             " in C:\\S out D:\\O\n"
                             "dir SUB 16 1\n"
                             " in C:\\S\\SUB out D:\\O\\SUB\n"
                             "command copy C:\\S\\SUB D:\\O\\SUB\n";
    EXPECT_EQ(log.substr(0, head.size()), head) << log;
    // What COPY itself prints lands between the command and its result.
    EXPECT_EQ(log.substr(head.size()), "C:\\S\\SUB\\X.TXT\n        1 file(s) copied\nret=0\n") << log;

    dos_close_stdout();
    fs::remove(l_dir / "LOG.TXT");
    open_log();
    EXPECT_EQ(remove("c:\\s", "", 0), 0);
    EXPECT_EQ(log_text(),
              "dir C:\\S\n"
              "dir \n"
              "iii=0"
              "C:\\S\\SUB\n"
              "dir C:\\S\\SUB\n"
              "dir \n"
              "iii=1"
              "C:\\S\\SUB\\X.TXT\n"
              "remove C:\\S\\SUB\\X.TXT 0\n");
    EXPECT_TRUE(fs::is_directory(c_dir / "S"));  // emptied, not removed
    EXPECT_TRUE(files_under(c_dir / "S").empty());
}

TEST_F(TreeWalk, ExclusionsLeaveOutTopLevelNamesByPrefix) {
    for (const char* name : {"ZARP", "ZARP.EXE", "NALDOC.EXE", "STAND55Z.DBF", "STAND55N.DBF",
                             "KEEP.DAT", "STAND55A.DBF", "ZARPLATA.DBF"})
        write_file(c_dir / "DATA" / name, name);
    write_file(c_dir / "DATA" / "SUB" / "ZARP.EXE", "inside");
    EXPECT_EQ(copy("C:\\DATA", "D:\\SAVE", 4), 0);
    EXPECT_EQ(files_under(d_dir / "SAVE"),
              (std::set<std::string>{"KEEP.DAT", "STAND55A.DBF", "ZARPLATA.DBF", "SUB/",
                                     "SUB/ZARP.EXE"}));
    std::string log = log_text();
    EXPECT_NE(log.find("command copy C:\\DATA\\KEEP.DAT D:\\SAVE\n"), std::string::npos) << log;
    EXPECT_NE(log.find("command copy C:\\DATA\\SUB D:\\SAVE\\SUB\n"), std::string::npos) << log;
}

TEST_F(TreeWalk, RefusesTreeOneByteLargerThanFreeSpace) {
    host_set_free_kb('D', 4);
    std::uint32_t free = free_on_d();
    ASSERT_GT(free, 100u);
    write_file(c_dir / "T" / "A.BIN", std::string(100, 'a'));
    write_file(c_dir / "T" / "SUB" / "B.BIN", std::string(free - 100 + 1, 'b'));
    EXPECT_EQ(copy("C:\\T", "D:\\COPY", 0), 532);
    EXPECT_FALSE(fs::exists(d_dir / "COPY"));
    EXPECT_EQ(log_text().find(" out "), std::string::npos);

    write_file(c_dir / "T" / "SUB" / "B.BIN", std::string(free - 100, 'b'));
    EXPECT_EQ(copy("C:\\T", "D:\\COPY", 0), 0);
    EXPECT_EQ(fs::file_size(d_dir / "COPY" / "SUB" / "B.BIN"), free - 100);
}

TEST_F(TreeWalk, FailedCopyCommandGives527AndError) {
    write_file(c_dir / "S" / "X.TXT", "new");
    write_file(d_dir / "O" / "X.TXT", "old");
    ASSERT_EQ(dos_setfileattr("D:\\O\\X.TXT", FA_RDONLY), 0);
    EXPECT_EQ(copy("C:\\S", "D:\\O", 0), 527);
    std::string log = log_text();
    EXPECT_NE(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(read_file(d_dir / "O" / "X.TXT"), "old");
}

TEST_F(TreeWalk, UnlistableDirectoriesFail) {
    std::uint32_t total = 0;
    EXPECT_EQ(size("C:\\NOPE", &total), 1);
    EXPECT_EQ(copy("C:\\NOPE", "D:\\O", 0), 527);
    EXPECT_EQ(remove("C:\\NOPE", "", 0), 1);
    EXPECT_FALSE(fs::exists(d_dir / "O"));
}

TEST_F(TreeWalk, YearFilterRemovesOnlyOtherNinetiesYears) {
    struct Case {
        const char* keep;
        std::set<std::string> left;
    } cases[] = {
        {"G1999", {"G1999/", "G1999/F.DBF", "G1999X/", "G1999X/F.DBF", "G2000/", "G2000/F.DBF",
                   "PATHS.DBF"}},
        {"g2001", {"G2000/", "G2000/F.DBF", "PATHS.DBF"}},
    };
    for (const Case& c : cases) {
        for (const char* year : {"G1997", "G1998", "G1999", "G1999X", "G2000"})
            write_file(c_dir / "KOVRA" / year / "F.DBF", year);
        write_file(c_dir / "KOVRA" / "G1990.TXT", "a file beginning that way goes too");
        write_file(c_dir / "KOVRA" / "PATHS.DBF", "settings");
        EXPECT_EQ(remove("C:\\KOVRA", c.keep, 1), 0) << c.keep;
        EXPECT_EQ(files_under(c_dir / "KOVRA"), c.left) << c.keep;
        fs::remove_all(c_dir / "KOVRA");
    }
}

TEST_F(TreeWalk, TreesDeeperThanTheTablesAreRefusedWhole) {
    // Entries nine levels below the top directory fit (a file in L8 and the
    // empty directory L9); an entry ten levels below does not.
    fs::path eight = c_dir / "TOP";
    for (int i = 1; i <= 8; ++i) eight /= "L" + std::to_string(i);
    write_file(eight / "F.TXT", "deep");
    fs::create_directories(eight / "L9");
    EXPECT_EQ(copy("C:\\TOP", "D:\\OK", 0), 0);
    fs::path copied = d_dir / "OK";
    for (int i = 1; i <= 8; ++i) copied /= "L" + std::to_string(i);
    EXPECT_EQ(read_file(copied / "F.TXT"), "deep");
    EXPECT_TRUE(fs::is_directory(copied / "L9"));

    fs::create_directories(eight / "L9" / "L10");
    std::uint32_t total = 0;
    EXPECT_EQ(size("C:\\TOP", &total), 1);
    EXPECT_EQ(copy("C:\\TOP", "D:\\TOODEEP", 0), 527);
    EXPECT_FALSE(fs::exists(d_dir / "TOODEEP"));
    EXPECT_EQ(remove("C:\\TOP", "", 0), 1);
}

TEST_F(TreeWalk, PathsTooLongForTheTablesAreRefused) {
    write_file(c_dir / "S" / "F.TXT", "x");
    // An entry path of 150 characters or more has no room in the tables.
    std::string long_destination = "D:\\" + std::string(142, 'D');
    EXPECT_EQ(copy("C:\\S", long_destination.c_str(), 0), 527);
    std::string long_argument = "C:\\" + std::string(180, 'A');
    std::uint32_t total = 0;
    EXPECT_EQ(size(long_argument.c_str(), &total), 1);
    EXPECT_EQ(copy(long_argument.c_str(), "D:\\O", 0), 527);
    EXPECT_EQ(copy("C:\\S", long_argument.c_str(), 0), 527);
    EXPECT_EQ(remove(long_argument.c_str(), "", 0), 1);
    EXPECT_FALSE(fs::exists(d_dir / "O"));
}

TEST_F(TreeWalk, HiddenEntriesCountedButNotCopied) {
    if (!user_xattrs_supported(c_dir.path)) GTEST_SKIP() << "no user extended attributes";
    write_file(c_dir / "S" / "VISIBLE.TXT", "12345");
    write_file(c_dir / "S" / "HIDDEN.TXT", "1234567");
    write_file(c_dir / "S" / "SUB" / "SYSTEM.SYS", "123");
    write_file(c_dir / "S" / "SUB" / "PLAIN.TXT", "1");
    write_file(c_dir / "S" / "HIDEDIR" / "INSIDE.TXT", "12");
    ASSERT_TRUE(set_dos_attributes(c_dir / "S" / "HIDDEN.TXT", FA_HIDDEN | FA_ARCH));
    ASSERT_TRUE(set_dos_attributes(c_dir / "S" / "SUB" / "SYSTEM.SYS", FA_SYSTEM));
    ASSERT_TRUE(set_dos_attributes(c_dir / "S" / "HIDEDIR", FA_DIREC | FA_HIDDEN));

    std::uint32_t total = 0;
    EXPECT_EQ(size("C:\\S", &total), 0);
    EXPECT_EQ(total, 5u + 7u + 3u + 1u);  // the hidden directory counts as a file of size 0

    // The hidden directory only triggers the directory's COPY; COPY leaves
    // hidden and system files out.
    EXPECT_EQ(copy("C:\\S", "D:\\O", 0), 0);
    EXPECT_EQ(files_under(d_dir / "O"), (std::set<std::string>{"VISIBLE.TXT", "SUB/", "SUB/PLAIN.TXT"}));

    // Copied file by file (n = 4), the hidden and system files are left out
    // as COPY leaves them out of a whole directory, not a failure.
    ASSERT_TRUE(set_dos_attributes(c_dir / "S" / "SUB" / "SYSTEM.SYS", FA_ARCH));
    write_file(c_dir / "S" / "BOOT.SYS", "9");
    ASSERT_TRUE(set_dos_attributes(c_dir / "S" / "BOOT.SYS", FA_SYSTEM));
    EXPECT_EQ(copy("C:\\S", "D:\\N", 4), 0);
    EXPECT_EQ(files_under(d_dir / "N"),
              (std::set<std::string>{"VISIBLE.TXT", "SUB/", "SUB/PLAIN.TXT", "SUB/SYSTEM.SYS"}));
    EXPECT_EQ(log_text().find("ERROR"), std::string::npos) << log_text();

    // Removal tries to delete the hidden directory as a file and fails.
    EXPECT_EQ(remove("C:\\S", "", 0), 1);
    EXPECT_TRUE(fs::exists(c_dir / "S" / "HIDEDIR" / "INSIDE.TXT"));
}

TEST_F(TreeWalk, HostNamesDosCannotHoldGoUnderTheirShortNames) {
    // A host name that DOS could never hold would send COPY's output into a
    // new file on a command line; its generated name is a plain DOS name.
    write_file(c_dir / "S" / "a>b", "x");
    write_file(c_dir / "S" / "x>y" / "F.TXT", "f");
    EXPECT_EQ(copy("C:\\S", "D:\\O", 4), 0);
    EXPECT_EQ(copy("C:\\S", "D:\\P", 0), 0);
    for (const char* dir : {"O", "P"})
        EXPECT_EQ(files_under(d_dir / dir), (std::set<std::string>{"A_B~1", "X_Y~1/", "X_Y~1/F.TXT"})) << dir;
    EXPECT_EQ(read_file(d_dir / "O" / "A_B~1"), "x");
    EXPECT_EQ(files_under(c_dir / "S"), (std::set<std::string>{"a>b", "x>y/", "x>y/F.TXT"}));
}

TEST_F(TreeWalk, EveryHostNameIsCopiedMeasuredAndRemovedAsItsOwnFile) {
    // "..\..\DATA" is a file name here: C:\DATA beside the tree is never
    // touched, and no name stands for two files.
    write_file(c_dir / "DATA" / "KEEP.DBF", "keep");
    std::uint32_t bytes = 0;
    std::set<std::string> expected;
    for (const auto& n : kit_test::host_names()) {
        write_file(c_dir / "TREE" / n.host, n.host);
        write_file(c_dir / "TREE" / "SUB" / n.host, n.host);
        bytes += 2 * static_cast<std::uint32_t>(n.host.size());
        expected.insert(cp866::to_utf8(n.dos));
        expected.insert("SUB/" + cp866::to_utf8(n.dos));
    }
    expected.insert("SUB/");

    std::uint32_t total = 0;
    EXPECT_EQ(size("C:\\TREE", &total), 0);
    EXPECT_EQ(total, bytes);
    for (int exclusions : {0, 4}) {
        const char* to = exclusions ? "D:\\BYFILE" : "D:\\WHOLE";
        EXPECT_EQ(copy("C:\\TREE", to, exclusions), 0) << log_text();
        fs::path out = d_dir / (to + 3);
        EXPECT_EQ(files_under(out), expected);
        for (const auto& n : kit_test::host_names())
            EXPECT_EQ(read_file(out / "SUB" / cp866::to_utf8(n.dos)), n.host) << n.host;
    }

    EXPECT_EQ(remove("C:\\TREE", "", 0), 0);
    EXPECT_EQ(files_under(c_dir / "TREE"), std::set<std::string>{});
    EXPECT_EQ(read_file(c_dir / "DATA" / "KEEP.DBF"), "keep");
}

}  // namespace
}  // namespace preserve_test
