// The installer's entry routine.
#pragma once

// Start-up in its fixed order, then the steps of the run; argv[0] is the
// program's DOS path. Returns only for the two early ends with a usage text
// (their exit status); every other end of the run goes through abort_run.
int installer_main(int argc, char** argv);
