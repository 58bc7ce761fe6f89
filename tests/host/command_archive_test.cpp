// The built-in extractor, run as the installer runs archives: through the
// command interpreter, in the package directory, with the answers in a
// redirected file. Archives come from libarchive (any name, hostile ones
// too), from kitpack and from the standard zip tool.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>

#include "fs_test_fixture.h"
#include "host/cp866.h"
#include "host/fs/fs_internal.h"
#include "support/zip_builder.h"

namespace {

using kit_test::ZipEntry;
using kit_test::ZipOptions;
using kit_test::make_zip;

constexpr std::time_t archive_time = 920628672;  // 1999-03-05 10:11:12 UTC

// Every entry below a host directory: path -> "dir", "link" or the content.
std::map<std::string, std::string> snapshot(const kit_test::fs::path& root) {
    std::map<std::string, std::string> out;
    // Keys are paths relative to root. The symlink check comes first because is_directory follows
    // links, so a link to a directory is recorded as "link".
    for (auto it = kit_test::fs::recursive_directory_iterator(root); it != decltype(it)(); ++it) {
        std::string rel = kit_test::fs::relative(it->path(), root).string();
        if (it->is_symlink()) out[rel] = "link";
        else if (it->is_directory()) out[rel] = "dir";
        else out[rel] = kit_test::read_file(it->path());
    }
    return out;
}

struct ArchiveTest : FsTest {
    // A: and C: map to host subdirectories. OUTSIDE.TXT sits beside the package directory, so a
    // write that escapes C:\KOVRA changes the snapshot of c. Drive number 2 makes C: current
    // before the change to \KOVRA.
    void SetUp() override {
        FsTest::SetUp();
        map('A', "a");
        map('C', "c");
        kit_test::fs::create_directories(tmp / "c/KOVRA");
        put("c/OUTSIDE.TXT", "outside");
        dos_setdisk(2);
        ASSERT_EQ(0, dos_chdir("C:\\KOVRA"));
    }
    // Runs archive bytes as A:\KIT.EXE in C:\KOVRA with the answers (none
    // when answers is null); the output goes to A:\OUT.TXT.
    int run(const std::string& zip, const char* answers = nullptr) {
        // The archive always goes to A:\KIT.EXE, replacing the one from the previous call.
        // ECHO.ECH is written only when answers are given, and output keeps what the run printed.
        put("a/KIT.EXE", zip);
        std::string command = "A:\\KIT.EXE >A:\\OUT.TXT";
        if (answers) {
            put("a/ECHO.ECH", answers);
            command = "A:\\KIT.EXE << A:\\ECHO.ECH >A:\\OUT.TXT";
        }
        int result = dos_system(command.c_str());
        output = get("a/OUT.TXT");
        return result;
    }
    // Appending CRLF makes the match end where a printed line ends, so a shorter prefix of a
    // longer line does not count.
    bool has_line(const std::string& line) const { return output.find(line + "\r\n") != std::string::npos; }
    std::time_t mtime(const std::string& rel) {
        struct stat st {};
        // A path that stat cannot reach leaves st zeroed, and 0 is returned.
        stat((tmp / rel).c_str(), &st);
        return st.st_mtime;
    }
    std::string output;
};

TEST_F(ArchiveTest, UnpacksFilesWithTheirDatesMakingDirectoriesAsNeeded) {
    const std::string big(200000, 'x');
    std::string zip = make_zip({
        {"README.TXT", "read me\r\n"},
        {"forms/", "", ZipEntry::directory},
        {"forms/a.frm", "form"},
        {"DATA\\SUB\\X.DBF", big},               // backslashes, parents never named
        {"ДОК/АКТ.TXT"_cp, "акт"},                // CP866 names
        {"EMPTY.DAT", ""},
    });
    ASSERT_EQ(0, run(zip));
    EXPECT_EQ("read me\r\n", get("c/KOVRA/README.TXT"));
    EXPECT_EQ("form", get("c/KOVRA/FORMS/A.FRM"));
    EXPECT_EQ(big, get("c/KOVRA/DATA/SUB/X.DBF"));
    EXPECT_EQ("акт", get("c/KOVRA/ДОК/АКТ.TXT"));
    EXPECT_TRUE(exists("c/KOVRA/EMPTY.DAT"));
    // Each file takes the archive's entry time, the 200000-byte one included.
    for (const char* file : {"c/KOVRA/README.TXT", "c/KOVRA/DATA/SUB/X.DBF", "c/KOVRA/ДОК/АКТ.TXT"})
        EXPECT_EQ(archive_time, mtime(file)) << file;
    // One line per file, then the count; nothing else is left behind.
    EXPECT_EQ(" Extracting: README.TXT\r\n"
              " Extracting: FORMS\\A.FRM\r\n"
              " Extracting: DATA\\SUB\\X.DBF\r\n"
              " Extracting: " + std::string("ДОК\\АКТ.TXT"_cp) + "\r\n"
              " Extracting: EMPTY.DAT\r\n"
              "        5 file(s) unpacked\r\n",
              output);
    auto after = snapshot(tmp / "c/KOVRA");
    EXPECT_EQ(9u, after.size());  // 5 files and the directories FORMS, DATA, DATA/SUB, ДОК
}

// Only A, B, C and E exist beforehand, so D asks nothing and the three answers go to A, B and C in
// turn, while E finds the input ended. The count of 3 is A, C and D.
TEST_F(ArchiveTest, OverwriteQuestionsAreAnsweredLineByLine) {
    std::string zip = make_zip({{"A.TXT", "new a"}, {"B.TXT", "new b"}, {"C.TXT", "new c"},
                                {"D.TXT", "new d"}, {"E.TXT", "new e"}});
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "E.TXT"}) put(std::string("c/KOVRA/") + name, "old");
    // Y, then n, then " y " (blanks aside it is y), then the input ends.
    ASSERT_EQ(0, run(zip, "Y\r\nn\r\n y \r\n"));
    EXPECT_EQ("new a", get("c/KOVRA/A.TXT"));
    EXPECT_EQ("old", get("c/KOVRA/B.TXT"));
    EXPECT_EQ("new c", get("c/KOVRA/C.TXT"));
    EXPECT_EQ("new d", get("c/KOVRA/D.TXT"));
    EXPECT_EQ("old", get("c/KOVRA/E.TXT"));  // the end of the input answers N
    EXPECT_TRUE(has_line("Overwrite A.TXT (Y/N)?Y"));
    EXPECT_TRUE(has_line("Overwrite B.TXT (Y/N)?n"));
    EXPECT_TRUE(has_line("Overwrite E.TXT (Y/N)?"));
    EXPECT_TRUE(has_line("    Keeping: B.TXT"));
    EXPECT_TRUE(has_line("        3 file(s) unpacked"));
    EXPECT_EQ(archive_time, mtime("c/KOVRA/A.TXT"));

    // Any other answer keeps; so does a run without redirected input, and
    // a Ctrl-Z ends the input as DOS reads it.
    for (const char* answers : {"yes\r\nN\r\nN\r\nN\r\n", "\x1AY\r\nY\r\nY\r\nY\r\n", static_cast<const char*>(nullptr)}) {
        for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"})
            put(std::string("c/KOVRA/") + name, "old");
        ASSERT_EQ(0, run(zip, answers));
        for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"})
            EXPECT_EQ("old", get(std::string("c/KOVRA/") + name)) << name;
    }
}

