// CONFIG.SYS and AUTOEXEC.BAT at the end of a whole installation through
// the real program: each case of a machine's start-up file with the exact
// bytes it has afterwards.
#include <gtest/gtest.h>

#include <string>

#include "support/small_kit.h"

namespace {

using namespace kit_test;

// One start-up file case: its content before the run and the exact bytes expected after it.
struct Case {
    const char* name;
    const char* file;       // CONFIG.SYS or AUTOEXEC.BAT in the root of C:
    std::string before;     // "<none>": no such file
    std::string after;
};

// 2800 lines of 25 bytes make exactly 70000 bytes, so the closing FILES=40 line starts beyond
// offset 65535.
std::string long_config() {
    std::string text;
    while (text.size() < 70000) text += "DEVICE=C:\\DOS\\HIMEM.SYS\r\n";
    return text + "FILES=40\r\n";
}

TEST(StartUpFiles, EachCaseWithTheExactBytesAfterwards) {
    const std::string big = long_config();
    // In the large case, size() - 10 drops the 10-byte "FILES=40\r\n". FILES=120 goes at the end
    // in its place, and BUFFERS=30 goes on top.
    const Case cases[] = {
        {"no CONFIG.SYS", "CONFIG.SYS", "<none>", "FILES=120\r\nBUFFERS=30\r\n"},
        {"a lower line raised, a missing one on top", "CONFIG.SYS", "files=40\r\n",
         "BUFFERS=30\r\nFILES=120\r\n"},
        {"higher lines stay", "CONFIG.SYS", "FILES=150\r\nBUFFERS=40\r\n", "FILES=150\r\nBUFFERS=40\r\n"},
        {"digits of BUFFERS=20,0 make 200", "CONFIG.SYS", "BUFFERS=20,0\r\n",
         "FILES=120\r\nBUFFERS=20,0\r\n"},
        {"the first match is in the comment", "CONFIG.SYS", "REM FILES=30\r\nFILES=20\r\nBUFFERS=30\r\n",
         "REM FILES=120\r\nFILES=20\r\nBUFFERS=30\r\n"},
        {"a longer old line shortens the file", "CONFIG.SYS", "FILES = 100  \r\nBUFFERS=30\r\n",
         "FILES=120\r\nBUFFERS=30\r\n"},
        {"above 65535 bytes nothing is cut", "CONFIG.SYS", big,
         "BUFFERS=30\r\n" + big.substr(0, big.size() - 10) + "FILES=120\r\n"},
        {"no AUTOEXEC.BAT", "AUTOEXEC.BAT", "<none>", "SET CLIPPER=F120\r\nSHARE.EXE /L:120 /F:4096\r\n"},
        {"SHARE with a directory in front is raised", "AUTOEXEC.BAT",
         "@ECHO OFF\r\nC:\\DOS\\SHARE.EXE /L:500 /F:5100\r\n",
         "SET CLIPPER=F120\r\n@ECHO OFF\r\nC:\\DOS\\SHARE.EXE /L:120 /F:4096\r\n"},
        {"SHARE without /L does not match", "AUTOEXEC.BAT", "SET CLIPPER=F200\r\nSHARE.EXE\r\n",
         "SHARE.EXE /L:120 /F:4096\r\nSET CLIPPER=F200\r\nSHARE.EXE\r\n"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh kit and drive C:, so no case's file leaks into the next.
        SmallKit kit;
        if (c.before != "<none>") write_file(kit.c() / c.file, c.before);
        // The default keys take the whole installation to its end, where the start-up files are
        // rewritten.
        RunResult r = kit.install();
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        // The comparison is byte for byte, including every CR LF pair.
        EXPECT_EQ(read_file(kit.c() / c.file), c.after) << c.name;
    }
}

}  // namespace
