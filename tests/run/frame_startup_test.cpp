// Start-up in-process on the demo kit: where the distribution is taken
// from, and what the end of the run restores. The checks run in an exit
// handler of the child and report through its exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/dos.h"
#include "host/host.h"
#include "run/description.h"
#include "run/entry.h"
#include "run/run_context.h"
#include "support/installer_run.h"

namespace {

using kit_test::TempDir;
namespace fs = std::filesystem;

// What the exit handler compares with.
struct Expected {
    char source_letter;
    int source_drive;
    const char* source_dir;
};
Expected expected;

int failed_checks() {
    int failed = 0;
    if (run_context.source_letter != expected.source_letter) failed |= 1;
    if (run_context.source_drive != expected.source_drive) failed |= 2;
    if (std::strcmp(run_context.source_dir, expected.source_dir) != 0) failed |= 4;
    if (std::strcmp(description_file_name, "NEW.###") != 0) failed |= 8;
    const char* path = dos_getenv("PATH");
    if (!path || std::strcmp(path, "C:\\DOS;C:\\UTIL") != 0) failed |= 16;
    if (run_context.saved_path || run_context.handler_installed) failed |= 32;
    return failed;
}

class Startup : public ::testing::Test {
protected:
    TempDir kit, drive_c, work;

    // The demo kit's disk 1 at `disk1_dir` inside drive A.
    void configure(const std::string& disk1_dir) {
        std::string command = std::string(KIT_KITPACK_BINARY) + " build " + KIT_SOURCE_DIR + "/demo/kit.toml " +
                              (kit.path / "made").string() + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        fs::create_directories(kit.path / "a");
        if (disk1_dir.empty()) {
            for (auto& f : fs::directory_iterator(kit.path / "made" / "disk1"))
                fs::copy(f.path(), kit.path / "a" / f.path().filename());
        } else {
            fs::rename(kit.path / "made" / "disk1", kit.path / "a" / disk1_dir);
        }
        host_reset_for_tests();
        HostOptions options;
        options.drives = {{'A', (kit.path / "a").string()}, {'C', drive_c.path.string()}};
        options.environment = {"PATH=C:\\DOS;C:\\UTIL"};
        options.screen = ScreenMode::none;
        std::string error;
        ASSERT_TRUE(host_configure(options, error)) << error;
        // The first variant, then Esc at the target dialog ends the run.
        ASSERT_TRUE(host_set_key_script("Enter Esc", error)) << error;
    }
};

// Runs start-up as DOS would start the program; checks at the exit.
void run_installer(const char* program_path, const char* argument) {
    std::atexit([] { std::_Exit(40 + failed_checks()); });
    char program[80];
    char dos_argument[80];
    std::snprintf(program, sizeof program, "%s", program_path);
    std::snprintf(dos_argument, sizeof dos_argument, "%s", argument ? argument : "");
    char* argv[] = {program, argument ? dos_argument : nullptr, nullptr};
    installer_main(argument ? 2 : 1, argv);
}

TEST_F(Startup, ProgramInTheRootWithoutArgument) {
    configure("");
    expected = {'A', 0, ""};
    // The path is upper-cased in place.
    EXPECT_EXIT(run_installer("a:\\start.exe", nullptr), ::testing::ExitedWithCode(40), "");
}

TEST_F(Startup, ArgumentNamesTheDistributionDirectory) {
    configure("DISK1");
    expected = {'A', 0, "\\DISK1"};
    EXPECT_EXIT(run_installer("A:\\START.EXE", "DISK1"), ::testing::ExitedWithCode(40), "");
}

TEST_F(Startup, ProgramInASubdirectory) {
    configure("INST");
    expected = {'A', 0, "\\INST"};
    EXPECT_EXIT(run_installer("A:\\INST\\START.EXE", nullptr), ::testing::ExitedWithCode(40), "");
}

}  // namespace
