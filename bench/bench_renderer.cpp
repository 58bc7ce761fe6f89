// The terminal renderer after one cell's attribute changed, and at the
// clock's tick while a field shows the cursor, against a repaint of every
// cell (what a renderer that does not track changes sends each frame), on
// an xterm-256color terminal in memory: time and bytes a frame.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/bios.h"
#include "host/term/renderer.h"
#include "support/peer_benchmark.h"

namespace {

struct MemoryTerminal {
    int fd;
    std::FILE* out;
    std::FILE* in;
    VideoCell cells[screen_rows][screen_cols];

    MemoryTerminal() {
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        fd = memfd_create("terminal", 0);
        out = fdopen(fd, "w+");
        in = std::fopen("/dev/null", "r");
        for (int r = 0; r < screen_rows; ++r)
            for (int c = 0; c < screen_cols; ++c)
                cells[r][c] = {static_cast<std::uint8_t>(0x80 + (r + c) % 64), static_cast<std::uint8_t>(0x13 + r)};
        renderer_open(out, in, "xterm-256color");
    }
    ~MemoryTerminal() {
        renderer_close();
        std::fclose(out);
        std::fclose(in);
    }
    off_t size() {
        std::fflush(out);
        return lseek(fd, 0, SEEK_END);
    }
    void draw() { renderer_draw(cells, 0, 0, CursorLook::hidden, true); }
};

// One terminal for both sides: each draw sends what changed since the last.
std::unique_ptr<MemoryTerminal> terminal;
off_t one_cell_bytes = 0, repaint_bytes = 0;
long one_cell_frames = 0, repaint_frames = 0;

MemoryTerminal& memory_terminal() {
    if (!terminal) {
        terminal = std::make_unique<MemoryTerminal>();
        terminal->draw();
    }
    return *terminal;
}

// One frame, and the bytes it sent added to *bytes.
bool draw_counted(off_t* bytes, long* frames) {
    MemoryTerminal& t = memory_terminal();
    const off_t before = t.size();
    t.draw();
    *bytes += t.size() - before;
    ++*frames;
    return true;
}

// The clock's tick while a path field shows the cursor: one digit of the
// clock box changes, and the cursor must end where it stood.
constexpr int field_row = 15, field_col = 30;
off_t tick_bytes = 0, tick_repaint_bytes = 0;
long tick_frames = 0, tick_repaint_frames = 0;

bool draw_with_cursor_counted(off_t* bytes, long* frames) {
    MemoryTerminal& t = memory_terminal();
    const off_t before = t.size();
    renderer_draw(t.cells, field_row, field_col, CursorLook::normal, true);
    *bytes += t.size() - before;
    ++*frames;
    return true;
}

std::string tick_note() {
    char text[96];
    std::snprintf(text, sizeof text, "bytes a frame: %.1f vs %.1f",
                  static_cast<double>(tick_bytes) / static_cast<double>(tick_frames),
                  static_cast<double>(tick_repaint_bytes) / static_cast<double>(tick_repaint_frames));
    return text;
}

std::string bytes_note() {
    char text[96];
    std::snprintf(text, sizeof text, "bytes a frame: %.1f vs %.1f",
                  static_cast<double>(one_cell_bytes) / static_cast<double>(one_cell_frames),
                  static_cast<double>(repaint_bytes) / static_cast<double>(repaint_frames));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // The yardstick is what a renderer that does not track changes sends:
    // the whole screen, every frame.
    bench::compare({"renderer_draw, one cell's attribute changed",
                    {"renderer_draw",
                     [] {
                         memory_terminal().cells[12][40].attr ^= 0x08;
                         return true;
                     },
                     [] { return draw_counted(&one_cell_bytes, &one_cell_frames); }},
                    {"a repaint of every cell",
                     [] {
                         for (auto& row : memory_terminal().cells)
                             for (auto& cell : row) cell.attr ^= 0x08;
                         return true;
                     },
                     [] { return draw_counted(&repaint_bytes, &repaint_frames); }},
                    101,
                    bytes_note});
    bench::compare({"renderer_draw, the clock's tick with the cursor in a field",
                    {"renderer_draw",
                     [] {
                         VideoCell& digit = memory_terminal().cells[19][70];
                         digit.ch = static_cast<std::uint8_t>(digit.ch == '9' ? '0' : '9');
                         return true;
                     },
                     [] { return draw_with_cursor_counted(&tick_bytes, &tick_frames); }},
                    {"a repaint of every cell",
                     [] {
                         for (auto& row : memory_terminal().cells)
                             for (auto& cell : row) cell.attr ^= 0x08;
                         return true;
                     },
                     [] { return draw_with_cursor_counted(&tick_repaint_bytes, &tick_repaint_frames); }},
                    101,
                    tick_note});
    const int status = bench::bench_main(argc, argv);
    terminal.reset();  // the renderer is closed before the program's statics go
    return status;
}
