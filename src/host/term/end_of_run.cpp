// The end of the run: the routine the installer registered, then the end of
// the program. It sits beside dos_exit, which it falls back on.
#include "host/end_of_run.h"

#include "host/dos.h"

namespace {
EndOfRunRoutine end_of_run_routine = nullptr;
}  // namespace

void set_end_of_run(EndOfRunRoutine routine) { end_of_run_routine = routine; }

void end_run() {
    if (end_of_run_routine) end_of_run_routine();
    dos_exit(0);
}
