// The host file system on large directories: COPY of 10,000 files with
// mixed-case host names against `cp -r --preserve=timestamps` of the same
// directory (both keep the dates), from a directory changed just before
// and from one that settled long ago; lookups that miss the exact-name
// path (lower-case host names) in a 2,000-entry directory; the find of one
// name.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"

namespace {

namespace fs = std::filesystem;

constexpr int copy_file_count = 10000;

struct BigDirs {
    fs::path root;
    BigDirs() {
        char tmpl[] = "/tmp/kit-bench-fs-XXXXXX";
        root = mkdtemp(tmpl);
        const std::string content(1024, 'k');
        // Valid 8.3 names in mixed case: none is found by its upper-case
        // DOS name directly, every lookup goes through the listing.
        fs::create_directories(root / "src" / "MIXED");
        for (int f = 0; f < copy_file_count; ++f) {
            char name[16];
            std::snprintf(name, sizeof name, f % 2 ? "Fi%05d.Dbf" : "fI%05d.dBF", f);
            std::ofstream(root / "src" / "MIXED" / name, std::ios::binary) << content;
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

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The source directory as the case needs it: changed a moment ago (a file
// made and removed in it) or settled an hour back.
void age_source(bool settled) {
    const fs::path mixed = dirs().root / "src" / "MIXED";
    std::ofstream(mixed / "touch.tmp") << "t";
    fs::remove(mixed / "touch.tmp");
    if (settled) fs::last_write_time(mixed, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

// Ours and the peer in turn at every iteration, the setup untimed; the
// iteration time is ours, the counters give both medians and their ratio.
// The program starts cold each time: no listing is kept from the last one.
void BM_CopyAgainstCp(benchmark::State& state) {
    const bool settled = state.range(0) != 0;
    const fs::path dst = dirs().root / "dst";
    const std::string cp = "cp -r --preserve=timestamps '" + (dirs().root / "src" / "MIXED").string() + "' '" +
                           (dst / "CP").string() + "'";
    std::vector<double> ours, peer;
    for (auto _ : state) {
        fs::remove_all(dst / "OURS");
        fs::create_directories(dst / "OURS");
        if (!map_drives(state)) return;
        age_source(settled);
        auto t0 = std::chrono::steady_clock::now();
        int result = dos_system("copy C:\\MIXED D:\\OURS >NUL");
        ours.push_back(seconds_since(t0));
        if (result != 0) state.SkipWithError("COPY failed");

        fs::remove_all(dst / "CP");
        age_source(settled);
        t0 = std::chrono::steady_clock::now();
        result = std::system(cp.c_str());
        peer.push_back(seconds_since(t0));
        if (result != 0) state.SkipWithError("cp failed");
        state.SetIterationTime(ours.back());
    }
    state.SetLabel("peer: cp -r --preserve=timestamps");
    state.counters["ours_ms"] = median(ours) * 1e3;
    state.counters["cp_ms"] = median(peer) * 1e3;
    state.counters["ratio"] = median(ours) / median(peer);
    state.SetItemsProcessed(state.iterations() * copy_file_count);
}
BENCHMARK(BM_CopyAgainstCp)->ArgName("settled")->Arg(0)->Arg(1)->UseManualTime()->Iterations(7)
    ->Unit(benchmark::kMillisecond);

// Every tenth name of the wide directory looked up as the installer writes
// it. Argument 1: the directory settled (dated an hour back); 0: changed
// just before every pass. Either way its listing is kept between lookups.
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
