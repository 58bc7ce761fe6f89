// The end of the run, reachable from every layer. The orderly end of the
// installer (abort_run: PATH and the critical-error handler put back, every
// window and file closed, exit status 0) belongs to the run at the top and
// uses every layer below it; the layers below end the run through end_run,
// which calls the routine the installer registered at start-up. So the
// error dialog and the other routines that must stop the run never depend
// on the run itself, and every dependency keeps pointing down.
#pragma once

using EndOfRunRoutine = void (*)();

// Registers the routine end_run calls (nullptr: none).
void set_end_of_run(EndOfRunRoutine routine);

// Ends the run through the registered routine. Without one (the tests of a
// single layer, the tools), or should it return, the program ends with exit
// status 0 through dos_exit, which flushes standard output and restores the
// terminal.
[[noreturn]] void end_run();
