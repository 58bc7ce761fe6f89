// Keys from the terminal: bytes are read as they come and decoded into BIOS
// codes. ESC alone is the Esc key only when nothing follows it within a
// short delay; the bytes of a sequence that has begun are waited for a
// little longer, then dropped if it never ends. While the terminal is too
// small to show the screen, keys are read and dropped.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "host/term/renderer.h"
#include "host/term/renderer_internal.h"
#include "host/term/terminal_keys.h"

namespace {

constexpr int default_escape_ms = 80;
constexpr int sequence_ms = 500;

// ESCDELAY, as curses programs read it, may set the Esc key's delay.
int escape_ms() {
    static const int ms = [] {
        const char* s = std::getenv("ESCDELAY");
        int value = s ? std::atoi(s) : 0;
        return value > 0 && value <= 5000 ? value : default_escape_ms;
    }();
    return ms;
}

int delay_for(const std::string& pending) { return pending == "\x1b" ? escape_ms() : sequence_ms; }

bool screen_must_be_redrawn() { return renderer_size_changed || renderer_repaint_needed; }

}  // namespace

std::uint16_t renderer_read_key(int timeout_ms) {
    RendererTerminal& t = renderer_terminal;
    if (!t.open || t.input_closed) return 0;
    const long long start = renderer_clock_ms();
    std::string& pending = t.pending_input;
    for (;;) {
        long long now = renderer_clock_ms();
        if (!pending.empty()) {
            bool complete = now - t.pending_since_ms >= delay_for(pending);
            DecodedKey key = decode_terminal_key(t.caps.keys, pending, complete);
            if (key.length > 0) {
                pending.erase(0, key.length);
                if (key.code != 0 && !t.too_small) return key.code;
                continue;
            }
        }
        if (screen_must_be_redrawn()) return 0;
        int wait = -1;
        if (timeout_ms >= 0) {
            long long left = start + timeout_ms - now;
            if (left <= 0 && pending.empty()) return 0;
            wait = left < 0 ? 0 : static_cast<int>(left);
        }
        if (!pending.empty()) {
            long long left = t.pending_since_ms + delay_for(pending) - now;
            int sequence_wait = left < 0 ? 0 : static_cast<int>(left);
            if (wait < 0 || sequence_wait < wait) wait = sequence_wait;
        }
        pollfd ready{t.in_fd, POLLIN, 0};
        int n = poll(&ready, 1, wait);
        if (n < 0 && errno != EINTR) return 0;
        if (n <= 0) {
            if (timeout_ms >= 0 && renderer_clock_ms() - start >= timeout_ms && !pending.empty() &&
                renderer_clock_ms() - t.pending_since_ms < delay_for(pending))
                return 0;   // the caller's time is up; the sequence stays for the next read
            continue;
        }
        char bytes[256];
        ssize_t got = ::read(t.in_fd, bytes, sizeof bytes);
        if (got > 0) {
            pending.append(bytes, static_cast<std::size_t>(got));
            t.pending_since_ms = renderer_clock_ms();
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            t.input_closed = true;   // the terminal has gone
            return 0;
        }
    }
}

bool renderer_input_closed() { return renderer_terminal.open && renderer_terminal.input_closed; }

void renderer_flush_input() {
    RendererTerminal& t = renderer_terminal;
    if (!t.open) return;
    if (isatty(t.in_fd)) tcflush(t.in_fd, TCIFLUSH);
    t.pending_input.clear();
}
