// The end of the program: one routine that saves what must be saved, puts
// the terminal back and exits; and the signal handlers that put it back
// when the program is interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "host/dos.h"
#include "host/host.h"
#include "host/term/renderer.h"
#include "host/term/term_state.h"

namespace {
void on_signal(int sig) {
    renderer_emergency_restore();
    _exit(128 + sig);
}
}  // namespace

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

void host_restore_terminal() {
    display_close();
    console_release_held();
}

void dos_exit(int status) {
    std::fflush(dos_stdout());
    speaker_finish();
    dump_screen_at_exit();
    host_restore_terminal();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}