TEST_F(ArchiveTest, HostileOrDamagedArchivesWriteNothing) {
    std::string good = make_zip({{"GOOD.TXT", "good"}, {"SECOND.TXT", std::string(5000, 's')}},
                                ZipOptions{false, false, ""});
    // Changing one byte of SECOND.TXT's data relies on that data standing in the archive as plain
    // bytes, which the ASSERT checks by finding a run of 's'.
    std::string crc = good;
    auto at = crc.find(std::string(100, 's'));
    ASSERT_NE(std::string::npos, at);
    crc[at + 10] = 't';  // stored data changed: its CRC no longer matches
    // Cutting the last 30 bytes takes away the end of the archive, where ZIP keeps its
    // end-of-central-directory record.
    std::string truncated = good.substr(0, good.size() - 30);
    std::string deflated = make_zip({{"GOOD.TXT", "good"}, {"SECOND.TXT", std::string(5000, 's')}});
    std::string garbled = deflated;
    // Eight 0xFF bytes overwrite the archive 30 bytes past the first place SECOND.TXT's name
    // stands, inside its compressed entry.
    garbled.replace(garbled.find("SECOND.TXT") + 30, 8, "\xff\xff\xff\xff\xff\xff\xff\xff");

    struct Case { const char* what; std::string zip; int status; };
    // with() puts a valid GOOD.TXT first, so every case shows that the entries before a bad one
    // are not written either.
    auto with = [](std::vector<ZipEntry> entries, ZipOptions o = {}) {
        entries.insert(entries.begin(), ZipEntry{"GOOD.TXT", "good"});
        return make_zip(entries, o);
    };
    // Status 2 goes with refused names, and 1 with clashing names and with damaged or unreadable
    // data.
    const Case cases[] = {
        {"absolute", with({{"/ETC.TXT", "x"}}), 2},
        {"absolute with backslash", with({{"\\ROOT.TXT", "x"}}), 2},
        {"drive", with({{"C:X.TXT", "x"}}), 2},
        {"drive inside", with({{"SUB/C:X.TXT", "x"}}), 2},
        {"climbs", with({{"../UP.TXT", "x"}}), 2},
        {"climbs deeper", with({{"SUB\\..\\..\\UP.TXT", "x"}}), 2},
        {"symbolic link", with({{"LINK.TXT", "", ZipEntry::symlink, "/etc/passwd"}}), 2},
        {"long name", with({{"LONGNAME1.TXT", "x"}}), 2},
        {"long extension", with({{"A.TEXT", "x"}}), 2},
        {"long directory", with({{"DIRECTORY/A.TXT", "x"}}), 2},
        {"two dots", with({{"A.B.C", "x"}}), 2},
        {"bad character", with({{"A+B.TXT", "x"}}), 2},
        {"blank", with({{"A B.TXT", "x"}}), 2},
        {"dot", with({{"./A.TXT", "x"}}), 2},
        {"empty component", with({{"SUB//A.TXT", "x"}}), 2},
        {"device", with({{"CON.TXT", "x"}}), 2},
        {"no CP866 form", with({{"€.TXT", "x"}}, ZipOptions{true, true, ""}), 2},
        {"named twice", with({{"good.txt", "again"}}), 1},
        {"file and directory", with({{"SUB", "x"}, {"SUB/A.TXT", "x"}}), 1},
        {"CRC error", crc, 1},
        {"truncated", truncated, 1},
        {"deflated data damaged", garbled, 1},
        {"not an archive at all", std::string("PK\x03\x04", 4) + std::string(100, 'z'), 1},
    };
    // One snapshot of all of C:, OUTSIDE.TXT included, serves every case, since no case may change
    // anything.
    auto before = snapshot(tmp / "c");
    for (const Case& c : cases) {
        EXPECT_EQ(c.status, run(c.zip)) << c.what << "\n" << output;
        EXPECT_TRUE(has_line("Archive not unpacked: nothing was written")) << c.what << "\n" << output;
        EXPECT_EQ(before, snapshot(tmp / "c")) << c.what;
    }
}

