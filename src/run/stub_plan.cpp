// Placeholder until the installation plan lands; delete when replaced.
#include "run/plan.h"
void run_installation_plan() {}
int check_disk1_files() { return 0x2000; }
