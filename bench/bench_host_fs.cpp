// The host file system on large directories: COPY of a 1,000-file directory
// into an empty one, and lookups that miss the exact-name path (lower-case
// host names, names to be created) in a 2,000-entry directory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"

namespace {

namespace fs = std::filesystem;

struct BigDirs {
    fs::path root;
    BigDirs() {
        char tmpl[] = "/tmp/kit-bench-fs-XXXXXX";
        root = mkdtemp(tmpl);
        const std::string content(512, 'k');
        fs::create_directories(root / "src" / "BIG");
        for (int f = 0; f < 1000; ++f) {
            char name[16];
            std::snprintf(name, sizeof name, "F%04d.DBF", f);
            std::ofstream(root / "src" / "BIG" / name, std::ios::binary) << content;
        }
        // Lower-case host names: every DOS lookup misses the exact-name path.
        fs::create_directories(root / "src" / "WIDE");
        for (int f = 0; f < 2000; ++f) {
            char name[16];
            std::snprintf(name, sizeof name, "w%04d.dat", f);
            std::ofstream(root / "src" / "WIDE" / name, std::ios::binary) << "x";
        }
        fs::create_directories(root / "dst");
    }
    ~BigDirs() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

BigDirs& dirs() {
    static BigDirs d;
    return d;
}

bool map_drives(benchmark::State& state) {
    host_reset_for_tests();
    std::string error;
    if (!host_add_medium('C', (dirs().root / "src").string(), error) ||
        !host_add_medium('D', (dirs().root / "dst").string(), error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}

void BM_CopyBigDirectory(benchmark::State& state) {
    if (!map_drives(state)) return;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dirs().root / "dst" / "BIG");
        fs::create_directories(dirs().root / "dst" / "BIG");
        state.ResumeTiming();
        if (dos_system("copy C:\\BIG D:\\BIG") != 0) state.SkipWithError("COPY failed");
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_CopyBigDirectory)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every tenth name of the wide directory looked up as the installer writes
// it. Argument 1: the directory settled (dated an hour back), so its listing
// is kept; 0: changed just before, so every lookup reads it again.
void BM_ResolveWideDirectory(benchmark::State& state) {
    if (!map_drives(state)) return;
    const fs::path wide = dirs().root / "src" / "WIDE";
    auto now = fs::file_time_type::clock::now();
    fs::last_write_time(wide, state.range(0) ? now - std::chrono::hours(1) : now);
    for (auto _ : state) {
        if (!state.range(0)) {
            state.PauseTiming();
            fs::last_write_time(wide, fs::file_time_type::clock::now());
            state.ResumeTiming();
        }
        for (int f = 0; f < 2000; f += 10) {
            char path[32];
            std::snprintf(path, sizeof path, "C:\\WIDE\\W%04d.DAT", f);
            unsigned attrib = 0;
            if (dos_getfileattr(path, &attrib) != 0) state.SkipWithError("lookup failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_ResolveWideDirectory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Find first of one name without wildcards in the wide directory.
void BM_FindOneName(benchmark::State& state) {
    if (!map_drives(state)) return;
    fs::last_write_time(dirs().root / "src" / "WIDE", fs::file_time_type::clock::now() - std::chrono::hours(1));
    for (auto _ : state) {
        DosFind f{};
        if (dos_findfirst("C:\\WIDE\\W1234.DAT", &f, FA_RDONLY | FA_ARCH) != 0)
            state.SkipWithError("not found");
        dos_findclose(&f);
    }
}
BENCHMARK(BM_FindOneName)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
