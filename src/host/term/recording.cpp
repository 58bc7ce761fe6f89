// --record FILE: the run as an asciicast v2 recording, which asciinema
// plays (asciinema play FILE, asciinema cat FILE). At a terminal it holds
// every byte sent to the terminal with the moment it was sent; without one
// (--screen none) it holds the screen at every key wait as a full frame,
// paced by the run: a frame follows the one before by the time the run's
// clock moved between them, and by at least a second, so each screen can
// be read. The file is written under a temporary name beside it as the run
// goes, and renamed into place at the end (or when a signal ends the run at
// a terminal), so a recording is never left half written under its name.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "host/bios.h"
#include "host/cp866.h"
#include "host/host.h"
#include "host/output_file.h"
#include "host/term/term_state.h"

namespace {
constexpr const char* recording_output = "the recording";
// The shortest time a screen stays in a recording without a terminal.
constexpr long long least_frame_ms = 1000;

OutputFile file;
bool active = false;
bool header_written = false;
bool headless = false;
long long started_ms = 0;         // monotonic, for terminal recordings
long long last_frame_ms = -1;     // recording time of the last headless frame
long long last_clock_ms = 0;      // the run's clock at that frame
int frames = 0;

// The temporary and final names, for the signal handler, which may only
// call rename.
char emergency_from[4096];
char emergency_to[4096];

long long monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

void write_out(const std::string& text) {
    if (!active || file.failed) return;
    if (!output_write(file, text.data(), text.size())) note_output_failure(recording_output, file.error);
}

// A JSON string of terminal output: quotes, backslashes and control
// characters escaped; bytes that are not UTF-8 become U+FFFD.
std::string json_string(const std::string& bytes) {
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
            ++i;
        } else if (b < 0x20 || b == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", b);
            out += esc;
            ++i;
        } else if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else {
            int length = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
            bool valid = length > 0 && i + length <= bytes.size();
            for (int k = 1; valid && k < length; ++k)
                valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
            if (valid) {
                out.append(bytes, i, static_cast<std::size_t>(length));
                i += static_cast<std::size_t>(length);
            } else {
                out += "\xEF\xBF\xBD";
                ++i;
            }
        }
    }
    return out + "\"";
}

void write_header(int width, int height) {
    if (header_written) return;
    header_written = true;
    const char* term = std::getenv("TERM");
    std::string header = "{\"version\": 2, \"width\": " + std::to_string(width) + ", \"height\": " +
                         std::to_string(height) + ", \"timestamp\": " + std::to_string(std::time(nullptr)) +
                         ", \"title\": \"start\", \"env\": {\"TERM\": " +
                         json_string(headless || !term ? "xterm-256color" : term) + "}}\n";
    write_out(header);
}

void write_event(long long ms, const std::string& data) {
    if (data.empty()) return;
    char when[32];
    std::snprintf(when, sizeof when, "[%lld.%03lld, \"o\", ", ms / 1000, ms % 1000);
    write_out(when + json_string(data) + "]\n");
}

// CGA colour numbers in ANSI order.
constexpr int cga_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The SGR sequence that shows an attribute as the display would: 16
// colours with blink or bright backgrounds, or the monochrome display's
// reverse, underline and bold.
std::string sgr_of(std::uint8_t attr, bool blink, bool mono) {
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    bool high = attr & 0x80;
    std::string s = "\x1b[0";
    if (high && blink) s += ";5";
    if (mono) {
        bool reverse = bg == 2 || bg == 3 || bg == 6 || bg == 7;
        if (reverse) s += ";7";
        if ((attr & 0x77) == 0x01) s += ";4";
        if (!reverse && (fg & 8)) s += ";1";
        return s + "m";
    }
    if (high && !blink) bg |= 8;
    s += ";" + std::to_string((fg & 8 ? 90 : 30) + cga_to_ansi[fg & 7]);
    s += ";" + std::to_string((bg & 8 ? 100 : 40) + cga_to_ansi[bg & 7]);
    return s + "m";
}

// The whole screen as one frame: every row addressed, the colours set
// where they change, the cursor put where the program has it.
std::string screen_frame() {
    bool blink = bios_blink(), mono = bios_video_mode() == 7;
    std::string out = "\x1b[?25l";
    for (int r = 0; r < screen_rows; ++r) {
        out += "\x1b[" + std::to_string(r + 1) + ";1H";
        int last_attr = -1;
        for (int c = 0; c < screen_cols; ++c) {
            const VideoCell& cell = video_memory[r][c];
            if (cell.attr != last_attr) {
                out += sgr_of(cell.attr, blink, mono);
                last_attr = cell.attr;
            }
            cp866::append_glyph_utf8(out, cell.ch);
        }
    }
    out += "\x1b[0m";
    int row = 0, col = 0;
    bios_get_cursor(&row, &col);
    if (row >= 0 && row < screen_rows && col >= 0 && col < screen_cols)
        out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
    if (video_cursor_visible()) out += "\x1b[?25h";
    return out;
}

void headless_frame() {
    if (!active || !headless) return;
    write_header(screen_cols, screen_rows);
    long long clock = clock_now_ms();
    long long moved = clock - last_clock_ms;
    long long at = last_frame_ms < 0 ? 0 : last_frame_ms + (moved > least_frame_ms ? moved : least_frame_ms);
    if (frames == 0) write_event(0, "\x1b[H\x1b[2J");
    write_event(at, screen_frame());
    last_frame_ms = at;
    last_clock_ms = clock;
    ++frames;
}

void copy_name(char* to, std::size_t size, const std::string& from) {
    std::snprintf(to, size, "%s", from.size() < size ? from.c_str() : "");
}
}  // namespace

void recording_reset() {
    if (active) output_discard(file);
    file = OutputFile{};
    active = header_written = headless = false;
    frames = 0;
    last_frame_ms = -1;
    emergency_from[0] = emergency_to[0] = 0;
}

bool recording_configure(const std::string& path, bool without_terminal, std::string& error) {
    recording_reset();
    if (path.empty()) return true;
    if (!output_open(file, path)) {
        error = "--record " + file.error;
        return false;
    }
    active = true;
    headless = without_terminal;
    started_ms = monotonic_ms();
    last_clock_ms = clock_now_ms();
    copy_name(emergency_from, sizeof emergency_from, file.temporary);
    copy_name(emergency_to, sizeof emergency_to, file.path);
    return true;
}

void recording_terminal_size(int rows, int cols) {
    if (!active || headless) return;
    write_header(cols < screen_cols ? cols : screen_cols, rows < screen_rows ? rows : screen_rows);
}

void recording_terminal_output(const std::string& bytes) {
    if (!active || headless) return;
    write_header(screen_cols, screen_rows);
    write_event(monotonic_ms() - started_ms, bytes);
}

void recording_screen_at_key_wait() { headless_frame(); }

void recording_finish() {
    if (!active) return;
    headless_frame();   // the last screen, as exit.txt shows it
    write_header(screen_cols, screen_rows);
    bool said = file.failed;   // a write failed, and was noted then
    if (!output_commit(file) && !said) note_output_failure(recording_output, file.error);
    active = false;
    emergency_from[0] = emergency_to[0] = 0;
}

void recording_finish_on_signal() {
    // Every event was written whole (the terminal's frames go out with the
    // ending signals blocked): what is there is the run up to this moment.
    if (emergency_from[0] && emergency_to[0]) {
        int saved = errno;
        std::rename(emergency_from, emergency_to);
        errno = saved;
        emergency_from[0] = 0;
    }
}