// SUB exists as a file, so the run fails with status 3. FIRST.TXT and NEW/A.TXT come before
// SUB/B.TXT in the archive, yet they must not be written either.
TEST_F(ArchiveTest, WhatCannotBeWrittenFailsBeforeAnythingIsWritten) {
    std::string zip = make_zip({{"FIRST.TXT", "first"}, {"NEW/A.TXT", "a"}, {"SUB/B.TXT", "b"}, {"RO.TXT", "ro"}});
    put("c/KOVRA/SUB", "a file where a directory must be");
    auto before = snapshot(tmp / "c");
    EXPECT_EQ(3, run(zip));
    EXPECT_TRUE(has_line("Cannot make directory - SUB: a file has that name")) << output;
    EXPECT_EQ(before, snapshot(tmp / "c"));

    // With SUB gone, the obstacle is RO.TXT, read-only on the host. Answering Y to overwrite it
    // fails the run before FIRST.TXT or NEW is made.
    std::remove((tmp / "c/KOVRA/SUB").c_str());
    put("c/KOVRA/RO.TXT", "read-only");
    chmod((tmp / "c/KOVRA/RO.TXT").c_str(), 0444);
    before = snapshot(tmp / "c");
    EXPECT_EQ(3, run(zip, "Y\r\n"));
    EXPECT_TRUE(has_line("Access denied - RO.TXT")) << output;
    EXPECT_EQ(before, snapshot(tmp / "c"));
    // Kept, a read-only file is no obstacle.
    EXPECT_EQ(0, run(zip, "N\r\n"));
    EXPECT_EQ("read-only", get("c/KOVRA/RO.TXT"));
    EXPECT_EQ("a", get("c/KOVRA/NEW/A.TXT"));
}

TEST_F(ArchiveTest, AWriteProtectedDriveLeavesNoDirectoryOrTemporaryFile) {
    std::string zip = make_zip({{"NEW/A.TXT", "a"}});
    // C: is write-protected here; the unchanged snapshot shows that neither NEW nor any temporary
    // file stays behind.
    host_set_readonly('C');
    auto before = snapshot(tmp / "c");
    EXPECT_EQ(3, run(zip));
    EXPECT_EQ(before, snapshot(tmp / "c"));
}

