// Writes that are all or nothing, proved with the test-only fault hooks: a
// full disk, a failure at every write-like operation in turn, and the
// process killed at every one of them; with unnamed temporary files and
// with the named ones of file systems that lack them.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "fs_test_fixture.h"
#include "host/fs/fs_internal.h"

namespace {

namespace fs = kit_test::fs;

struct WriteFaultTest : FsTest, ::testing::WithParamInterface<bool> {
    std::string old_ledger = "old ledger, every byte of it";
    std::string new_ledger = std::string(70000, 'n');  // several writes long

    // What "copy A:\KIT C:\DST" copies, in its order: a new name, a file
    // it replaces, a new name. old is what the destination holds before
    // ("" for none).
    struct Copied {
        std::string name, source, old;
    };
    std::vector<Copied> copied;

    void SetUp() override {
        FsTest::SetUp();
        fs_allow_unnamed_temporaries(GetParam());
        map('A', "a");
        map('C', "c");
        copied = {{"ARCHIVE.DBF", std::string(50000, 'a'), ""},
                  {"LEDGER.DBF", new_ledger, old_ledger},
                  {"NOTES.TXT", "notes", ""}};
        for (const Copied& c : copied) put("a/KIT/" + c.name, c.source);
        put("c/DST/LEDGER.DBF", old_ledger);
    }
    void TearDown() override {
        for (const char* name : {"KIT_TEST_DISK_FULL", "KIT_TEST_FAIL_WRITE_OP", "KIT_TEST_KILL_AT_WRITE_OP",
                                 "KIT_TEST_WRITE_OP_LOG"})
            unsetenv(name);
        fs_faults_reset();
        fs_allow_unnamed_temporaries(true);
        FsTest::TearDown();
    }
    static void set_fault(const char* name, const std::string& value) {
        setenv(name, value.c_str(), 1);
        fs_faults_reset();
    }
    std::set<std::string> names_in(const std::string& rel) {
        std::set<std::string> out;
        for (auto& e : fs::directory_iterator(tmp / rel)) out.insert(e.path().filename().string());
        return out;
    }
    void restore_destination() {
        for (const Copied& c : copied) {
            if (c.old.empty()) fs::remove(tmp / "c/DST" / c.name);
            else put("c/DST/" + c.name, c.old);
        }
    }
    // What the destination holds under c's name: its old bytes, "" when
    // there is no such file.
    std::string held(const Copied& c) {
        return exists("c/DST/" + c.name) ? get("c/DST/" + c.name) : std::string();
    }
    // What a COPY that failed may leave: each file new or as it was, whole,
    // and no other file.
    void expect_new_or_as_before(const std::string& when) {
        std::set<std::string> names;
        for (const Copied& c : copied) {
            std::string now = held(c);
            EXPECT_TRUE(now == c.source || now == c.old) << when << ": " << c.name << " holds " << now.size()
                                                         << " bytes";
            if (!now.empty()) names.insert(c.name);
        }
        EXPECT_EQ(names, names_in("c/DST")) << when;
    }
};

}  // namespace

TEST_P(WriteFaultTest, AFullDiskLeavesTheOldFileAndNothingElse) {
    set_fault("KIT_TEST_DISK_FULL", "C:4096");
    ASSERT_EQ(0, dos_mkdir("C:\\NEW"));
    int result = dos_system("copy A:\\KIT\\LEDGER.DBF C:\\DST >NUL");
    EXPECT_NE(0, result);
    EXPECT_EQ(DOS_EDISKFULL, dos_errno);
    EXPECT_EQ(old_ledger, get("c/DST/LEDGER.DBF"));
    EXPECT_EQ(std::set<std::string>{"LEDGER.DBF"}, names_in("c/DST"));
    EXPECT_NE(0, dos_system("copy A:\\KIT\\LEDGER.DBF C:\\NEW >NUL"));
    EXPECT_EQ(std::set<std::string>{}, names_in("c/NEW"));

    // A directory's copy writes new names in place: the disk fills within
    // the first file, which is taken away again, and nothing more fits.
    set_fault("KIT_TEST_DISK_FULL", "C:4096");
    EXPECT_NE(0, dos_system("copy A:\\KIT C:\\NEW >NUL"));
    EXPECT_EQ(DOS_EDISKFULL, dos_errno);
    EXPECT_EQ(std::set<std::string>{}, names_in("c/NEW"));
    // Room for the first file and part of the second: the first stays whole.
    set_fault("KIT_TEST_DISK_FULL", "C:60000");
    EXPECT_NE(0, dos_system("copy A:\\KIT C:\\NEW >NUL"));
    EXPECT_EQ(std::set<std::string>{"ARCHIVE.DBF"}, names_in("c/NEW"));
    EXPECT_EQ(copied[0].source, get("c/NEW/ARCHIVE.DBF"));

    // A drive without the limit is not concerned.
    map('D', "d");
    EXPECT_EQ(0, dos_system("copy A:\\KIT\\LEDGER.DBF D:\\ >NUL"));
    EXPECT_EQ(new_ledger, get("d/LEDGER.DBF"));
}

