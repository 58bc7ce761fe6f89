// The real program's host options: mistakes end it with status 2 and one
// line on standard error before anything is shown; --help; the exit dump;
// standard output reaching the console as UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/installer_run.h"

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
                               "--clock", "--allow-host-programs", "--help"})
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
