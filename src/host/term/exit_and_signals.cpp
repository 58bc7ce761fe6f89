// The end of the program: one routine that saves what must be saved, puts
// the terminal back and exits; and the signal handlers that put it back
// when the program is interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/dos.h"
#include "host/host.h"
#include "host/term/renderer.h"
#include "host/term/term_state.h"

namespace {
// Every signal that ends the program by default and can come while the
// screen is up: the terminal is put back, then the signal ends the program
// as it would have (a shell sees the usual status, a core is dumped).
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE};

void on_signal(int sig) {
    renderer_emergency_restore();
    recording_finish_on_signal();
    struct sigaction original {};
    original.sa_handler = SIG_DFL;
    sigemptyset(&original.sa_mask);
    sigaction(sig, &original, nullptr);
    // Delivered when the handler returns (the signal is blocked until then);
    // a fault that is not raised again comes back from the same instruction.
    raise(sig);
}

// A stack overflow leaves no stack for the handler: it runs on its own.
alignas(16) char signal_stack[64 * 1024];

struct LostOutput {
    const char* output;
    std::string first_why;
    int times;
};
std::vector<LostOutput> lost_outputs;

// Says on standard error what could not be written; true when anything.
bool report_lost_outputs() {
    for (const LostOutput& lost : lost_outputs) {
        if (lost.times == 1)
            std::fprintf(stderr, "start: could not write %s: %s\n", lost.output, lost.first_why.c_str());
        else
            std::fprintf(stderr, "start: could not write %s (%d times), the first time: %s\n", lost.output,
                         lost.times, lost.first_why.c_str());
    }
    return !lost_outputs.empty();
}
}  // namespace

void note_output_failure(const char* output, const std::string& why) {
    for (LostOutput& lost : lost_outputs) {
        if (std::strcmp(lost.output, output) == 0) {
            ++lost.times;
            return;
        }
    }
    lost_outputs.push_back({output, why, 1});
}

void output_failures_reset() { lost_outputs.clear(); }

void install_signal_handlers() {
    stack_t stack{};
    stack.ss_sp = signal_stack;
    stack.ss_size = sizeof signal_stack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : ending_signals) sigaddset(&action.sa_mask, sig);
    for (int sig : ending_signals) sigaction(sig, &action, nullptr);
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
    recording_finish();
    console_end_line();
    std::fflush(stdout);
    if (report_lost_outputs() && status == 0) status = exit_output_lost;
    std::fflush(stderr);
    std::exit(status);
}
