// Host names that are not DOS names: each gets a DOS name unique in its
// directory that leads back to exactly its own file, whatever DOS service
// uses it; a DOS name never matches a longer host name.
#include <unistd.h>

#include <set>

#include "fs_test_fixture.h"
#include "host/cp866.h"
#include "support/host_name_cases.h"

namespace {

namespace fs = kit_test::fs;
using kit_test::HostName;
using kit_test::host_names;

struct HostNamesTest : FsTest {
    // Each listed host name becomes a file in C:\T whose contents are the name itself, so what a
    // DOS name reads back, or its size, tells which host file it reached; D:\OUT is made empty as
    // the copy destination.
    void SetUp() override {
        FsTest::SetUp();
        map('C', "c");
        map('D', "d");
        for (const auto& n : host_names()) put("c/T/" + n.host, n.host);
        kit_test::fs::create_directories(tmp / "d/OUT");
    }
    static std::string dos(const HostName& n) { return "C:\\T\\" + n.dos; }
    std::string read_dos(const std::string& path) {
        std::FILE* f = dos_fopen(path.c_str(), "rb");
        // A failed open gives the DOS error number in angle brackets, so the mismatch message
        // shows why the read failed instead of an empty string.
        if (!f) return "<" + std::to_string(dos_errno) + ">";
        std::string out;
        char buf[256];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        std::fclose(f);
        return out;
    }
    std::set<std::string> host_files(const std::string& rel) {
        std::set<std::string> out;
        for (auto& e : fs::directory_iterator(tmp / rel)) out.insert(e.path().filename().string());
        return out;
    }
};

}  // namespace

TEST_F(HostNamesTest, EveryListedNameLeadsBackToItsOwnFile) {
    std::vector<std::string> listed;
    DosFind f{};
    // Only the read-only and archive bits are asked for; the listing is compared with the sorted
    // DOS names, so it must come back in that order with each name once.
    for (int r = dos_findfirst("C:\\T\\*.*", &f, FA_RDONLY | FA_ARCH); r == 0; r = dos_findnext(&f))
        listed.push_back(f.name);
    std::vector<std::string> expected;
    for (const auto& n : host_names()) expected.push_back(n.dos);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, listed);

    for (const auto& n : host_names()) {
        EXPECT_EQ(n.host, read_dos(dos(n))) << n.host;
        // Starts at 99 so that a call which leaves it untouched cannot pass as attribute 0.
        unsigned attrib = 99;
        EXPECT_EQ(0, dos_getfileattr(dos(n).c_str(), &attrib)) << n.host;
        EXPECT_EQ(0u, attrib) << n.host;
        // Read-only set through the DOS name must land on the file under its host name: still
        // present, with owner write cleared.
        ASSERT_EQ(0, dos_setfileattr(dos(n).c_str(), FA_RDONLY)) << n.host;
        EXPECT_EQ(0, access((tmp / "c/T" / n.host).c_str(), F_OK)) << n.host;
        EXPECT_EQ(fs::perms::none, fs::status(tmp / "c/T" / n.host).permissions() & fs::perms::owner_write)
            << n.host;
        // Back to normal, then a find of that one DOS name must return the same name and a size
        // equal to the host name's length, which is the file's contents.
        ASSERT_EQ(0, dos_setfileattr(dos(n).c_str(), FA_NORMAL)) << n.host;
        DosFind one{};
        ASSERT_EQ(0, dos_findfirst(dos(n).c_str(), &one, 0)) << n.host;
        EXPECT_EQ(n.dos, one.name);
        EXPECT_EQ(n.host.size(), one.size) << n.host;
    }
}

TEST_F(HostNamesTest, CopyTakesEveryFileUnderItsDosName) {
    // Copying the directory must write each file into D:\OUT under its DOS name in UTF-8, and
    // host_files then rules out any extra file.
    ASSERT_EQ(0, dos_system("copy C:\\T D:\\OUT >NUL"));
    std::set<std::string> expected;
    for (const auto& n : host_names()) {
        expected.insert(cp866::to_utf8(n.dos));
        EXPECT_EQ(n.host, get("d/OUT/" + cp866::to_utf8(n.dos))) << n.host;
    }
    EXPECT_EQ(expected, host_files("d/OUT"));
}

TEST_F(HostNamesTest, DeletesAndRenamesReachOnlyTheirOwnFile) {
    // Names given once stay with their files while others go: deleting
    // LONGNA~1.TXT leaves LONGNA~2.TXT naming longname2.txt.
    std::set<std::string> left = host_files("c/T");
    // Each deletion must remove exactly its own host file, and every DOS name still present must
    // go on reading its own file, so names handed out earlier never shift to other files.
    for (const auto& n : host_names()) {
        ASSERT_EQ(0, dos_unlink(dos(n).c_str())) << n.host;
        left.erase(n.host);
        EXPECT_EQ(left, host_files("c/T")) << n.host;
        for (const auto& other : host_names()) {
            if (left.count(other.host)) {
                EXPECT_EQ(other.host, read_dos(dos(other))) << other.host;
            }
        }
    }

    // A fresh directory C:\R holds the same files for the renames; MOVED.TMP is deleted each round
    // so the next rename has a free target.
    for (const auto& n : host_names()) put("c/R/" + n.host, n.host);
    for (const auto& n : host_names()) {
        std::string from = "C:\\R\\" + n.dos;
        ASSERT_EQ(0, dos_rename(from.c_str(), "C:\\R\\MOVED.TMP")) << n.host;
        EXPECT_EQ(n.host, get("c/R/MOVED.TMP"));
        EXPECT_FALSE(exists("c/R/" + n.host)) << n.host;
        ASSERT_EQ(0, dos_unlink("C:\\R\\MOVED.TMP"));
    }
}

TEST_F(HostNamesTest, ADosNameNeverMatchesALongerHostName) {
    put("c/U/ledger.dbf.bak", "backup");
    put("c/U/stand55b.dbf~", "editor copy");
    // Writing LEDGER.DBF must make a new host file of that name and leave ledger.dbf.bak alone,
    // even though the longer name begins with it.
    std::FILE* f = dos_fopen("C:\\U\\LEDGER.DBF", "wb");
    ASSERT_NE(nullptr, f);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_EQ("new", get("c/U/LEDGER.DBF"));
    EXPECT_EQ("backup", get("c/U/ledger.dbf.bak"));

    // Deleting STAND55B.DBF finds no file, so stand55b.dbf~ survives; the shorter LEDGER.DB finds
    // nothing either.
    EXPECT_EQ(-1, dos_unlink("C:\\U\\STAND55B.DBF"));
    EXPECT_EQ(DOS_ENOFILE, dos_errno);
    EXPECT_EQ("editor copy", get("c/U/stand55b.dbf~"));
    unsigned attrib = 0;
    EXPECT_EQ(-1, dos_getfileattr("C:\\U\\LEDGER.DB", &attrib));
    // A long name given by a program is cut as DOS cuts it: LEDGER.DBF,
    // never the host's long name.
    EXPECT_EQ("new", read_dos("C:\\U\\ledger.dbf.bak"));
    // The host directory ends with just the new file beside the two untouched ones.
    EXPECT_EQ(std::set<std::string>({"LEDGER.DBF", "ledger.dbf.bak", "stand55b.dbf~"}), host_files("c/U"));
}
