// Bytes the terminal renderer sends: for one attribute of one cell, and for
// a repaint of the whole screen, on an xterm-256color terminal in memory.
#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/bios.h"
#include "host/term/renderer.h"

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

void BM_OneCellAttribute(benchmark::State& state) {
    MemoryTerminal t;
    t.draw();
    off_t before = t.size();
    long frames = 0;
    for (auto _ : state) {
        t.cells[12][40].attr ^= 0x08;
        t.draw();
        ++frames;
    }
    state.counters["bytes_per_frame"] = static_cast<double>(t.size() - before) / static_cast<double>(frames);
}
BENCHMARK(BM_OneCellAttribute);

void BM_FullRepaint(benchmark::State& state) {
    MemoryTerminal t;
    t.draw();
    off_t before = t.size();
    long frames = 0;
    for (auto _ : state) {
        // Every cell changes attribute (and so does every frame after it).
        for (auto& row : t.cells)
            for (auto& cell : row) cell.attr ^= 0x08;
        t.draw();
        ++frames;
    }
    state.counters["bytes_per_frame"] = static_cast<double>(t.size() - before) / static_cast<double>(frames);
}
BENCHMARK(BM_FullRepaint);

}  // namespace

BENCHMARK_MAIN();
