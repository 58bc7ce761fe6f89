// Parsing the host options, and the program's own DOS path.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/host_internal.h"
#include "support/installer_run.h"

namespace {

// Prepends "start" as argv[0] and passes pointers into the strings' own buffers; args is a
// by-value copy, so those pointers stay valid for the whole call.
bool parse(std::vector<std::string> args, HostOptions& o, std::string& error) {
    args.insert(args.begin(), "start");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return parse_host_options(static_cast<int>(argv.size()), argv.data(), o, error);
}

TEST(TermOptions, ValuesRepeatsAndTheDosArguments) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--drive", "a:=/kit/1", "--drive=A:=/kit/2", "--drive", "B:=", "--freesize", "C:=512",
                       "--readonly", "a:", "--env", "PATH=C:\\DOS", "--memory", "300", "--screen", "terminal",
                       "--screen=none", "--mono", "--keys", "first.txt", "--keys", "second.txt", "--sound",
                       "wav:/tmp/a.wav", "--sound", "bell", "--clock", "1999-03-05 09:05:03",
                       "--allow-host-programs", "A:\\DIST",
                       "--mono"},
                      o, error))
        << error;
    // Drive letters come back uppercased ("a:" becomes 'A'), repeats are kept in order, and "B:="
    // gives an empty path.
    EXPECT_EQ(o.drives, (std::vector<std::pair<char, std::string>>{{'A', "/kit/1"}, {'A', "/kit/2"}, {'B', ""}}));
    EXPECT_EQ(o.free_kb, (std::vector<std::pair<char, unsigned long>>{{'C', 512}}));
    EXPECT_EQ(o.readonly_drives, std::vector<char>{'A'});
    EXPECT_EQ(o.environment, std::vector<std::string>{"PATH=C:\\DOS"});
    EXPECT_EQ(o.memory_kb, 300);
    EXPECT_EQ(o.screen, ScreenMode::none);     // the last one wins
    EXPECT_TRUE(o.mono);
    EXPECT_TRUE(o.allow_host_programs);
    EXPECT_EQ(o.keys_file, "second.txt");
    EXPECT_EQ(o.sound, SoundMode::bell);
    // The later "--sound bell" also clears the file name that the earlier "wav:" value set.
    EXPECT_EQ(o.wav_file, "");
    EXPECT_EQ(o.clock, "1999-03-05 09:05:03");
    // The first argument that is no option begins the DOS arguments; options
    // after it belong to the DOS program.
    EXPECT_EQ(o.dos_args, (std::vector<std::string>{"A:\\DIST", "--mono"}));

    // This reuses o from the first parse, yet keys_file comes back empty, so each parse must start
    // from fresh values; "--" ends the options without becoming a DOS argument.
    ASSERT_TRUE(parse({"--screen", "none", "--", "--keys", "x"}, o, error)) << error;
    EXPECT_EQ(o.keys_file, "");
    EXPECT_EQ(o.dos_args, (std::vector<std::string>{"--keys", "x"}));
}

TEST(TermOptions, MalformedValuesAreRefused) {
    // Each case has one bad value: a non-letter drive, a missing "=", a non-numeric or negative
    // size, a value left out, or a value given to a flag.
    const std::vector<std::vector<std::string>> cases = {
        {"--drive", "1:=/x"}, {"--drive", "A/x"}, {"--freesize", "A:=lots"}, {"--freesize", "A:=-5"},
        {"--readonly", "AB"}, {"--env", "=X"}, {"--env", "NOVALUE"}, {"--memory", "-1"},
        {"--screen", "tty"}, {"--sound", "wav"}, {"--sound", "loud"}, {"--keys"}, {"--mono=yes"},
        {"--allow-host-programs=yes"},
        {"--unknown"},
    };
    for (const auto& args : cases) {
        HostOptions o;
        std::string error;
        EXPECT_FALSE(parse(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
        // The error text must fit on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(TermOptions, ProgramPathFollowsTheCurrentDirectory) {
    kit_test::TempDir dir;
    std::filesystem::create_directories(dir / "inst");
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    // Clears any media left by other tests, so A: is the only medium; the same call at the end
    // leaves none behind.
    host_reset_for_tests();
    std::string error;
    ASSERT_TRUE(host_add_medium('A', dir.path.string(), error)) << error;
    ASSERT_EQ(chdir((dir / "inst").c_str()), 0);
    std::string inside = host_program_path();
    ASSERT_EQ(chdir("/"), 0);
    std::string outside = host_program_path();
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    std::string root = host_program_path();
    // The working directory is restored before any path is compared, so a failed expectation still
    // leaves the process where it started.
    ASSERT_EQ(chdir(saved), 0);
    // Inside the medium the path follows the current directory; outside it, or at its root, it is
    // the medium's root.
    EXPECT_EQ(inside, "A:\\INST\\START.EXE");
    EXPECT_EQ(outside, "A:\\START.EXE");
    EXPECT_EQ(root, "A:\\START.EXE");
    host_reset_for_tests();
}

}  // namespace
