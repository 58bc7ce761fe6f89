// dbf_lookup_read of the last key in a 100,000-record table, against one
// sequential read of the same file in large blocks: how far the field-by-
// field scan is from the cost of just reading the bytes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dbf/dbf_lookup.h"
#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "support/dbf_table_bytes.h"

namespace {

constexpr int record_count = 100000;

struct Table {
    std::string dir;
    std::string dos_path = "C:\\BIG.DBF";
    std::string last_key;

    Table() {
        char tmpl[] = "/tmp/bench-dbf-XXXXXX";
        dir = mkdtemp(tmpl);
        // Key C(8), name C(30), version C(5): record length 44.
        kit_test::TableBytes t;
        t.fields = {{"KEY", 'C', 8}, {"NAME", 'C', 30}, {"VER", 'C', 5}};
        for (int i = 0; i < record_count; ++i) t.add({std::to_string(i), "PROGRAM", "9.2"});
        std::ofstream(dir + "/BIG.DBF", std::ios::binary) << t.bytes();
        char key[16];
        std::snprintf(key, sizeof key, "%-8d", record_count - 1);
        last_key = key;
        host_reset_for_tests();
        std::string error;
        host_add_medium('C', dir, error);
    }
    ~Table() { std::filesystem::remove_all(dir); }
};

Table& table() {
    static Table t;
    return t;
}

void BM_LookupLastKey(benchmark::State& state) {
    Table& t = table();
    char value[8];
    for (auto _ : state) {
        if (dbf_lookup_read(t.dos_path.c_str(), value, t.last_key.c_str(), 1, 3) != 0)
            state.SkipWithError("lookup failed");
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations() * record_count);
}
BENCHMARK(BM_LookupLastKey)->Unit(benchmark::kMillisecond);

void BM_SequentialRead(benchmark::State& state) {
    Table& t = table();
    std::vector<char> block(64 * 1024);
    for (auto _ : state) {
        std::FILE* f = dos_fopen(t.dos_path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("open failed");
            break;
        }
        std::size_t total = 0, n;
        while ((n = std::fread(block.data(), 1, block.size(), f)) > 0) total += n;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * record_count);
}
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
