// The installation plan.
#pragma once

// What the checks of the plan return when everything is in order.
inline constexpr int plan_check_passed = 0x2000;

// Runs the plan as far as it is built; returns when it is settled.
void run_installation_plan();
// plan_check_passed when every disk-1 file is in the distribution
// directory; otherwise 0 with error_context naming the first missing one.
[[nodiscard]] int check_disk1_files();
