// Saving the previous version: tree_copy (the size walk, the listings, the
// attribute reads and one COPY per directory) against
// `cp -r --preserve=timestamps` of the same tree, and tree_size against
// `du -s`, at 2,000, 8,000 and 32,000 files of 2 KiB (40 files in each
// month directory, ten months in each year directory). Every timed run
// starts with the host layer as a new run finds it: no drive listed yet
// and no file's attributes read yet; and every copy of either side starts
// with the disk settled (sync), the last run's copy removed.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "preserve/tree_walk.h"
#include "support/peer_benchmark.h"

namespace {

namespace fs = std::filesystem;

constexpr int files_per_directory = 40;
constexpr int months_per_year = 10;
constexpr std::size_t file_size = 2048;

struct BenchTree {
    fs::path root;
    int files;
    explicit BenchTree(int file_count) : files(file_count) {
        char tmpl[] = "/tmp/kit-bench-tree-XXXXXX";
        root = mkdtemp(tmpl);
        const std::string content(file_size, 'k');
        const int directories = files / files_per_directory;
        for (int d = 0; d < directories; ++d) {
            char dir[32];
            std::snprintf(dir, sizeof dir, "G%04d/M%02d", 1900 + d / months_per_year, d % months_per_year);
            const fs::path where = root / "src" / "KOVRA" / dir;
            fs::create_directories(where);
            for (int f = 0; f < files_per_directory; ++f) {
                char name[16];
                std::snprintf(name, sizeof name, "F%04d.DBF", f);
                std::ofstream(where / name, std::ios::binary) << content;
            }
        }
        fs::create_directories(root / "dst");
        fs::create_directories(root / "log");
    }
    ~BenchTree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string source() const { return (root / "src" / "KOVRA").string(); }
    fs::path copy_of(const char* name) const { return root / "dst" / name; }
};

// The tree of the comparison being run, made when first asked for.
std::unique_ptr<BenchTree> current;

BenchTree& tree(int files) {
    if (!current || current->files != files) {
        current.reset();
        current = std::make_unique<BenchTree>(files);
    }
    return *current;
}

// Drives of a run, with nothing cached: C: the tree, D: the destination,
// L: the log, which standard output is reopened on as the installer does.
bool mount_drives(BenchTree& t) {
    dos_close_stdout();
    host_reset_for_tests();
    std::string error;
    return host_add_medium('C', (t.root / "src").string(), error) &&
           host_add_medium('D', (t.root / "dst").string(), error) &&
           host_add_medium('L', (t.root / "log").string(), error) &&
           dos_reopen_stdout("L:\\BENCH.LOG", "wt") == 0;
}

// Removes what the last run copied, then lets the disk settle: writing back
// the last run's data (or the tree's own) would fall into the next timed
// run of either side at random.
bool fresh_destination(BenchTree& t, const char* name) {
    std::error_code ec;
    fs::remove_all(t.copy_of(name), ec);
    sync();
    return !ec;
}

bool run_tree_copy() {
    char source[] = "C:\\KOVRA";
    char destination[] = "D:\\SAVE";
    tree_depth = 0;
    return tree_copy(source, destination, 0) == tree_copied;
}

bool run_tree_size() {
    char source[] = "C:\\KOVRA";
    std::uint32_t total = 0;
    tree_depth = 0;
    return tree_size(source, &total) == tree_walked && total == current->files * file_size;
}

}  // namespace

int main(int argc, char** argv) {
    for (int files : {2000, 8000, 32000}) {
        char what[80];
        std::snprintf(what, sizeof what, "tree_copy, %d files in %d directories", files,
                      files / files_per_directory);
        const int rounds = files >= 32000 ? 7 : 21;  // the disk makes single runs noisy
        bench::compare({what,
                        {"tree_copy",
                         [files] {
                             BenchTree& t = tree(files);
                             return fresh_destination(t, "SAVE") && mount_drives(t);
                         },
                         run_tree_copy},
                        {"cp -r --preserve=timestamps",
                         [files] { return fresh_destination(tree(files), "CP"); },
                         [] {
                             return bench::run_quietly({"cp", "-r", "--preserve=timestamps", current->source(),
                                                        current->copy_of("CP").string()});
                         }},
                        rounds});
    }
    for (int files : {2000, 8000, 32000}) {
        char what[80];
        std::snprintf(what, sizeof what, "tree_size, %d files in %d directories", files,
                      files / files_per_directory);
        bench::compare({what,
                        {"tree_size", [files] { return mount_drives(tree(files)); }, run_tree_size},
                        {"du -s", [files] { return tree(files).files == files; },
                         [] { return bench::run_quietly({"du", "-s", current->source()}); }}});
    }
    return bench::bench_main(argc, argv);
}
