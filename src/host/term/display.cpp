// The screen's life on the host: the terminal renderer is started when the
// program sets up its display, shows video memory at key waits (and, at most
// every 30 ms, when the program asks), and is closed at the end.
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "host/bios.h"
#include "host/dos.h"
#include "host/host.h"
#include "host/term/renderer.h"
#include "host/term/term_state.h"

namespace {
std::FILE* renderer_out = nullptr;
std::FILE* renderer_in = nullptr;
long long last_present_ms = 0;
constexpr long long present_interval_ms = 30;

long long monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

std::FILE* stream_on_copy_of(int fd, const char* mode) {
    if (fd < 0) return nullptr;
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return nullptr;
    std::FILE* f = fdopen(copy, mode);
    if (!f) ::close(copy);
    return f;
}

void close_streams() {
    if (renderer_out) std::fclose(renderer_out);
    if (renderer_in) std::fclose(renderer_in);
    renderer_out = renderer_in = nullptr;
}

CursorLook cursor_look() {
    if (!video_cursor_visible()) return CursorLook::hidden;
    int start = 0, end = 0;
    bios_get_cursor_shape(&start, &end);
    // A cursor reaching from the top half of the cell down is a block.
    return end - start >= 4 ? CursorLook::block : CursorLook::normal;
}
}  // namespace

bool term_display_active() { return renderer_is_open(); }

void host_display_open() {
    if (term_screen_mode != ScreenMode::terminal || renderer_is_open()) return;
    renderer_out = stream_on_copy_of(term_out_fd, "w");
    renderer_in = term_in_fd >= 0 ? stream_on_copy_of(term_in_fd, "r") : std::fopen("/dev/null", "re");
    renderer_set_monochrome(bios_video_mode() == 7);
    if (!renderer_out || !renderer_in || !renderer_open(renderer_out, renderer_in, nullptr)) {
        close_streams();
        std::fprintf(stderr, "start: cannot use this terminal for the screen (TERM unknown?); "
                             "try --screen none\n");
        dos_exit(exit_usage);
    }
    console_hold(true);
    last_present_ms = 0;
    display_present(true);
}

void display_close() {
    if (!renderer_is_open()) return;
    // The program's last screen (normally cleared) is shown before the
    // terminal is given back.
    display_present(true);
    renderer_close();
    close_streams();
}

void display_present(bool force) {
    if (!renderer_is_open()) return;
    long long now = monotonic_ms();
    if (!force && now - last_present_ms < present_interval_ms) return;
    last_present_ms = now;
    int row = 0, col = 0;
    bios_get_cursor(&row, &col);
    renderer_draw(video_memory, row, col, cursor_look(), bios_blink());
}

std::uint16_t display_read_key(int timeout_ms) {
    if (!renderer_is_open()) host_display_open();
    for (;;) {
        std::uint16_t key = renderer_read_key(timeout_ms);
        if (key == key_swap_media) {
            // The screen belongs to the program: the bell alone tells that
            // the medium changed.
            host_swap_media();
            dump_note_swap();
            renderer_bell();
        } else if (key != 0) {
            return key;
        } else if (renderer_input_closed()) {
            // The terminal hung up; end as the hang-up signal would.
            std::raise(SIGHUP);
            dos_exit(128 + SIGHUP);
        } else {
            display_present(true);   // a resize repaints; a timeout shows the idle hook's drawing
        }
        if (timeout_ms >= 0) return 0;
    }
}

void display_flush_keys() { renderer_flush_input(); }

void display_bell() {
    if (renderer_is_open()) {
        renderer_bell();
    } else if (term_out_fd >= 0) {
        ssize_t ignored = ::write(term_out_fd, "\a", 1);
        (void)ignored;
    }
}
