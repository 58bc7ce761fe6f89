// The installation plan.
#pragma once

// Runs the plan as far as it is built; returns when it is settled.
void run_installation_plan();
int check_disk1_files();  // 0x2000 when every disk-1 file is present
