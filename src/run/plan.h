// The installation plan: everything that is decided before the first file
// of the package is written.
#pragma once

#include <cstdint>

struct DosDiskFree;

// What the two checks of the plan give when everything is in order.
inline constexpr int plan_check_passed = 0x2000;

// Runs the plan: the target dialog, the log, the distribution diskette,
// new installation or update with the kit's rules, the forms questions and
// the save question, the free space, the final rules; then, for an update,
// the steps that change the target: the chart file of forms question 4, the
// year directories with the save, the version file. Returns when the plan
// is settled; every refusal ends the run inside, before anything but the
// log has been written.
void run_installation_plan();
// The first steps of the plan alone: the target dialog, the renaming of the
// entries that named the default directory, and the log.
void choose_target_and_open_log();
// plan_check_passed when every disk-1 file is in the source directory, else 0
// with error_context naming the first missing one.
[[nodiscard]] int check_disk1_files();
// plan_check_passed when drive (0 = A) has at least required_kb free, else 1;
// *free_kb receives the free KB. When the drive cannot tell its free space
// the check passes (the copies report their own failures) and *free_kb is
// -1.
[[nodiscard]] int check_free_space(int drive, std::int32_t required_kb, std::int32_t* free_kb);
// The free KB of a drive's figures, worked out in 64 bits (the product of
// clusters and their size passes 4 GB on today's disks) and capped at the
// largest 32-bit figure.
[[nodiscard]] std::int32_t free_kb_of(const DosDiskFree& info);