TEST_P(WriteFaultTest, CopyFailsCleanlyAtEveryWriteLikeOperation) {
    // A failure anywhere, in a file that replaces another or in a new one:
    // the failed file is as it was (a new one is gone), the others whole.
    int failures = 0;
    for (int n = 1; n < 200; ++n) {
        restore_destination();
        set_fault("KIT_TEST_FAIL_WRITE_OP", std::to_string(n));
        int result = dos_system("copy A:\\KIT C:\\DST >NUL");
        expect_new_or_as_before("operation " + std::to_string(n));
        if (result == 0) break;
        EXPECT_EQ(DOS_EDISKFULL, dos_errno) << "operation " << n;
        ++failures;
    }
    // Create, writes, date, close (and rename) of three files.
    EXPECT_GE(failures, 12);
    for (const Copied& c : copied) EXPECT_EQ(c.source, held(c)) << c.name;
}

TEST_P(WriteFaultTest, CopyKilledAtEveryWriteLikeOperationLeavesWholeFiles) {
    int kills = 0;
    for (int n = 1; n < 200; ++n) {
        restore_destination();
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            set_fault("KIT_TEST_KILL_AT_WRITE_OP", std::to_string(n));
            _exit(dos_system("copy A:\\KIT C:\\DST >NUL") == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        if (!WIFSIGNALED(status)) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(0, WEXITSTATUS(status));
            for (const Copied& c : copied) EXPECT_EQ(c.source, held(c)) << c.name;
            break;
        }
        EXPECT_EQ(SIGKILL, WTERMSIG(status));
        ++kills;
        // In copy order: whole new files up to the one being copied at the
        // kill, then files as they were. The one being copied is still old
        // when it replaces another file; under a new name it may be short
        // (a beginning of its source), and it is the only one that may.
        std::size_t at = 0;
        while (at < copied.size() && held(copied[at]) == copied[at].source) ++at;
        for (std::size_t i = at; i < copied.size(); ++i) {
            const Copied& c = copied[i];
            std::string now = held(c);
            bool being_copied_new = i == at && c.old.empty() && c.source.compare(0, now.size(), now) == 0;
            EXPECT_TRUE(now == c.old || being_copied_new)
                << "kill " << n << ": " << c.name << " holds " << now.size() << " bytes";
        }
        // What a kill may leave besides: the temporary file being written.
        for (const auto& name : names_in("c/DST")) {
            if (name != "ARCHIVE.DBF" && name != "LEDGER.DBF" && name != "NOTES.TXT") {
                EXPECT_EQ(0u, name.rfind(".kit-tmp-", 0)) << name;
                fs::remove(tmp / "c/DST" / name);
            }
        }
    }
    EXPECT_GE(kills, 12);
}

