// The first steps of the installation plan through the real program: the
// target dialog decides where the installation log is made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cp866.h"
#include "host/kit_format.h"
#include "support/kit_files.h"

namespace {

using namespace kit_test;

// A one-diskette kit on A: with a description whose entry 0 is \KOVRA.
const Lines test_kit = {
    description_signature, "TEST KIT", "900", "600", "4", "stand55b.dbf",
    "1", "start.exe",
    "2", "\\KOVRA", "data.let", "1", "16384",
    "0", "mode", "srv.del", "none"};

// Only whether the installation log exists in that directory's root is checked, not what it holds.
bool has_log(const fs::path& dir) { return fs::exists(dir / "INS_INFO.$$$"); }

// Every key wait's screen is searched, so a line shown only before a later step replaced the
// screen is still found.
bool any_screen_shows(const RunResult& r, const std::string& utf8) {
    for (const auto& s : r.screens())
        if (s.find(utf8) != std::string::npos) return true;
    return false;
}

// A: gets the test kit when constructed; work is only the run's working directory and is never
// mapped as a drive.
struct Drives {
    TempDir a, c, d, work;
    Drives() { write_kit(a.path, test_kit); }
    // Extra options go after the drive mappings, e.g. {"--readonly", "D"} makes the mapped D:
    // write-protected.
    std::vector<std::string> options(std::vector<std::string> extra = {}) const {
        std::vector<std::string> o = {"--drive", "A:=" + a.path.string(), "--drive",
                                      "C:=" + c.path.string(), "--drive", "D:=" + d.path.string()};
        o.insert(o.end(), extra.begin(), extra.end());
        return o;
    }
};

// Typed over the default C:\KOVRA\ (0x2B5C is the backslash key).
const char* const to_drive_d = "\"d:\" 0x2B5C \"kovra\" Enter Enter\n";

// The keys retype the default C:\KOVRA as d:\kovra, so the log must appear on D: alone while an
// earlier screen still showed the C: default.
TEST(PlanTarget, LogIsMadeInTheRootOfTheChosenDrive) {
    Drives drives;
    RunResult r = run_start(drives.options(), to_drive_d, drives.work.path);
    EXPECT_TRUE(has_log(drives.d.path)) << r.err;
    EXPECT_FALSE(has_log(drives.c.path));
    EXPECT_TRUE(any_screen_shows(r, "Куда устанавливать : C:\\KOVRA "));
}

// The same keys with D: read-only: the log falls back to the root of C:.
TEST(PlanTarget, WriteProtectedTargetPutsTheLogOnC) {
    Drives drives;
    RunResult r = run_start(drives.options({"--readonly", "D"}), to_drive_d, drives.work.path);
    EXPECT_TRUE(has_log(drives.c.path)) << r.err;
    EXPECT_FALSE(has_log(drives.d.path));
}

// With both drives read-only the extra Enter closes the error window; the run still exits with
// status 0, leaving no log.
TEST(PlanTarget, NoPlaceForTheLogEndsTheRun) {
    Drives drives;
    RunResult r = run_start(drives.options({"--readonly", "D", "--readonly", "C"}),
                            std::string(to_drive_d) + "Enter\n", drives.work.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(has_log(drives.c.path));
    EXPECT_FALSE(has_log(drives.d.path));
    auto screens = r.screens();
    ASSERT_FALSE(screens.empty());
    EXPECT_NE(screens.back().find("Ошибка создания \\ins_info.$$$"), std::string::npos);
    EXPECT_NE(screens.back().find("Невозможно создать данный файл."), std::string::npos);  // code 2
    EXPECT_NE(screens.back().find("DOS report:"), std::string::npos);
}

}  // namespace