// With the layer's write-fault hooks: a full disk, a failure at every
// write-like operation in turn, and the process killed at every one.
struct ArchiveFaultTest : ArchiveTest {
    const std::string big = std::string(70000, 'n');  // several writes long
    // The archive needs a new directory, a replacement for an existing B.TXT and a file of several
    // writes, so faults can strike each kind of operation.
    std::string zip = make_zip({{"NEW/A.TXT", "a"}, {"B.TXT", "new b"}, {"C.TXT", big}});

    // The fault variables are removed and the hooks reset, so a fault set in one test does not
    // reach the next.
    void TearDown() override {
        for (const char* name : {"KIT_TEST_DISK_FULL", "KIT_TEST_FAIL_WRITE_OP", "KIT_TEST_KILL_AT_WRITE_OP"})
            unsetenv(name);
        fs_faults_reset();
        ArchiveTest::TearDown();
    }
    static void set_fault(const char* name, const std::string& value) {
        setenv(name, value.c_str(), 1);
        fs_faults_reset();
    }
    // Resets the package directory to B.TXT alone with its old bytes, then reinstalls the archive
    // and the single Y that answers B.TXT's overwrite question.
    void restore() {
        kit_test::fs::remove_all(tmp / "c/KOVRA");
        put("c/KOVRA/B.TXT", "old b");
        put("a/KIT.EXE", zip);
        put("a/ECHO.ECH", "Y\r\n");
    }
    // Every name holds its old file or the new one, whole; returns the
    // temporary files found (and removes them).
    int expect_whole_files(int n) {
        int temporaries = 0;
        for (const auto& [path, content] : snapshot(tmp / "c/KOVRA")) {
            // Names holding ~UN count as a write's temporary files and are deleted; any other name
            // must be one of the expected entries.
            if (path.find("~UN") != std::string::npos) {
                ++temporaries;
                std::remove((tmp / "c/KOVRA" / path).c_str());
            } else if (path == "B.TXT") {
                EXPECT_TRUE(content == "old b" || content == "new b") << n;
            } else if (path == "C.TXT") {
                EXPECT_EQ(big, content) << n;
            } else if (path == "NEW/A.TXT") {
                EXPECT_EQ("a", content) << n;
            } else {
                EXPECT_TRUE(path == "NEW" && content == "dir") << path << " after operation " << n;
            }
        }
        return temporaries;
    }
};

TEST_F(ArchiveFaultTest, AFullDiskLeavesThePackageDirectoryAsItWas) {
    restore();
    auto before = snapshot(tmp / "c");
    // The 20000-byte limit is below C.TXT's 70000 bytes, yet the snapshot must match whole: no new
    // file, no NEW directory, and B.TXT still old.
    set_fault("KIT_TEST_DISK_FULL", "C:20000");
    EXPECT_EQ(3, run(zip, "Y\r\n"));
    EXPECT_TRUE(has_line("Insufficient disk space - C.TXT")) << output;
    EXPECT_EQ(before, snapshot(tmp / "c"));
}

TEST_F(ArchiveFaultTest, FailsCleanlyAtEveryWriteLikeOperation) {
    int failures = 0;
    // n selects the operation to fail. A run that returns 0 has passed the last operation, so
    // B.TXT must hold its new bytes, and the loop stops.
    for (int n = 1; n < 100; ++n) {
        restore();
        auto before = snapshot(tmp / "c/KOVRA");
        set_fault("KIT_TEST_FAIL_WRITE_OP", std::to_string(n));
        // Here the answers come through a plain < redirect, and the output is thrown away through
        // NUL.
        int result = dos_system("A:\\KIT.EXE <A:\\ECHO.ECH >NUL");
        EXPECT_EQ(0, expect_whole_files(n)) << "operation " << n;
        if (result == 0) {
            EXPECT_EQ("new b", get("c/KOVRA/B.TXT"));
            break;
        }
        ++failures;
        // Until the renames begin, a failure leaves nothing at all.
        if (get("c/KOVRA/B.TXT") == "old b" && !exists("c/KOVRA/C.TXT") && !exists("c/KOVRA/NEW/A.TXT")) {
            EXPECT_EQ(before, snapshot(tmp / "c/KOVRA")) << "operation " << n;
        }
    }
    // Directory, creates, writes, dates, closes and renames.
    EXPECT_GE(failures, 12);
}