TEST_P(WriteFaultTest, WholeFileWritesCommitAtCloseOrNotAtAll) {
    // Replaced: the old content stands until the close.
    std::FILE* f = dos_fopen_atomic("C:\\DST\\LEDGER.DBF", "wb", true);
    ASSERT_NE(nullptr, f);
    std::fputs("replaced", f);
    std::fflush(f);
    EXPECT_EQ(old_ledger, get("c/DST/LEDGER.DBF"));
    EXPECT_EQ(0, std::fclose(f));
    EXPECT_EQ("replaced", get("c/DST/LEDGER.DBF"));

    // Abandoned, and left unfinished when every file is closed.
    f = dos_fopen_atomic("C:\\DST\\LEDGER.DBF", "wt", true);
    ASSERT_NE(nullptr, f);
    std::fputs("dropped\n", f);
    dos_fdiscard(f);
    f = dos_fopen_atomic("C:\\DST\\OTHER.TXT", "wt", true);
    ASSERT_NE(nullptr, f);
    std::fputs("unfinished\n", f);
    dos_close_all_files();
    EXPECT_EQ("replaced", get("c/DST/LEDGER.DBF"));
    EXPECT_EQ(std::set<std::string>{"LEDGER.DBF"}, names_in("c/DST"));

    // A new name: refused when taken, at the open or by the close.
    EXPECT_EQ(nullptr, dos_fopen_atomic("C:\\DST\\LEDGER.DBF", "wb", false));
    EXPECT_EQ(DOS_EEXIST, dos_errno);
    f = dos_fopen_atomic("C:\\DST\\NEW.DBF", "wb", false);
    ASSERT_NE(nullptr, f);
    std::fputs("mine", f);
    put("c/DST/NEW.DBF", "theirs");
    EXPECT_EQ(EOF, std::fclose(f));
    EXPECT_EQ(DOS_EEXIST, dos_errno);
    EXPECT_EQ("theirs", get("c/DST/NEW.DBF"));

    // A write that fails: the close reports it, the old file stays.
    set_fault("KIT_TEST_DISK_FULL", "C:10");
    f = dos_fopen_atomic("C:\\DST\\LEDGER.DBF", "wb", true);
    ASSERT_NE(nullptr, f);
    std::fwrite(new_ledger.data(), 1, new_ledger.size(), f);
    EXPECT_EQ(EOF, std::fclose(f));
    EXPECT_EQ(DOS_EDISKFULL, dos_errno);
    EXPECT_EQ("replaced", get("c/DST/LEDGER.DBF"));
    EXPECT_EQ((std::set<std::string>{"LEDGER.DBF", "NEW.DBF"}), names_in("c/DST"));

    // Read-only files and directories are never replaced.
    ASSERT_EQ(0, dos_setfileattr("C:\\DST\\NEW.DBF", FA_RDONLY));
    EXPECT_EQ(nullptr, dos_fopen_atomic("C:\\DST\\NEW.DBF", "wb", true));
    EXPECT_EQ(nullptr, dos_fopen_atomic("C:\\DST", "wb", true));
}

TEST_P(WriteFaultTest, HandleWritesStopAtAFullDisk) {
    set_fault("KIT_TEST_DISK_FULL", "C:2");
    const int h = dos_open("C:\\DST\\LEDGER.DBF", DOS_READ_WRITE);
    ASSERT_GE(h, 5);
    EXPECT_EQ(2, dos_write(h, "OLD", 3));  // what went, like DOS
    EXPECT_EQ(DOS_EDISKFULL, dos_errno);
    EXPECT_EQ(0, dos_write(h, "d", 1));
    EXPECT_EQ(0, dos_close(h));
    EXPECT_EQ("OLd ledger, every byte of it", get("c/DST/LEDGER.DBF"));
}

TEST_P(WriteFaultTest, TheOperationLogCountsWhatTheHooksCount) {
    std::string log = (tmp / "ops.log").string();
    set_fault("KIT_TEST_WRITE_OP_LOG", log);
    ASSERT_EQ(0, dos_mkdir("C:\\LOGGED"));
    ASSERT_EQ(0, dos_rename("C:\\LOGGED", "C:\\MOVED"));
    ASSERT_EQ(0, dos_setfileattr("C:\\MOVED", FA_NORMAL));
    ASSERT_EQ(0, dos_rmdir("C:\\MOVED"));
    ASSERT_EQ(0, dos_unlink("C:\\DST\\LEDGER.DBF"));
    EXPECT_EQ("1 mkdir C:\\LOGGED\n2 rename C:\\LOGGED\n3 attributes C:\\MOVED\n4 remove C:\\MOVED\n"
              "5 remove C:\\DST\\LEDGER.DBF\n",
              kit_test::read_file(log));
}

TEST_P(WriteFaultTest, OutputThatCannotBeWrittenIsReported) {
    // The console on a full device.
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    dup2(full, STDOUT_FILENO);
    int printed = dos_printf("lost\n");
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(full);
    EXPECT_LT(printed, 0);

    // The log on a full disk, and a command's redirected output.
    set_fault("KIT_TEST_DISK_FULL", "C:8");
    ASSERT_EQ(0, dos_reopen_stdout("C:\\LOG.TXT", "wt+"));
    EXPECT_LT(dos_printf("a line longer than what is left\n"), 0);
    dos_close_stdout();
    host_stdout_reset();
    EXPECT_NE(0, dos_system("copy A:\\KIT\\NOTES.TXT A:\\COPY.TXT >C:\\OUT.TXT"));
    EXPECT_EQ(DOS_EDISKFULL, dos_errno);
}

INSTANTIATE_TEST_SUITE_P(Temporaries, WriteFaultTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Unnamed" : "Named"; });
