// The program's standard output: first the console (CP866 converted to
// UTF-8 for the terminal, held back while the screen is in use), later the
// file it is reopened on, or nothing once it is closed. It lives with the
// files, below the terminal side: the renderer only asks it to hold the
// console text back while it owns the terminal.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "host/cp866.h"
#include "host/dos.h"
#include "host/fs/fs_internal.h"
#include "host/host_internal.h"

namespace {
std::FILE* console = nullptr;    // the console stream; lives for the whole program
std::FILE* sink = nullptr;       // where writes go after dos_close_stdout
std::FILE* current = nullptr;    // what dos_stdout() gives
bool holding = false;
std::string held;                // UTF-8 text waiting for the terminal to be restored
bool line_open = false;          // the console's last character is no line break

// false when the console could not take the text.
bool console_put(const std::string& text) {
    if (text.empty()) return true;
    std::fflush(stdout);
    if (fs_write_all(STDOUT_FILENO, text.data(), text.size()) != text.size()) return false;
    line_open = text.back() != '\n';
    return true;
}

// A console that cannot take the text (a closed or full output) fails the
// write: stdio marks the stream, and dos_printf returns a negative count.
ssize_t console_write(void*, const char* data, size_t size) {
    std::string text = cp866::to_utf8(std::string_view(data, size));
    if (holding) {
        held += text;
        return static_cast<ssize_t>(size);
    }
    if (!console_put(text)) return 0;
    return static_cast<ssize_t>(size);
}

ssize_t sink_write(void*, const char*, size_t size) { return static_cast<ssize_t>(size); }

std::FILE* open_console() {
    if (!console) {
        console = fopencookie(nullptr, "w", {nullptr, console_write, nullptr, nullptr});
        // Unbuffered: text reaches the terminal (or the held buffer) in the
        // order it was written, whatever else writes to the terminal.
        if (console) std::setvbuf(console, nullptr, _IONBF, 0);
    }
    return console;
}

std::FILE* open_sink() {
    if (!sink) sink = fopencookie(nullptr, "w", {nullptr, sink_write, nullptr, nullptr});
    return sink;
}

bool is_own_stream(std::FILE* f) { return f == nullptr || f == console || f == sink; }

// A file standard output still stands on when the program ends (a test
// that never closed its log) is closed, so that nothing of it stays
// behind unwritten or unfreed.
void close_reopened_at_exit() {
    if (!is_own_stream(current)) std::fclose(current);
    current = nullptr;
}
}  // namespace

std::FILE* dos_stdout() {
    if (!current) current = open_console();
    return current;
}

int dos_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vfprintf(dos_stdout(), format, args);
    va_end(args);
    return n;
}

int dos_reopen_stdout(const char* path, const char* mode) {
    std::FILE* f = dos_fopen(path, mode);
    if (!f) return -1;
    static const bool closes_at_exit = std::atexit(close_reopened_at_exit) == 0;
    (void)closes_at_exit;
    std::FILE* old = dos_stdout();
    std::fflush(old);
    if (!is_own_stream(old)) std::fclose(old);
    current = f;
    return 0;
}

void dos_close_stdout() {
    std::FILE* old = dos_stdout();
    std::fflush(old);
    if (!is_own_stream(old)) std::fclose(old);
    current = open_sink();
}

void host_stdout_reset() {
    if (current && !is_own_stream(current)) std::fclose(current);
    current = open_console();
    holding = false;
    held.clear();
    line_open = false;
}

void console_hold(bool hold) { holding = hold; }

void console_release_held() {
    holding = false;
    console_put(held);   // nowhere left to report a failure
    held.clear();
}

void console_end_line() {
    if (line_open && !holding) console_put("\n");
}
