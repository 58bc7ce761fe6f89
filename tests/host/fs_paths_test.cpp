// DOS paths on the host: drives, current directories, "..", case, links,
// and links swapped in while the layer works.
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "fs_test_fixture.h"
#include "host/cp866.h"
#include "host/fs/fs_internal.h"

namespace fs = kit_test::fs;

namespace {

// Confinement holds both ways a directory is reached: one openat2 beneath
// the drive's root, or the walk of one O_NOFOLLOW openat per component
// that kernels without openat2 get.
struct ConfinementTest : FsTest, ::testing::WithParamInterface<bool> {
    // The parameter selects openat2 lookups or the per-component walk; TearDown turns openat2 back
    // on after the base teardown.
    void SetUp() override {
        FsTest::SetUp();
        fs_allow_openat2(GetParam());
    }
    void TearDown() override {
        FsTest::TearDown();
        fs_allow_openat2(true);
    }
};

}  // namespace

TEST_P(ConfinementTest, PathsClimbNoHigherThanTheDriveRoot) {
    map('C', "c");
    put("c/KOVRA/DATA/F.TXT", "x");
    // C:'s current directory is KOVRA\DATA and C: is current, so relative paths and "C:F.TXT"
    // start there.
    ASSERT_EQ(0, dos_chdir("C:\\KOVRA\\DATA"));
    dos_setdisk(2);
    // Each ".." that would pass the root stays at it: four from KOVRA\DATA still end at the root,
    // and KOVRA\DATA\f.txt then matches F.TXT in any case; forward slashes, "." and doubled
    // separators resolve as well.
    struct Case { const char* path; const char* host; } cases[] = {
        {"..\\..\\..\\..\\KOVRA\\DATA\\f.txt", "c/KOVRA/DATA/F.TXT"},
        {"C:\\..\\..\\KOVRA\\.\\DATA\\\\F.TXT", "c/KOVRA/DATA/F.TXT"},
        {"C:/kovra/data/f.txt", "c/KOVRA/DATA/F.TXT"},
        {"..\\..\\..", "c"},
        {"\\..\\", "c"},
        {"C:F.TXT", "c/KOVRA/DATA/F.TXT"},
    };
    // Compared against the canonical temp path, the form host_resolve's results are expected in
    // even where tmp is reached through a link.
    std::string root = fs::canonical(tmp.path).string();
    for (const auto& c : cases) {
        std::string host;
        ASSERT_EQ(0, host_resolve(c.path, host, false)) << c.path;
        EXPECT_EQ(root + "/" + c.host, host) << c.path;
    }
    // A new name beyond the root lands inside it, upper case.
    std::string host;
    // The third argument true resolves a name that need not exist yet.
    ASSERT_EQ(0, host_resolve("C:\\..\\..\\escape.txt", host, true));
    EXPECT_EQ(root + "/c/ESCAPE.TXT", host);
}

TEST_P(ConfinementTest, SymbolicLinksAreAbsent) {
    map('C', "c");
    put("outside/SECRET.TXT", "secret");
    put("c/KOVRA/F.TXT", "inside");
    // Four links: a directory out of the drive, a file out of it, a directory inside it, and one
    // climbing two levels from KOVRA.
    fs::create_directory_symlink(tmp / "outside", tmp / "c/OUT");
    fs::create_symlink(tmp / "outside/SECRET.TXT", tmp / "c/SECRET.TXT");
    fs::create_directory_symlink(tmp / "c/KOVRA", tmp / "c/IN");
    fs::create_directory_symlink("../..", tmp / "c/KOVRA/UP");

    // A link standing for a directory fails as no path, and one standing for a file fails as no
    // file.
    EXPECT_EQ(nullptr, dos_fopen("C:\\OUT\\SECRET.TXT", "r"));
    EXPECT_EQ(DOS_ENOPATH, dos_errno);
    EXPECT_EQ(nullptr, dos_fopen("C:\\SECRET.TXT", "r"));
    EXPECT_EQ(DOS_ENOFILE, dos_errno);
    EXPECT_EQ(-1, dos_chdir("C:\\KOVRA\\UP"));
    // Creating a file under the link's name must not write through it.
    EXPECT_EQ(nullptr, dos_fopen("C:\\secret.txt", "w"));
    EXPECT_EQ(DOS_EACCES, dos_errno);
    // A link is never followed, even one that stays inside the drive.
    EXPECT_EQ(nullptr, dos_fopen("C:\\IN\\F.TXT", "r"));
    EXPECT_EQ(DOS_ENOPATH, dos_errno);

    DosFind found;
    std::vector<std::string> names;
    // Mask 0x3F asks for every attribute bit, yet only KOVRA is listed: the three links at the
    // root are left out.
    for (int r = dos_findfirst("C:\\*.*", &found, 0x3F); r == 0; r = dos_findnext(&found))
        names.push_back(found.name);
    EXPECT_EQ((std::vector<std::string>{"KOVRA"}), names);
    // The outside file keeps its contents after the refused create.
    EXPECT_EQ("secret", get("outside/SECRET.TXT"));
}

