// The built-in extractor against Info-ZIP's unzip on the same 24 MB kit
// archive (made by the standard zip tool): dBASE-like text that deflates
// well, random data that does not, and 200 small files. The peak memory of
// the extractor's child process is reported as a counter (KiB).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"

namespace {

namespace fs = std::filesystem;

struct Kit {
    fs::path root;
    bool ok = false;
    Kit() {
        char tmpl[] = "/tmp/kit-bench-extract-XXXXXX";
        root = mkdtemp(tmpl);
        fs::path payload = root / "payload";
        fs::create_directories(payload / "FORMS");
        std::mt19937 random(5);
        for (int f = 0; f < 10; ++f) {
            std::ofstream out(payload / ("TABLE" + std::to_string(f) + ".DBF"), std::ios::binary);
            for (int r = 0; r < 10000; ++r) {
                char record[128];
                int n = std::snprintf(record, sizeof record, " %08u IVANOV PETR SIDOROVICH %10u.%02u 1999030%u %-30s",
                                      static_cast<unsigned>(random()), static_cast<unsigned>(random() % 100000),
                                      static_cast<unsigned>(random() % 100), r % 9, "BUHGALTERIA");
                out.write(record, n);
            }
        }
        for (int f = 0; f < 5; ++f) {
            std::ofstream out(payload / ("PROG" + std::to_string(f) + ".OVL"), std::ios::binary);
            std::string block(1 << 16, '\0');
            for (int b = 0; b < 40; ++b) {
                for (char& c : block) c = static_cast<char>(random());
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
            }
        }
        for (int f = 0; f < 200; ++f)
            std::ofstream(payload / "FORMS" / ("F" + std::to_string(f) + ".FRM"), std::ios::binary)
                << std::string(2000 + f * 10, static_cast<char>('a' + f % 26));
        fs::create_directories(root / "a");
        fs::create_directories(root / "c");
        std::string command = "cd " + payload.string() + " && zip -qr " + (root / "a/KIT.EXE").string() + " .";
        ok = std::system(command.c_str()) == 0;
    }
    ~Kit() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Kit& kit() {
    static Kit k;
    return k;
}

void fresh_target() {
    fs::remove_all(kit().root / "c/PKG");
    fs::create_directories(kit().root / "c/PKG");
}

void BM_ExtractBuiltIn(benchmark::State& state) {
    if (!kit().ok) {
        state.SkipWithError("the zip tool did not make the archive");
        return;
    }
    host_reset_for_tests();
    std::string error;
    if (!host_add_medium('A', (kit().root / "a").string(), error) ||
        !host_add_medium('C', (kit().root / "c").string(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        fresh_target();
        dos_setdisk(2);
        dos_chdir("C:\\PKG");
        state.ResumeTiming();
        if (dos_system("A:\\KIT.EXE >NUL") != 0) state.SkipWithError("the archive did not unpack");
    }
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    state.counters["child_peak_KiB"] = static_cast<double>(usage.ru_maxrss);
}
BENCHMARK(BM_ExtractBuiltIn)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExtractUnzip(benchmark::State& state) {
    if (!kit().ok) {
        state.SkipWithError("the zip tool did not make the archive");
        return;
    }
    std::string command = "unzip -qo " + (kit().root / "a/KIT.EXE").string() + " -d " +
                          (kit().root / "c/PKG").string();
    for (auto _ : state) {
        state.PauseTiming();
        fresh_target();
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
    }
}
BENCHMARK(BM_ExtractUnzip)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
