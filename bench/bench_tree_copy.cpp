// tree_copy of a tree of 2,000 files in 50 directories, against `cp -r` of
// the same tree, so that the cost of the DOS layer (listings, lookups, the
// COPY command) shows next to a plain host copy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "preserve/tree_walk.h"

namespace {

namespace fs = std::filesystem;

constexpr int directory_count = 50;
constexpr int files_per_directory = 40;
constexpr std::size_t file_size = 2048;

struct BenchTree {
    fs::path root;
    BenchTree() {
        char tmpl[] = "/tmp/kit-bench-XXXXXX";
        root = mkdtemp(tmpl);
        const std::string content(file_size, 'k');
        for (int d = 0; d < directory_count; ++d) {
            char dir[16];
            std::snprintf(dir, sizeof dir, "G19%02d", d);
            fs::create_directories(root / "src" / "KOVRA" / dir);
            for (int f = 0; f < files_per_directory; ++f) {
                char name[16];
                std::snprintf(name, sizeof name, "F%04d.DBF", f);
                std::ofstream(root / "src" / "KOVRA" / dir / name, std::ios::binary) << content;
            }
        }
        fs::create_directories(root / "dst");
        fs::create_directories(root / "log");
    }
    ~BenchTree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

BenchTree& tree() {
    static BenchTree t;
    return t;
}

// Drives of a run: C: the tree, D: the destination, L: the log.
bool mount_drives(BenchTree& t, benchmark::State& state) {
    host_reset_for_tests();
    std::string error;
    if (!host_add_medium('C', (t.root / "src").string(), error) ||
        !host_add_medium('D', (t.root / "dst").string(), error) ||
        !host_add_medium('L', (t.root / "log").string(), error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    dos_reopen_stdout("L:\\BENCH.LOG", "wt");
    return true;
}

void BM_TreeCopy(benchmark::State& state) {
    BenchTree& t = tree();
    if (!mount_drives(t, state)) return;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(t.root / "dst" / "SAVE");
        char source[] = "C:\\KOVRA";
        char destination[] = "D:\\SAVE";
        state.ResumeTiming();
        tree_depth = 0;
        int result = tree_copy(source, destination, 0);
        if (result != 0) state.SkipWithError("tree_copy failed");
    }
    dos_close_stdout();
    state.SetItemsProcessed(state.iterations() * directory_count * files_per_directory);
}
BENCHMARK(BM_TreeCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

// The measuring walk alone: listings and the lookup of every entry, no COPY.
void BM_TreeSize(benchmark::State& state) {
    BenchTree& t = tree();
    if (!mount_drives(t, state)) return;
    for (auto _ : state) {
        char source[] = "C:\\KOVRA";
        std::uint32_t total = 0;
        tree_depth = 0;
        if (tree_size(source, &total) != 0) state.SkipWithError("tree_size failed");
        benchmark::DoNotOptimize(total);
    }
    dos_close_stdout();
    state.SetItemsProcessed(state.iterations() * directory_count * files_per_directory);
}
BENCHMARK(BM_TreeSize)->Unit(benchmark::kMillisecond)->Iterations(5);

// The host's COPY alone: one command per directory, as tree_copy issues them.
void BM_CopyCommands(benchmark::State& state) {
    BenchTree& t = tree();
    if (!mount_drives(t, state)) return;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(t.root / "dst" / "COPY");
        for (int d = 0; d < directory_count; ++d) {
            char dir[16];
            std::snprintf(dir, sizeof dir, "G19%02d", d);
            fs::create_directories(t.root / "dst" / "COPY" / dir);
        }
        state.ResumeTiming();
        for (int d = 0; d < directory_count; ++d) {
            char command[80];
            std::snprintf(command, sizeof command, "copy C:\\KOVRA\\G19%02d D:\\COPY\\G19%02d", d, d);
            if (dos_system(command) != 0) state.SkipWithError("COPY failed");
        }
    }
    dos_close_stdout();
    state.SetItemsProcessed(state.iterations() * directory_count * files_per_directory);
}
BENCHMARK(BM_CopyCommands)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CpRecursive(benchmark::State& state) {
    BenchTree& t = tree();
    const std::string command = "cp -r '" + (t.root / "src" / "KOVRA").string() + "' '" +
                                (t.root / "dst" / "CP").string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(t.root / "dst" / "CP");
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp -r failed");
    }
    state.SetItemsProcessed(state.iterations() * directory_count * files_per_directory);
}
BENCHMARK(BM_CpRecursive)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
