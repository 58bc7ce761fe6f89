// The orderly end of the run, from any point of it.
#pragma once

// Puts back what the run changed (critical-error handler, PATH), closes
// every window and file and ends the program with exit status 0. Start-up
// registers it as the end of the run (end_of_run.h), so the layers below
// reach it through end_run.
[[noreturn]] void abort_run();
// Sets PATH back to run_context.saved_path (nothing when it was not saved);
// the copy stays allocated and unchanged.
void restore_saved_path();
// Frees the description text if it is still held, then the saved PATH.
void free_run_memory();