TEST_F(ArchiveFaultTest, KilledAtEveryWriteLikeOperationLeavesWholeFiles) {
    int kills = 0;
    for (int n = 1; n < 100; ++n) {
        restore();
        // Each round runs in a forked child so the kill hook can end it with SIGKILL at operation
        // n. A child that exits normally got to the end, with its result mapped to 0 or 1.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            set_fault("KIT_TEST_KILL_AT_WRITE_OP", std::to_string(n));
            _exit(dos_system("A:\\KIT.EXE <A:\\ECHO.ECH >NUL") == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        expect_whole_files(n);  // temporary files may stay behind a kill
        if (!WIFSIGNALED(status)) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(0, WEXITSTATUS(status));
            EXPECT_EQ("new b", get("c/KOVRA/B.TXT"));
            break;
        }
        EXPECT_EQ(SIGKILL, WTERMSIG(status));
        ++kills;
    }
    EXPECT_GE(kills, 12);
}

TEST_F(ArchiveTest, AProgramInFrontOfTheZipIsSkipped) {
    // The block of "MZ" and 3000 filler bytes goes in front of the ZIP data in both layouts.
    std::string stub = "MZ" + std::string(3000, '\x90');
    // Offsets counted from the ZIP's own start (a plain concatenation)...
    ASSERT_EQ(0, run(make_zip({{"ONE.TXT", "one"}}, ZipOptions{false, true, stub})));
    EXPECT_EQ("one", get("c/KOVRA/ONE.TXT"));
    // ...and from the start of the file, as kitpack --stub writes it.
    put("work/STUB.COM", stub);
    put("work/in/TWO.TXT", "two");
    // kitpack runs in tmp/work with the block and one file, and the KIT.EXE it writes is then
    // extracted.
    auto made = kit_test::run_program(KIT_KITPACK_BINARY,
                                      {"archive", "KIT.EXE", "--stub", "STUB.COM", "in/TWO.TXT"},
                                      tmp / "work", tmp / "work/run");
    ASSERT_EQ(0, made.status) << made.err;
    ASSERT_EQ(0, run(get("work/KIT.EXE")));
    EXPECT_EQ("two", get("c/KOVRA/TWO.TXT"));
}

TEST_F(ArchiveTest, ArchivesOfTheStandardZipToolUnpack) {
    put("work/forms/a.frm", "form");
    put("work/readme.txt", "readme");
    // Needs the zip program on the host's PATH; the lowercase names in its archive come out in
    // upper case.
    std::string command = "cd " + (tmp / "work").string() + " && zip -qr std.zip readme.txt forms";
    ASSERT_EQ(0, std::system(command.c_str()));
    ASSERT_EQ(0, run(get("work/std.zip")));
    EXPECT_EQ("form", get("c/KOVRA/FORMS/A.FRM"));
    EXPECT_EQ("readme", get("c/KOVRA/README.TXT"));
}

TEST_F(ArchiveTest, NamesMarkedUtf8AreReadAsUtf8) {
    // A name marked as UTF-8 is converted to CP866 and upper-cased, both on disk and in the
    // listing.
    ASSERT_EQ(0, run(make_zip({{"Док/Акт.txt", "акт"}}, ZipOptions{true, true, ""})));
    EXPECT_EQ("акт", get("c/KOVRA/ДОК/АКТ.TXT"));
    EXPECT_TRUE(has_line(" Extracting: " + std::string("ДОК\\АКТ.TXT"_cp)));
}

TEST_F(ArchiveTest, HostProgramsRunOnlyWhenAllowed) {
    // The script is executable on the host, yet without permission dos_system refuses it with
    // DOS_EACCES and the output names --allow-host-programs. Once allowed, it runs in the current
    // directory, C:\KOVRA.
    put("a/MAKE.EXE", "#!/bin/sh\necho made > MADE.TXT\n");
    chmod((tmp / "a/MAKE.EXE").c_str(), 0755);
    EXPECT_NE(0, dos_system("A:\\MAKE.EXE >A:\\OUT.TXT"));
    EXPECT_EQ(DOS_EACCES, dos_errno);
    EXPECT_FALSE(exists("c/KOVRA/MADE.TXT"));
    EXPECT_NE(std::string::npos, get("a/OUT.TXT").find("--allow-host-programs"));
    host_allow_host_programs(true);
    EXPECT_EQ(0, dos_system("A:\\MAKE.EXE"));
    EXPECT_TRUE(exists("c/KOVRA/MADE.TXT"));
}

}  // namespace
