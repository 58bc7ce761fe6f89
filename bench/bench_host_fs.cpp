// The host file system on large directories, each against what a user
// would run or what the host itself costs:
// - COPY of a directory of 10,000 files of 1 KiB with mixed-case host
//   names (every lookup goes through the listing) against
//   `cp -r --preserve=timestamps` (both keep the dates), from a directory
//   changed just before and from one that settled an hour ago; every run
//   starts with nothing listed, as a new run of the program would;
// - find first / find next over the same 10,000 files against `ls -l`;
// - lookups of 200 lower-case names in a 2,000-entry directory (DOS names
//   in upper case, so the listing answers) against stat(2) of the same
//   host names, in a directory changed just before each pass;
// - find first of one name without wildcards in that directory (one
//   lookup, no pass over the listing) against stat(2) of its host name.
#include <sys/stat.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "support/peer_benchmark.h"

namespace {

namespace fs = std::filesystem;

constexpr int copy_file_count = 10000;
constexpr int wide_file_count = 2000;

struct BigDirs {
    fs::path root;
    BigDirs() {
        char tmpl[] = "/tmp/kit-bench-fs-XXXXXX";
        root = mkdtemp(tmpl);
        const std::string content(1024, 'k');
        // Valid 8.3 names in mixed case: none is found under its upper-case
        // DOS name directly.
        fs::create_directories(root / "src" / "MIXED");
        for (int f = 0; f < copy_file_count; ++f) {
            char name[16];
            std::snprintf(name, sizeof name, f % 2 ? "Fi%05d.Dbf" : "fI%05d.dBF", f);
            std::ofstream(root / "src" / "MIXED" / name, std::ios::binary) << content;
        }
        fs::create_directories(root / "src" / "WIDE");
        for (int f = 0; f < wide_file_count; ++f) {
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
    fs::path mixed() const { return root / "src" / "MIXED"; }
    fs::path wide() const { return root / "src" / "WIDE"; }
};

std::unique_ptr<BigDirs> dirs;

BigDirs& big() {
    if (!dirs) dirs = std::make_unique<BigDirs>();
    return *dirs;
}

// C: the sources, D: the destinations, nothing listed yet.
bool mount_drives() {
    host_reset_for_tests();
    std::string error;
    return host_add_medium('C', (big().root / "src").string(), error) &&
           host_add_medium('D', (big().root / "dst").string(), error);
}

// A directory as the case needs it: changed a moment ago (a file made and
// removed in it) or settled an hour back.
bool age(const fs::path& dir, bool settled) {
    std::ofstream(dir / "touch.tmp") << "t";
    std::error_code ec;
    fs::remove(dir / "touch.tmp", ec);
    if (settled) fs::last_write_time(dir, fs::file_time_type::clock::now() - std::chrono::hours(1), ec);
    return !ec;
}

bool fresh(const char* name, bool make) {
    std::error_code ec;
    fs::remove_all(big().root / "dst" / name, ec);
    if (make) fs::create_directories(big().root / "dst" / name, ec);
    return !ec;
}

bool copy_ours() { return dos_system("copy C:\\MIXED D:\\OURS >NUL") == 0; }

bool copy_with_cp() {
    return bench::run_quietly(
        {"cp", "-r", "--preserve=timestamps", big().mixed().string(), (big().root / "dst" / "CP").string()});
}

bool list_ours() {
    int n = 0;
    DosFind f{};
    for (int r = dos_findfirst("C:\\MIXED\\*.*", &f, FA_RDONLY | FA_ARCH); r == 0; r = dos_findnext(&f)) ++n;
    return n == copy_file_count;
}

bool lookups_ours() {
    for (int f = 0; f < wide_file_count; f += 10) {
        char path[32];
        std::snprintf(path, sizeof path, "C:\\WIDE\\W%04d.DAT", f);
        unsigned attrib = 0;
        if (dos_getfileattr(path, &attrib) != 0) return false;
    }
    return true;
}

bool lookups_by_stat() {
    for (int f = 0; f < wide_file_count; f += 10) {
        char name[16];
        std::snprintf(name, sizeof name, "w%04d.dat", f);
        struct stat st {};
        if (stat((big().wide() / name).c_str(), &st) != 0) return false;
    }
    return true;
}

bool find_one() {
    DosFind f{};
    const bool found = dos_findfirst("C:\\WIDE\\W1234.DAT", &f, FA_RDONLY | FA_ARCH) == 0;
    dos_findclose(&f);
    return found;
}

bool stat_one() {
    struct stat st {};
    return stat((big().wide() / "w1234.dat").c_str(), &st) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (bool settled : {false, true}) {
        std::string what = std::string("COPY of 10000 mixed-case files, directory ") +
                           (settled ? "settled an hour ago" : "changed just before");
        bench::compare({what,
                        {"COPY", [settled] { return fresh("OURS", true) && mount_drives() && age(big().mixed(), settled); },
                         copy_ours},
                        {"cp -r --preserve=timestamps", [settled] { return fresh("CP", false) && age(big().mixed(), settled); },
                         copy_with_cp},
                        7});
    }
    bench::compare({"find first/next of 10000 files",
                    {"dos_findfirst", [] { return mount_drives() && age(big().mixed(), false); }, list_ours},
                    {"ls -l", [] { return age(big().mixed(), false); },
                     [] { return bench::run_quietly({"ls", "-l", big().mixed().string()}); }}});
    // The drives stay mapped from pass to pass here: the listing is kept
    // while the directory changes around it.
    static bool mounted = false;
    bench::compare({"200 lookups of lower-case names in 2000, directory changed just before",
                    {"dos_getfileattr",
                     [] {
                         mounted = mounted || mount_drives();
                         return mounted && age(big().wide(), false);
                     },
                     lookups_ours},
                    {"stat", [] { return age(big().wide(), false); }, lookups_by_stat}});
    bench::compare({"find of one name in 2000",
                    {"dos_findfirst", [] { return mounted = mounted || mount_drives(); }, find_one},
                    {"stat", nullptr, stat_one},
                    101});
    return bench::bench_main(argc, argv);
}
