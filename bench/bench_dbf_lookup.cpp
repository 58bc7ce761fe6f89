// dbf_lookup_read of the last key of a table (every record scanned) against
// one sequential read of the same file in 64 KiB blocks, at 10,000, 100,000
// and 1,000,000 records: how far the lookup is from the cost of reading the
// bytes. Both sides open the file on every run (the lookup through the DOS
// drive, the peer by its host path) and find it in the page cache.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dbf/dbf_lookup.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "support/dbf_table_bytes.h"
#include "support/peer_benchmark.h"

namespace {

// Key C(8), name C(30), version C(5): 44-byte records, as the package's
// version tables are laid out but longer.
struct Table {
    std::string dir;
    std::string host_path;
    std::string last_key;

    explicit Table(int records) {
        char tmpl[] = "/tmp/kit-bench-dbf-XXXXXX";
        dir = mkdtemp(tmpl);
        host_path = dir + "/BIG.DBF";
        kit_test::TableBytes t;
        t.fields = {{"KEY", 'C', 8}, {"NAME", 'C', 30}, {"VER", 'C', 5}};
        t.records.reserve(static_cast<std::size_t>(records));
        for (int i = 0; i < records; ++i) t.add({std::to_string(i), "PROGRAM", "9.2"});
        std::ofstream(host_path, std::ios::binary) << t.bytes();
        last_key = kit_test::pad(std::to_string(records - 1), 8);
    }
    ~Table() { std::filesystem::remove_all(dir); }
};

// The table of the comparison being run, made when first asked for and
// mounted as drive C:.
std::unique_ptr<Table> current;
int current_records = 0;

bool mount_table(int records) {
    if (current_records != records) {
        current.reset();
        current = std::make_unique<Table>(records);
        current_records = records;
        host_reset_for_tests();
        std::string error;
        if (!host_add_medium('C', current->dir, error)) return false;
    }
    return true;
}

bool lookup_last_key() {
    char value[8];
    return dbf_lookup_read("C:\\BIG.DBF", value, current->last_key.c_str(), 1, 3) == 0;
}

bool read_whole_file() {
    const int fd = open(current->host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    static std::vector<char> block(64 * 1024);
    ssize_t n;
    while ((n = read(fd, block.data(), block.size())) > 0) {
    }
    close(fd);
    return n == 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int records : {10000, 100000, 1000000}) {
        char what[80];
        std::snprintf(what, sizeof what, "dbf_lookup_read, last of %d records", records);
        auto prepare = [records] { return mount_table(records); };
        bench::compare({what,
                        {"dbf_lookup_read", prepare, lookup_last_key},
                        {"one sequential read of the file", prepare, read_whole_file},
                        records >= 1000000 ? 7 : 21});
    }
    return bench::bench_main(argc, argv);
}
