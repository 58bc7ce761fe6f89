// The real program's host options: mistakes end it with status 2 and one
// line on standard error before anything is shown; --help; the exit dump;
// standard output reaching the console as UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "host/kit_format.h"
#include "support/installer_run.h"
#include "support/kit_files.h"

namespace {

using kit_test::TempDir;



bool valid_utf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (int k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

TEST(HostOptions, MistakesEndWithStatus2AndOneLine) {
    const struct {
        std::vector<std::string> options;
        std::string keys;
        std::string said;   // part of the message
    } cases[] = {
        {{"--bogus"}, "", "--bogus"},
        {{"--drive", "A:=/nonexistent/kit"}, "", "/nonexistent/kit"},
        {{"--drive", "AB"}, "", "--drive"},
        {{"--memory", "lots"}, "", "--memory"},
        {{"--screen", "colour"}, "", "--screen"},
        {{"--clock", "1999-02-30 10:00:00"}, "", "--clock"},
        {{"--sound", "wav:"}, "", "--sound"},
        {{"--dump-screens"}, "", "needs a value"},
        {{"--dump-screens", "/nonexistent/a/dumps"}, "", "/nonexistent/a"},
        {{"--keys", "/tmp"}, "", "it is a directory"},
        {{"--sound", "wav:/nonexistent/x.wav"}, "", "/nonexistent/x.wav"},
        {{"--sound", "wav:/tmp"}, "", "it is a directory"},
        {{"--sound-trace", "/tmp"}, "", "/tmp"},
        {{"--record", "/tmp"}, "", "--record /tmp: it is a directory"},
        {{"--record", "/nonexistent/run.cast"}, "", "--record /nonexistent/run.cast"},
        {{"--freesize", "Q:=100"}, "", "drive Q:"},
        {{"--readonly", "Q:"}, "", "drive Q:"},
        {{"--screen", "no\nne\x1b[2J"}, "", "no?ne?[2J"},   // quoted, but on one line
        {{}, "Enter\nF10\nEntr\n", "line 3"},
        {{}, "Enter \"unclosed\n", "line 1"},
    };
    for (const auto& c : cases) {
        TempDir work;
        auto r = kit_test::run_start(c.options, c.keys, work.path);
        EXPECT_EQ(r.status, 2) << c.said;
        EXPECT_EQ(r.out, "") << c.said;
        EXPECT_EQ(r.err.rfind("start: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_FALSE(std::filesystem::exists(work / "dumps" / "exit.txt")) << c.said;
    }
    EXPECT_FALSE(std::filesystem::exists("/nonexistent")) << "no chain of directories made";
}

// Without a usable terminal (none at all, or a type terminfo does not
// know) the screen cannot start: the same one-line refusal, before anything.
TEST(HostOptions, NoUsableTerminalIsRefusedAtTheStart) {
    TempDir work;
    const char* saved = std::getenv("TERM");
    std::string saved_term = saved ? saved : "";
    setenv("TERM", "no-such-terminal-type", 1);
    auto r = kit_test::run_program(KIT_START_BINARY, {"--drive", "A:=" + work.path.string()}, "/", work.path);
    if (saved) setenv("TERM", saved_term.c_str(), 1);
    else unsetenv("TERM");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("start: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("--screen none"), std::string::npos) << r.err;
}

TEST(HostOptions, HelpPrintsTheUsage) {
    TempDir work;
    auto r = kit_test::run_program(KIT_START_BINARY, {"--help"}, "/", work.path);
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--drive", "--freesize", "--readonly", "--env", "--memory", "--screen",
                               "--mono", "--dump-screens", "--keys", "--sound", "--sound-trace",
                               "--record", "--clock", "--allow-host-programs", "--help"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    EXPECT_EQ(r.err, "");
}

// A kit directory without a description: the program prints its usage
// texts on standard output and ends; the console converts them to UTF-8
// and the end of the program leaves the exit dump.
TEST(HostOptions, ConsoleOutputIsUtf8AndTheExitDumpIsWritten) {
    TempDir work;
    std::filesystem::create_directories(work / "kit");
    auto r = kit_test::run_start({"--drive", "A:=" + (work / "kit").string()}, "", work.path,
                                 work / "kit");
    EXPECT_NE(r.status, 2) << r.err;
    EXPECT_TRUE(valid_utf8(r.out)) << r.out;
    std::string exit_text = kit_test::read_file(work / "dumps" / "exit.txt");
    std::string exit_attr = kit_test::read_file(work / "dumps" / "exit.attr");
    EXPECT_EQ(exit_attr.size(), 25u * 161u);
    int lines = 0;
    for (char c : exit_text) lines += c == '\n';
    EXPECT_EQ(lines, 25);
    EXPECT_TRUE(valid_utf8(exit_text));
}

}  // namespace

namespace {

using namespace kit_test;

// What the program writes for the user during the run: a write that fails
// is said once on standard error at the end, and the status is 4; the
// other outputs are still written. A device stays a device.
TEST(HostOptions, LostOutputIsSaidOnceAtTheEnd) {
    TempDir work;
    write_kit(work / "kit", one_entry_description);
    // Two of the dumps cannot be written; the sound trace's device is full.
    fs::create_directories(work / "dumps" / "screen-0002.txt");
    fs::create_directories(work / "dumps" / "exit.attr");
    auto r = run_start({"--drive", "A:=" + (work / "kit").string(), "--sound-trace", "/dev/full",
                        "--sound", "wav:" + (work / "beep.wav").string(), "--record", "/dev/full"},
                       "\"ж\" Esc", work.path, work / "kit");   // a refused letter sounds
    EXPECT_EQ(r.status, exit_output_lost) << r.err;
    EXPECT_NE(r.err.find("start: could not write the screen dumps (2 times), the first time: "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("start: could not write the sound trace: /dev/full: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("start: could not write the recording: /dev/full: "), std::string::npos) << r.err;
    int lines = 0;
    for (char c : r.err) lines += c == '\n';
    EXPECT_EQ(lines, 3) << "once each: " << r.err;
    // The rest is written.
    EXPECT_TRUE(fs::exists(work / "dumps" / "screen-0002.attr"));
    EXPECT_TRUE(fs::exists(work / "dumps" / "exit.txt"));
    EXPECT_EQ(read_file(work / "beep.wav").substr(0, 4), "RIFF");
    for (const auto& entry : fs::directory_iterator(work.path))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();

    // A device stays a device.
    TempDir second;
    write_kit(second / "kit", one_entry_description);
    r = run_start({"--drive", "A:=" + (second / "kit").string(), "--sound", "wav:/dev/null"}, "Esc", second.path,
                  second / "kit");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// The console's last line is ended when the program ends, so that the
// shell's prompt does not stick to an error record.
TEST(HostOptions, ConsoleEndsWithALineBreak) {
    TempDir work;
    fs::create_directories(work / "kit");
    write_file(work / "kit" / "KIT.###", scrambled("NOT-A-KIT\r\n"));
    write_file(work / "kit" / "START.EXE", "MZ");
    auto r = run_start({"--drive", "A:=" + (work / "kit").string()}, "Enter", work.path, work / "kit");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Error! Type="), std::string::npos) << r.out;
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n') << r.out;
}

// However little memory the program is given, every run ends: without the
// memory for the title screen's window the run ends with message 257.
TEST(HostOptions, EveryMemorySizeEnds) {
    for (int kb : {0, 1, 2, 3, 4, 5, 6, 8, 12, 16, 24, 32}) {
        TempDir work;
        write_kit(work / "kit", one_entry_description);
        fs::create_directories(work / "c");
        auto r = run_start({"--drive", "A:=" + (work / "kit").string(), "--drive", "C:=" + (work / "c").string(),
                            "--memory", std::to_string(kb)},
                           "Enter Enter Enter Enter Enter Enter Enter Enter Esc Esc Esc Esc", work.path,
                           work / "kit");
        EXPECT_TRUE(r.status == 0 || r.status == 3) << kb << " KB: status " << r.status;
        if (kb >= 1 && kb <= 3) {
            auto screens = r.screens();
            ASSERT_FALSE(screens.empty()) << kb;
            EXPECT_NE(screens.back().find("не хватает свободной"), std::string::npos) << kb;
            EXPECT_NE(r.out.find("Error! Type= 101"), std::string::npos) << kb;
        }
    }
}

}  // namespace
