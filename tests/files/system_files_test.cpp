// C:\CONFIG.SYS and C:\AUTOEXEC.BAT: the bytes each case leaves, hidden and
// read-only files, files above 64 KB, and what a short memory or a full disk
// leaves behind.
#include <sys/stat.h>
#include <sys/wait.h>

#include "files/system_files.h"
#include "host/cp866.h"
#include "files_fixture.h"

namespace files_test {
namespace {

struct ConfigCase {
    const char* what;
    const char* file;         // "CONFIG.SYS" or "AUTOEXEC.BAT"
    const char* before;       // nullptr: no file
    const char* after;
};

// Each case as the machine's file holds it before and after the update.
const ConfigCase config_cases[] = {
    {"no CONFIG.SYS: made with both lines", "CONFIG.SYS", nullptr, "FILES=120\r\nBUFFERS=30\r\n"},
    {"an empty file gets both lines", "CONFIG.SYS", "", "FILES=120\r\nBUFFERS=30\r\n"},
    {"files=40 raised whatever the case, BUFFERS added at the top", "CONFIG.SYS",
     "DEVICE=C:\\DOS\\HIMEM.SYS\r\nfiles=40\r\nSHELL=C:\\COMMAND.COM /P\r\n",
     "BUFFERS=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=120\r\nSHELL=C:\\COMMAND.COM /P\r\n"},
    {"larger numbers stay", "CONFIG.SYS", "FILES=150\r\nBUFFERS=40\r\n",
     "FILES=150\r\nBUFFERS=40\r\n"},
    {"BUFFERS=20,0 reads as 200 and stays", "CONFIG.SYS", "BUFFERS=20,0\r\nFILES=120\r\n",
     "BUFFERS=20,0\r\nFILES=120\r\n"},
    {"the first match is in a comment", "CONFIG.SYS", "REM FILES=30\r\nFILES=20\r\nBUFFERS=30\r\n",
     "REM FILES=120\r\nFILES=20\r\nBUFFERS=30\r\n"},
    {"a shorter new line makes the file shorter", "CONFIG.SYS",
     "BUFFERS=30\r\nFILES = 100  \r\n", "BUFFERS=30\r\nFILES=120\r\n"},
    {"a last line without a line end", "CONFIG.SYS", "BUFFERS=30\r\nFILES=20",
     "BUFFERS=30\r\nFILES=120\r\n"},
    {"lines ended by LF alone keep every other line", "CONFIG.SYS",
     "DEVICE=X.SYS\nFILES=20\nBUFFERS=10\nSHELL=Y.COM\n",
     "DEVICE=X.SYS\nFILES=120\r\nBUFFERS=30\r\nSHELL=Y.COM\n"},
    {"a Ctrl-Z and bytes of every kind after the lines stay", "CONFIG.SYS",
     "FILES=120\r\nBUFFERS=30\r\n\x1a\xff\x80", "FILES=120\r\nBUFFERS=30\r\n\x1a\xff\x80"},
    {"no AUTOEXEC.BAT: made with both lines", "AUTOEXEC.BAT", nullptr,
     "SET CLIPPER=F120\r\nSHARE.EXE /L:120 /F:4096\r\n"},
    {"SHARE behind a directory: matched inside the line, 24364 < 24448", "AUTOEXEC.BAT",
     "@ECHO OFF\r\nC:\\DOS\\SHARE.EXE /L:500 /F:5100\r\nSET CLIPPER=F120\r\n",
     "@ECHO OFF\r\nC:\\DOS\\SHARE.EXE /L:120 /F:4096\r\nSET CLIPPER=F120\r\n"},
    {"SHARE without /L is no match; a small CLIPPER figure is raised", "AUTOEXEC.BAT",
     "C:\\DOS\\SHARE.EXE\r\nset clipper=F50\r\nPATH C:\\DOS\r\n",
     "SHARE.EXE /L:120 /F:4096\r\nC:\\DOS\\SHARE.EXE\r\nSET CLIPPER=F120\r\nPATH C:\\DOS\r\n"},
    {"nothing matches: both lines at the top in their order", "AUTOEXEC.BAT",
     "PROMPT $P$G\r\n", "SET CLIPPER=F120\r\nSHARE.EXE /L:120 /F:4096\r\nPROMPT $P$G\r\n"},
};

// An empty subclass, so these tests get the fixture's drives and log helpers under their own suite
// name.
class SystemFiles : public FilesTest {};

// Both files are deleted before each case so no case sees what the case before it left; then only
// the case's own file is seeded.
TEST_F(SystemFiles, EachCaseLeavesExactlyTheseBytes) {
    for (const ConfigCase& c : config_cases) {
        SCOPED_TRACE(c.what);
        fs::remove(c_dir / "CONFIG.SYS");
        fs::remove(c_dir / "AUTOEXEC.BAT");
        if (c.before) write_file(c_dir / c.file, c.before);
        update_system_files();
        EXPECT_EQ(read_file(c_dir / c.file), c.after);
        // Whatever the case, exactly the two files stand on C: afterwards; names_in lists every
        // host entry, so a temporary file left by a write would fail this.
        EXPECT_EQ(names_in(c_dir.path), (std::set<std::string>{"AUTOEXEC.BAT", "CONFIG.SYS"}));
    }
}

// The expected figures agree with reading every digit of a line as one number and keeping a signed
// 16 bits. The digits of SHARE.EXE /L:120 /F:4096 make 1204096, and 1204096 − 18 × 65536 = 24448;
// 5005100 gives 24364 the same way. FILES=40000 wraps to 40000 − 65536 = −25536, a line with no
// digit gives 0, and the 13-digit case expects only the low 16 bits of its first nine digits.
TEST_F(SystemFiles, NumbersOfLines) {
    struct Case {
        const char* line;
        int number;
    } cases[] = {
        {"SET CLIPPER=F120", 120},          {"SHARE.EXE /L:120 /F:4096", 24448},
        {"SHARE.EXE /L:500 /F:5100", 24364}, {"BUFFERS=20,0", 200},
        {"FILES", 0},                        {"FILES=40000", 40000 - 65536},
        {"X=1234567890123", static_cast<std::int16_t>(123456789 & 0xFFFF)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(line_number(c.line, c.line + std::strlen(c.line)), c.number) << c.line;
}

// The key is matched regardless of case, and only where all of it lies inside the given length:
// the closing "BUFF" is too short for BUFFERS.
TEST_F(SystemFiles, KeyIsFoundOnlyWhereItFitsInTheText) {
    const char text[] = "xx files=1\r\nBUFF";
    EXPECT_EQ(find_key_text(text, "FILES", std::strlen(text)), text + 3);
    EXPECT_EQ(find_key_text(text, "BUFFERS", std::strlen(text)), nullptr);
    // The length bounds the search: a key beyond it is not there.
    EXPECT_EQ(find_key_text(text, "FILES", 7), nullptr);
    // A NUL byte does not stop the search, which runs over all 9 bytes and finds the key at offset
    // 2.
    const char with_nul[] = "A\0FILES=3";
    EXPECT_EQ(find_key_text(with_nul, "files", sizeof with_nul - 1), with_nul + 2);
}

// The file is hidden and read-only to DOS and also lacks owner write permission on the host; it
// must still be rewritten, with none of the read-only, hidden or system bits left.
TEST_F(SystemFiles, HiddenReadOnlyFileIsClearedAndUpdated) {
    const fs::path autoexec = c_dir / "AUTOEXEC.BAT";
    write_file(autoexec, "SET CLIPPER=F120\r\n");
    if (!set_dos_attributes(autoexec, FA_HIDDEN | FA_RDONLY))
        GTEST_SKIP() << "no user extended attributes here";
    fs::permissions(autoexec, fs::perms::owner_write, fs::perm_options::remove);

    update_system_files();
    // SET CLIPPER=F120 already matches, so only the SHARE line is added, above it.
    EXPECT_EQ(read_file(autoexec), "SHARE.EXE /L:120 /F:4096\r\nSET CLIPPER=F120\r\n");
    // Starting from 0xFF makes a call that never fills attrib fail the check below.
    unsigned attrib = 0xFF;
    ASSERT_EQ(dos_getfileattr("C:\\AUTOEXEC.BAT", &attrib), 0);
    EXPECT_EQ(attrib & (FA_RDONLY | FA_HIDDEN | FA_SYSTEM), 0u);
}

// Each file written whole carries the archive bit a DOS write leaves, be it
// new or replaced, as the host reads it back and as it stands on the host.
TEST_F(SystemFiles, WrittenFilesCarryTheArchiveBit) {
    const fs::path config = c_dir / "CONFIG.SYS";
    write_file(config, "FILES=20\r\n");
    if (!set_dos_attributes(config, FA_ARCH)) GTEST_SKIP() << "no user extended attributes here";
    update_system_files();  // CONFIG.SYS replaced, AUTOEXEC.BAT made
    for (const char* name : {"CONFIG.SYS", "AUTOEXEC.BAT"}) {
        unsigned attrib = 0;
        ASSERT_EQ(dos_getfileattr((std::string("C:\\") + name).c_str(), &attrib), 0) << name;
        EXPECT_EQ(attrib, unsigned(FA_ARCH)) << name;
        // The buffer's last byte stays zero so strtoul reads a terminated string; 0x20 is the
        // archive bit as the user.DOSATTRIB attribute stores it.
        char value[16] = {};
        EXPECT_GT(getxattr((c_dir / name).c_str(), "user.DOSATTRIB", value, sizeof value - 1), 0) << name;
        EXPECT_EQ(std::strtoul(value, nullptr, 16), 0x20u) << name << " " << value;
    }
    EXPECT_EQ(read_file(config), "BUFFERS=30\r\nFILES=120\r\n");
}

// Only host write permission is removed here, with no DOS attributes: CONFIG.SYS then stays as it
// was, while AUTOEXEC.BAT is still created.
TEST_F(SystemFiles, ReadOnlyFileIsLeftAlone) {
    const fs::path config = c_dir / "CONFIG.SYS";
    write_file(config, "FILES=20\r\n");
    fs::permissions(config, fs::perms::owner_write, fs::perm_options::remove);
    update_system_files();
    EXPECT_EQ(read_file(config), "FILES=20\r\n");
    EXPECT_EQ(read_file(c_dir / "AUTOEXEC.BAT"), "SET CLIPPER=F120\r\nSHARE.EXE /L:120 /F:4096\r\n");
}

// The filler grows to at least 70000 bytes, so the SHARE line lies past the first 65536; SET
// CLIPPER=F200 stays because 200 is above 120.
TEST_F(SystemFiles, FileAbove64KBIsEditedWhole) {
    std::string filler;
    for (int i = 0; filler.size() < 70000; ++i) filler += "REM line " + std::to_string(i) + "\r\n";
    write_file(c_dir / "AUTOEXEC.BAT", filler + "SHARE.EXE /L:20 /F:20\r\nSET CLIPPER=F200\r\n");
    update_system_files();
    EXPECT_EQ(read_file(c_dir / "AUTOEXEC.BAT"),
              filler + "SHARE.EXE /L:120 /F:4096\r\nSET CLIPPER=F200\r\n");
}

// The drives are reset and the same host directory is mounted as D:, which dos_setdisk(3) makes
// current; with no C: the update must create nothing there.
TEST_F(SystemFiles, WithoutDriveCNothingIsTouched) {
    host_reset_for_tests();
    std::string error;
    ASSERT_TRUE(host_add_medium('D', c_dir.path.string(), error)) << error;
    dos_setdisk(3);
    update_system_files();
    EXPECT_TRUE(names_in(c_dir.path).empty());
}

// EXPECT_EXIT runs the block in a child. Reaching std::exit(99) would mean the update returned,
// while exit code 0 means the run ended through the report, which the scripted Enter answers.
// Afterwards the parent checks that the old bytes are kept and the error report is in the log.
TEST_F(SystemFiles, ShortMemoryEndsTheRunWithMessage257AndKeepsTheFile) {
    const std::string before = std::string(40000, 'x') + "\r\nFILES=20\r\n";
    write_file(c_dir / "CONFIG.SYS", before);
    EXPECT_EXIT(
        {
            answer_report();
            host_memory_reset(30);
            update_system_files();
            std::exit(99);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(c_dir / "CONFIG.SYS"), before);
    EXPECT_NE(log_text().find("Error! Type= 101"), std::string::npos) << log_text();
}

// A full disk at any byte of the write leaves the old file, reports it and
// leaves no temporary file behind.
TEST_F(SystemFiles, FullDiskKeepsTheOldFileAndEndsTheRunWithMessage2) {
    // The file is a little over 20000 bytes, so the limits 0, 5, 4096 and 20010 put the full disk
    // at the start, just after it, at a 4096-byte boundary and near the end.
    const std::string before = "REM " + std::string(20000, '-') + "\r\nFILES=20\r\n";
    // Each child appends its report to the one log file, so the expected count rises by one each
    // round.
    std::size_t reports = 0;
    for (int limit : {0, 5, 4096, 20010}) {
        SCOPED_TRACE(limit);
        write_file(c_dir / "CONFIG.SYS", before);
        EXPECT_EXIT(
            {
                answer_report();
                set_fault("KIT_TEST_DISK_FULL", "C:" + std::to_string(limit));
                ensure_lines(config_lines, "c:\\config.sys");
                std::exit(99);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(read_file(c_dir / "CONFIG.SYS"), before);
        EXPECT_EQ(names_in(c_dir.path), std::set<std::string>{"CONFIG.SYS"});
        EXPECT_EQ(log_count("Ошибка создания c:\\config.sys\nError! Type=   2, Errno=39\n"_cp),
                  ++reports)
            << log_text();
    }
}

// Each write-like operation failing in turn: the file is the old bytes or
// the new ones, never anything else, and every failure is reported.
TEST_F(SystemFiles, EveryFailingOperationLeavesOldOrNewBytes) {
    // The update raises files=40 and adds BUFFERS at the top, so the old and new bytes differ and
    // a partly written file would show.
    const std::string before = "files=40\r\nDEVICE=HIMEM.SYS\r\n";
    const std::string after = "BUFFERS=30\r\nFILES=120\r\nDEVICE=HIMEM.SYS\r\n";
    bool reached_the_end = false;
    // n picks which write-like operation fails. A child that finishes with nothing failing shows n
    // has passed the last operation, and the loop ends there; 40 rounds bound it.
    for (int n = 1; n < 40 && !reached_the_end; ++n) {
        SCOPED_TRACE(n);
        write_file(c_dir / "CONFIG.SYS", before);
        // The log is flushed before fork so the child does not write the parent's buffered bytes a
        // second time.
        std::fflush(dos_stdout());
        // fork is used rather than EXPECT_EXIT so the parent can tell exit code 42, the update
        // returning, from 0, the run ended through the report.
        pid_t pid = fork();
        if (pid == 0) {
            answer_report();
            set_fault("KIT_TEST_FAIL_WRITE_OP", std::to_string(n));
            ensure_lines(config_lines, "c:\\config.sys");
            _exit(42);   // finished without a failure
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        std::string now = read_file(c_dir / "CONFIG.SYS");
        EXPECT_TRUE(now == before || now == after) << now;
        if (WEXITSTATUS(status) == 42) {
            EXPECT_EQ(now, after);
            reached_the_end = true;
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 0);  // ended through the report
        }
        EXPECT_EQ(names_in(c_dir.path), std::set<std::string>{"CONFIG.SYS"});
    }
    EXPECT_TRUE(reached_the_end);
}

}  // namespace
}  // namespace files_test
