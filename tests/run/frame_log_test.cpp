// The installation log and the orderly end of the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "run/abort_run.h"
#include "run/install_log.h"
#include "run/run_context.h"
#include "support/installer_run.h"
#include "ui/error_dialog.h"
#include "ui/window.h"

namespace {

using kit_test::TempDir;
namespace fs = std::filesystem;

// The log file in a host directory, whatever case the host gave its name.
fs::path log_in(const fs::path& dir) {
    // Scans the directory and compares each name lower-cased with "ins_info.$$$", so a host that
    // stores the name in upper or lower case is matched alike; an empty path means no log there,
    // which the tests below use as their "absent" check.
    for (auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "ins_info.$$$") return entry.path();
    }
    return {};
}

// Maps C and D to separate temporary directories, sends screen dumps to work/dumps, and sets D as
// target with drive number 3, the same numbering dos_setdisk uses below (A is 0, C is 2).
class InstallLog : public ::testing::Test {
protected:
    TempDir drive_c, drive_d, work;
    void SetUp() override {
        host_reset_for_tests();
        HostOptions options;
        options.drives = {{'C', drive_c.path.string()}, {'D', drive_d.path.string()}};
        options.screen = ScreenMode::none;
        options.dump_dir = (work.path / "dumps").string();
        fs::create_directories(options.dump_dir);
        std::string error;
        ASSERT_TRUE(host_configure(options, error)) << error;
        run_context = RunContext{};
        run_context.target_letter = 'D';
        run_context.target_drive = 3;
    }
};

TEST_F(InstallLog, OpensInTheRootOfTheTargetDrive) {
    fs::create_directories(drive_d.path / "KOVRA");
    dos_setdisk(3);
    dos_chdir("\\KOVRA");
    // The current directory is \KOVRA, yet the log must land in the root of D.
    open_install_log();
    EXPECT_TRUE(run_context.log_open);
    dos_printf("Директория %s\n", "X");
    // The log is buffered, so it is flushed before the host file is read; the "\n" written comes
    // back as "\r\n".
    std::fflush(dos_stdout());
    ASSERT_FALSE(log_in(drive_d.path).empty());
    EXPECT_EQ(kit_test::read_file(log_in(drive_d.path)), "Директория X\r\n");
    EXPECT_TRUE(log_in(drive_c.path).empty());
}

TEST_F(InstallLog, WriteProtectedTargetFallsBackToDriveC) {
    host_set_readonly('D');
    open_install_log();
    EXPECT_TRUE(run_context.log_open);
    EXPECT_TRUE(log_in(drive_d.path).empty());
    EXPECT_FALSE(log_in(drive_c.path).empty());
}

// A target letter that names no drive: the log goes to C:, never to
// whatever drive happened to be current.
TEST_F(InstallLog, MissingTargetDriveFallsBackToDriveC) {
    run_context.target_letter = 'F';
    run_context.target_drive = 5;
    dos_setdisk(3);
    open_install_log();
    EXPECT_TRUE(run_context.log_open);
    EXPECT_TRUE(log_in(drive_d.path).empty());
    EXPECT_FALSE(log_in(drive_c.path).empty());
}

// With both drives read-only the error dialog appears, and the key script's Enter answers it.
TEST_F(InstallLog, NeitherDriveWritableReportsAndEndsTheRun) {
    host_set_readonly('D');
    host_set_readonly('C');
    std::string error;
    ASSERT_TRUE(host_set_key_script("Enter", error));
    // open_install_log must end the child itself with status 0; returning instead reaches
    // _Exit(99) and the status check fails.
    EXPECT_EXIT(
        {
            open_install_log();
            std::_Exit(99);
        },
        ::testing::ExitedWithCode(0), "");
    // The first screen dump taken in the child holds the error dialog.
    std::string screen = kit_test::read_file(work.path / "dumps" / "screen-0001.txt");
    EXPECT_NE(screen.find("Ошибка создания \\ins_info.$$$"), std::string::npos);
    EXPECT_NE(screen.find("Невозможно создать данный файл."), std::string::npos);
    EXPECT_NE(screen.find("DOS report: Permission denied ( 5)"), std::string::npos);
    EXPECT_NE(screen.find("Любая клавиша - выход из программы"), std::string::npos);
}

// abort_run undoes what start-up set: checked from an exit handler in the
// child, which reports through its exit status.
int checks_failed_mask() {
    // Each failed check sets its own bit (1 PATH, 2 current drive, 4 current directory, 8 idle
    // hook, 16 run-context flags), so exit status 40 means every check held, and 40 plus the mask
    // names the ones that did not.
    int failed = 0;
    const char* path = dos_getenv("PATH");
    if (!path || std::strcmp(path, "C:\\DOS;C:\\UTIL") != 0) failed |= 1;
    if (dos_getdisk() != 3) failed |= 2;
    char dir[80];
    if (!dos_getcwd(dir, sizeof dir) || std::strcmp(dir, "D:\\") != 0) failed |= 4;
    if (idle_hook != nullptr) failed |= 8;
    if (run_context.saved_path || run_context.handler_installed || run_context.log_open) failed |= 16;
    return failed;
}

void idle_nothing() {}

TEST_F(InstallLog, AbortRunRestoresPathDriveAndLeavesTheLog) {
    // The exit handler is registered first so it runs when abort_run ends the process. PATH is
    // emptied and the current drive moved to C (2) beforehand, so the checks can tell a restore
    // from the state start-up left.
    EXPECT_EXIT(
        {
            std::atexit([] { std::_Exit(40 + checks_failed_mask()); });
            ASSERT_TRUE(host_env_set("PATH=C:\\DOS;C:\\UTIL"));
            const char* path = dos_getenv("PATH");
            run_context.saved_path = static_cast<char*>(dos_malloc(std::strlen(path) + 15));
            std::strcpy(run_context.saved_path, path);
            dos_putenv("PATH=;");
            run_context.handler_installed = true;
            idle_hook = idle_nothing;
            open_install_log();
            dos_printf("record\n");
            dos_setdisk(2);
            abort_run();
        },
        ::testing::ExitedWithCode(40), "");
    // Read in the parent after the child has exited: the record written before abort_run is still
    // in the log on D.
    ASSERT_FALSE(log_in(drive_d.path).empty());
    EXPECT_EQ(kit_test::read_file(log_in(drive_d.path)), "record\r\n");
}

// Completion restores PATH through the same routine: the saved copy stays
// as it was, so a second restore gives the same value.
TEST_F(InstallLog, RestoreSavedPathKeepsTheCopy) {
    const char saved[] = "C:\\DOS;C:\\UTIL";
    run_context.saved_path = static_cast<char*>(dos_malloc(sizeof saved + 15));
    std::strcpy(run_context.saved_path, saved);
    dos_putenv("PATH=;");
    // Two rounds: if the first restore used up or altered the saved copy, the second would fail.
    for (int i = 0; i < 2; ++i) {
        restore_saved_path();
        ASSERT_NE(dos_getenv("PATH"), nullptr);
        EXPECT_STREQ(dos_getenv("PATH"), saved);
        EXPECT_STREQ(run_context.saved_path, saved);
    }
    // restore_saved_path leaves the copy allocated, so the test frees it and clears the pointer.
    dos_free(run_context.saved_path);
    run_context.saved_path = nullptr;
}

// Nothing set up yet: abort_run still ends quietly with status 0.
TEST_F(InstallLog, AbortRunWithNothingSetUp) {
    // A default run context has no saved PATH, handler or log, and abort_run must still exit with
    // status 0.
    EXPECT_EXIT(abort_run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