TEST_F(FsTest, NamesMatchInAnyCaseAndAreCreatedUpperCase83) {
    map('C', "c");
    put("c/Paths.dbf", "table");
    // Three case variants of one name all open the same host file, Paths.dbf.
    for (const char* name : {"C:\\PATHS.DBF", "c:\\paths.dbf", "C:\\pAtHs.DbF"}) {
        std::FILE* f = dos_fopen(name, "rb");
        ASSERT_NE(nullptr, f) << name;
        std::fclose(f);
    }
    // Rewriting an existing file keeps its host name.
    std::FILE* f = dos_fopen("C:\\PATHS.DBF", "wb");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    // Truncating through the upper-case name must not make a second host file, PATHS.DBF.
    EXPECT_TRUE(exists("c/Paths.dbf"));
    EXPECT_FALSE(exists("c/PATHS.DBF"));

    ASSERT_EQ(0, dos_mkdir("C:\\zarp.99"));
    // A new directory gets the upper-case form of the name given.
    EXPECT_TRUE(fs::is_directory(tmp / "c/ZARP.99"));
    f = dos_fopen("C:\\zarp.99\\longfilename.text", "w");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    // longfilename.text is cut to 8.3 and upper-cased: LONGFILE.TEX.
    EXPECT_TRUE(exists("c/ZARP.99/LONGFILE.TEX"));
    EXPECT_EQ(0, dos_filesize("C:\\ZARP.99\\LONGFILENAME.TEXT"));  // DOS cuts the name it is given

    // CP866 names are UTF-8 on the host.
    std::string name = std::string("C:\\") + "отчет.txt"_cp;
    f = dos_fopen(name.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    EXPECT_TRUE(exists("c/ОТЧЕТ.TXT"));
    DosFind found;
    ASSERT_EQ(0, dos_findfirst("C:\\*.TXT", &found, 0));
    EXPECT_STREQ("ОТЧЕТ.TXT"_cp, found.name);

    // Wildcards and invalid characters are not names.
    EXPECT_EQ(nullptr, dos_fopen("C:\\A*B.TXT", "w"));
    EXPECT_EQ(nullptr, dos_fopen("C:\\A|B.TXT", "w"));
}

TEST_F(FsTest, DrivesAndCurrentDirectories) {
    map('A', "a");
    map('C', "c");
    std::string error;
    // An empty path adds D: with no medium; a missing host path is refused for E:.
    ASSERT_TRUE(host_add_medium('D', "", error));  // a drive without a medium
    EXPECT_FALSE(host_add_medium('E', (tmp / "missing").string(), error));
    fs::create_directories(tmp / "c/KOVRA/DATA");

    // In getdisk, setdisk and drive_exists A: is 0, while getcurdir and getdiskfree take 1 for A:
    // and 0 for the current drive, as the calls below show.
    EXPECT_EQ(0, dos_getdisk());
    // Selecting Q:, which is not mapped, returns 26 and leaves A: current.
    EXPECT_EQ(26, dos_setdisk(16));  // Q: does not exist
    EXPECT_EQ(0, dos_getdisk());
    EXPECT_FALSE(dos_drive_exists(16));

    // A path with a drive changes that drive's directory, not the current drive.
    ASSERT_EQ(0, dos_chdir("c:\\kovra\\data"));
    EXPECT_EQ(0, dos_getdisk());
    char dir[80];
    // Drive 3 is C:, now at KOVRA\DATA; drive 0 is the current drive A:, still at its root, which
    // gives "".
    ASSERT_EQ(0, dos_getcurdir(3, dir, sizeof dir));
    EXPECT_STREQ("KOVRA\\DATA", dir);
    ASSERT_EQ(0, dos_getcurdir(0, dir, sizeof dir));
    EXPECT_STREQ("", dir);
    dos_setdisk(2);
    ASSERT_NE(nullptr, dos_getcwd(dir, sizeof dir));
    EXPECT_STREQ("C:\\KOVRA\\DATA", dir);
    char tiny[5];
    // "C:\KOVRA\DATA" needs 14 bytes with its terminator, so a 5-byte buffer yields null.
    EXPECT_EQ(nullptr, dos_getcwd(tiny, sizeof tiny));
    // ".." applies to the current drive, C:.
    ASSERT_EQ(0, dos_chdir(".."));
    ASSERT_NE(nullptr, dos_getcwd(dir, sizeof dir));
    EXPECT_STREQ("C:\\KOVRA", dir);
    EXPECT_EQ(-1, dos_chdir("NOWHERE"));
    EXPECT_EQ(DOS_ENOPATH, dos_errno);

    // The drive without a medium exists, becomes current, and fails every access.
    EXPECT_TRUE(dos_drive_exists(3));
    EXPECT_FALSE(dos_drive_ready(3));
    dos_setdisk(3);
    EXPECT_EQ(3, dos_getdisk());
    // D: without a medium reports an invalid drive, even for its root.
    EXPECT_EQ(-1, dos_chdir("\\"));
    EXPECT_EQ(DOS_EINVDRV, dos_errno);
    EXPECT_EQ(nullptr, dos_fopen("D:\\X", "w"));
    EXPECT_EQ(DOS_EINVDRV, dos_errno);
    DosDiskFree info;
    // getdiskfree counts from 1, so 4 is D:.
    EXPECT_EQ(-1, dos_getdiskfree(4, &info));

    EXPECT_EQ("C:\\KOVRA\\DATA", host_dos_path_of((tmp / "c/KOVRA/DATA").string()));
    EXPECT_EQ("A:\\", host_dos_path_of((tmp / "a").string()));
    // The temp root lies above every mapped directory, so it has no DOS path.
    EXPECT_EQ("", host_dos_path_of(tmp.path.string()));
}

TEST_F(FsTest, DirectoryAndFileErrors) {
    map('C', "c");
    map('D', "d");
    put("c/KOVRA/F.TXT", "x");
    // Each call is wrapped to return long, with an open mapped to 0 or -1, so one loop checks
    // result and error for all of them.
    struct Case { const char* what; std::function<long()> call; int expected; } cases[] = {
        {"mkdir existing", [] { return dos_mkdir("C:\\KOVRA"); }, DOS_EACCES},
        {"mkdir under missing", [] { return dos_mkdir("C:\\NO\\NEW"); }, DOS_ENOPATH},
        {"rmdir not empty", [] { return dos_rmdir("C:\\KOVRA"); }, DOS_EACCES},
        {"rmdir missing", [] { return dos_rmdir("C:\\NONE"); }, DOS_ENOPATH},
        {"unlink missing", [] { return dos_unlink("C:\\KOVRA\\G.TXT"); }, DOS_ENOFILE},
        {"unlink directory", [] { return dos_unlink("C:\\KOVRA"); }, DOS_EACCES},
        {"rename across drives", [] { return dos_rename("C:\\KOVRA\\F.TXT", "D:\\F.TXT"); }, DOS_ENOTSAM},
        {"rename onto existing", [] { return dos_rename("C:\\KOVRA", "C:\\KOVRA\\F.TXT"); }, DOS_EACCES},
        {"filesize missing", [] { return dos_filesize("C:\\NONE"); }, DOS_ENOFILE},
        {"open under missing", [] { return dos_fopen("C:\\NO\\F.TXT", "w") ? 0L : -1L; }, DOS_ENOPATH},
        {"open directory", [] { return dos_fopen("C:\\KOVRA", "r") ? 0L : -1L; }, DOS_EACCES},
        {"unmapped drive", [] { return dos_fopen("Q:\\F.TXT", "r") ? 0L : -1L; }, DOS_EINVDRV},
    };
    for (const auto& c : cases) {
        // Cleared first so each expected error can only come from its own call.
        dos_errno = 0;
        EXPECT_EQ(-1, c.call()) << c.what;
        EXPECT_EQ(c.expected, dos_errno) << c.what;
    }

    // Moving F.TXT out leaves KOVRA empty, so the rmdir below fails only because KOVRA is C:'s
    // current directory, and succeeds once that moves to the root.
    ASSERT_EQ(0, dos_rename("C:\\KOVRA\\F.TXT", "C:\\moved.txt"));
    EXPECT_TRUE(exists("c/MOVED.TXT"));
    ASSERT_EQ(0, dos_chdir("C:\\KOVRA"));
    EXPECT_EQ(-1, dos_rmdir("C:\\KOVRA"));
    EXPECT_EQ(DOS_ECURDIR, dos_errno);
    ASSERT_EQ(0, dos_chdir("C:\\"));
    EXPECT_EQ(0, dos_rmdir("C:\\KOVRA"));
    EXPECT_EQ(0, dos_unlink("C:\\MOVED.TXT"));
}

TEST_P(ConfinementTest, AnEntrySwappedForALinkAfterItsLookupIsNeverFollowed) {
    map('C', "c");
    put("c/D/F.TXT", "inside");
    put("c/E/KEEP.TXT", "k");
    put("outside/F.TXT", "outside");
    ResolvedPath file, in_dir;
    // Both lookups happen before the swaps; true lets G.TXT, which does not exist yet, resolve.
    ASSERT_EQ(0, fs_resolve("C:\\D\\F.TXT", false, file));
    ASSERT_EQ(0, fs_resolve("C:\\E\\G.TXT", true, in_dir));

    // The file becomes a link out of the drive between lookup and open.
    fs::remove(tmp / "c/D/F.TXT");
    fs::create_symlink(tmp / "outside/F.TXT", tmp / "c/D/F.TXT");
    // Opening the resolved file for writing or update fails once its entry is a link, and the
    // outside file keeps its contents.
    EXPECT_EQ(nullptr, fs_open_resolved(file, "wb"));
    EXPECT_EQ(nullptr, fs_open_resolved(file, "r+b"));
    EXPECT_EQ("outside", get("outside/F.TXT"));

    // Its directory is moved away and a link put in its place: the create
    // still lands in the directory that was looked up.
    fs::rename(tmp / "c/E", tmp / "c/E.OLD");
    fs::create_directory_symlink(tmp / "outside", tmp / "c/E");
    // E is renamed and a link is put in its place; the create must land in the renamed directory
    // E.OLD, not through the link.
    std::FILE* f = fs_open_resolved(in_dir, "wb");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    EXPECT_TRUE(exists("c/E.OLD/G.TXT"));
    EXPECT_FALSE(exists("outside/G.TXT"));
}

TEST_P(ConfinementTest, NoRaceLeadsOutOfTheDrive) {
    // Another program keeps swapping a file and a directory for links out
    // of the drive while every kind of change runs on them.
    map('C', "c");
    put("c/D/F.TXT", "f");
    put("c/D/SUB/G.TXT", "g");
    put("outside/F.TXT", "secret");
    put("outside/G.TXT", "secret");
    kit_test::fs::create_directories(tmp / "c/E");
    int copied_from_outside = 0;
    // Names, contents and permission bits of every outside file, so any write, attribute change or
    // new entry made through a link shows as a difference.
    auto outside_state = [&] {
        std::string state;
        for (auto& e : fs::directory_iterator(tmp / "outside")) {
            state += e.path().filename().string() + "=" + kit_test::read_file(e.path());
            state += std::to_string(static_cast<int>(fs::status(e.path()).permissions())) + ";";
        }
        return state;
    };
    const std::string before = outside_state();
    std::atomic<bool> stop{false};
    // The error-code overloads keep the loop going when an entry is missing or taken mid-cycle;
    // each pass swaps F.TXT and SUB for links out of the drive and back.
    std::thread swapper([&] {
        std::error_code ec;
        const fs::path d = tmp / "c/D";
        while (!stop) {
            fs::rename(d / "F.TXT", d / "F.REAL", ec);
            fs::create_symlink(tmp / "outside/F.TXT", d / "F.TXT", ec);
            fs::rename(d / "SUB", d / "SUB.REAL", ec);
            fs::create_directory_symlink(tmp / "outside", d / "SUB", ec);
            fs::remove(d / "F.TXT", ec);
            fs::rename(d / "F.REAL", d / "F.TXT", ec);
            fs::remove(d / "SUB", ec);
            fs::rename(d / "SUB.REAL", d / "SUB", ec);
        }
    });
    // 1500 rounds give the swapper many chances to land between a lookup and its use.
    for (int i = 0; i < 1500; ++i) {
        for (const char* path : {"C:\\D\\F.TXT", "C:\\D\\SUB\\G.TXT"}) {
            for (const char* mode : {"wb", "ab", "r+b"}) {
                if (std::FILE* f = dos_fopen(path, mode)) {
                    std::fputs("written", f);
                    std::fclose(f);
                }
            }
            // Read-only, hidden, then normal, so each round leaves the file writable for the next
            // opens.
            dos_setfileattr(path, FA_RDONLY);
            dos_setfileattr(path, FA_HIDDEN);
            dos_setfileattr(path, FA_NORMAL);
        }
        // While SUB is a link, these names would be outside/G.TXT, outside/F.TXT and outside/NEW,
        // and outside_state must show no change to any of them.
        dos_rename("C:\\D\\SUB\\G.TXT", "C:\\D\\SUB\\H.TXT");
        dos_rename("C:\\D\\SUB\\H.TXT", "C:\\D\\SUB\\G.TXT");
        dos_unlink("C:\\D\\SUB\\F.TXT");
        dos_mkdir("C:\\D\\SUB\\NEW");
        dos_rmdir("C:\\D\\SUB\\NEW");
        dos_system("copy C:\\D\\F.TXT C:\\D\\SUB >NUL");
        // Alternates between copying the whole directory and a wildcard copy, and either can meet
        // F.TXT while it is a link.
        dos_system(i % 2 ? "copy C:\\D C:\\E >NUL" : "copy C:\\D\\*.TXT C:\\E >NUL");
        // E\F.TXT reading "secret" would mean a copy read through the link.
        if (exists("c/E/F.TXT") && get("c/E/F.TXT") == "secret") ++copied_from_outside;
        if (std::FILE* f = dos_fopen_atomic("C:\\D\\SUB\\G.TXT", "wb", true)) {
            std::fputs("whole", f);
            std::fclose(f);
        }
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(before, outside_state());
    // Nor did anything from outside come in.
    EXPECT_EQ(0, copied_from_outside);
    for (auto& e : fs::recursive_directory_iterator(tmp / "c")) {
        // Symlinks are skipped because the swapper's links point to outside files that read
        // "secret", and is_regular_file alone follows them.
        if (e.is_regular_file() && !e.is_symlink()) {
            EXPECT_NE("secret", kit_test::read_file(e.path())) << e.path();
        }
    }
}

// Test names end in Openat2 or Walk, by the parameter.
INSTANTIATE_TEST_SUITE_P(Lookups, ConfinementTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Openat2" : "Walk"; });
