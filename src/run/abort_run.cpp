// The orderly end of the run from any point. Every step checks that its
// object exists, so the routine works whatever start-up had set up.
#include "run/abort_run.h"

#include <cstring>

#include "host/dos.h"
#include "run/run_context.h"
#include "ui/palette.h"
#include "ui/window.h"

void restore_saved_path() {
    if (!run_context.saved_path) return;
    // The saved copy has 15 spare bytes: room to put "PATH=" in front.
    char* entry = run_context.saved_path;
    std::size_t length = std::strlen(entry);
    std::memmove(entry + 5, entry, length + 1);
    std::memcpy(entry, "PATH=", 5);
    dos_putenv(entry);  // the environment keeps its own copy
    std::memmove(entry, entry + 5, length + 1);
}

void free_run_memory() {
    if (run_context.description_text) {
        dos_free(run_context.description_text);
        run_context.description_text = nullptr;
    }
    if (run_context.saved_path) {
        dos_free(run_context.saved_path);
        run_context.saved_path = nullptr;
    }
}

void abort_run() {
    // Disk errors never prompt on this host, so the critical-error handler
    // is only a mark in the run context; putting the old vector back is
    // clearing that mark.
    run_context.handler_installed = false;

    win_close_all();
    screen_clear(attr_plain);
    idle_hook = nullptr;  // the clock of the title screen stops

    dos_setdisk(run_context.target_drive);
    dos_chdir("\\");

    restore_saved_path();

    free_run_memory();

    dos_close_all_files();
    dos_close_stdout();
    run_context.log_open = false;

    cursor_show();
    dos_exit(0);
}
