// kitpack build of a whole kit of 20 MB in 2,000 files (dBASE-like tables
// that deflate well, program files that do not, repetitive document forms;
// four archives from four folders, one directory of any size), against its
// peer: zip -r of the same files at the same compression level (6, zip's
// default and the archives'). The build includes everything it does: the
// archives, the description, the layout, kitpack verify over the result
// (which unpacks every archive once) and putting the distribution in place.
// A second line times the archives alone (kitpack archive), against the
// same peer.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/peer_benchmark.h"

namespace {

namespace fs = std::filesystem;

constexpr int files_per_folder = 500;
constexpr std::size_t file_size = 10000;   // 4 x 500 x 10,000 bytes: 20 MB
const char* const folders[] = {"tables", "progs", "forms", "data"};

struct Kit {
    fs::path root;
    bool ok = true;

    Kit() {
        char tmpl[] = "/tmp/kit-bench-build-XXXXXX";
        root = mkdtemp(tmpl);
        std::mt19937 random(11);
        for (int folder = 0; folder < 4; ++folder) {
            for (int f = 0; f < files_per_folder; ++f) {
                const fs::path dir = root / "src" / folders[folder] / ("D" + std::to_string(f / 100));
                fs::create_directories(dir);
                std::string data;
                if (folder == 1) {
                    // Program files: random bytes, which do not deflate.
                    for (std::size_t i = 0; i < file_size; ++i) data += static_cast<char>(random());
                } else if (folder == 2) {
                    // Document forms: a few lines again and again.
                    while (data.size() < file_size) data += "ПЛАТЕЖНОЕ ПОРУЧЕНИЕ N ____ от ________\r\n";
                } else {
                    // Tables: records of names, numbers and dates.
                    while (data.size() < file_size) {
                        char record[128];
                        int n = std::snprintf(record, sizeof record, " %08u IVANOV PETR SIDOROVICH %10u.%02u 1999030%u ",
                                              static_cast<unsigned>(random()), static_cast<unsigned>(random() % 100000),
                                              static_cast<unsigned>(random() % 100), static_cast<unsigned>(f % 9));
                        data.append(record, static_cast<std::size_t>(n));
                    }
                }
                data.resize(file_size);
                std::ofstream(dir / ("F" + std::to_string(f) + ".DAT"), std::ios::binary) << data;
            }
        }
        std::ofstream(root / "src" / "START.EXE", std::ios::binary) << "MZ";
        std::ofstream manifest(root / "src" / "kit.toml");
        manifest << "disk-size = \"any\"\nstart = \"START.EXE\"\ntitle = \"BENCH KIT\"\nkey-table = \"stand55b.dbf\"\n"
                    "flags = [\"overlay_allowed\"]\n\n[[entry]]\ndirectory = '\\KOVRA'\n";
        for (const char* folder : folders)
            manifest << "\n[[entry]]\narchive = \"" << folder << ".let\"\nfrom = \"" << folder
                     << "\"\nunpack = \"always-replace\"\n";
        ok = static_cast<bool>(manifest.flush());
    }
    ~Kit() {
        std::error_code ec;
        if (!std::getenv("KIT_BENCH_KEEP")) fs::remove_all(root, ec);
    }
};

Kit& kit() {
    static Kit k;
    return k;
}

bool fresh(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
    return kit().ok;
}

bool build() {
    return bench::run_quietly({KIT_KITPACK_BINARY, "build", (kit().root / "src" / "kit.toml").string(),
                               (kit().root / "out").string()});
}

// The archives alone, as kitpack archive writes them one after the other:
// what the build spends beyond them is its checks.
bool archives_only() {
    for (const char* folder : folders) {
        std::vector<std::string> argv = {KIT_KITPACK_BINARY, "archive",
                                         (kit().root / "out" / (std::string(folder) + ".let")).string()};
        for (const auto& e : fs::directory_iterator(kit().root / "src" / folder)) argv.push_back(e.path().string());
        if (!bench::run_quietly(argv)) return false;
    }
    return true;
}

// zip -r from inside the source folder, as a kit maker would zip it.
bool zip_folders() {
    std::vector<std::string> argv = {"sh", "-c", "cd '" + (kit().root / "src").string() + "' && zip -q -r -6 '" +
                                                      (kit().root / "peer.zip").string() + "' tables progs forms data"};
    return bench::run_quietly(argv);
}

}  // namespace

int main(int argc, char** argv) {
    bench::compare({"kitpack build, 20 MB in 2,000 files",
                    {"kitpack build", [] { return fresh(kit().root / "out"); }, build},
                    {"zip -r -6 of the same files", [] { return fresh(kit().root / "peer.zip"); }, zip_folders},
                    7,
                    {}});
    bench::compare({"kitpack archive of the four folders, no checks",
                    {"kitpack archive", [] { return fresh(kit().root / "out") && fs::create_directories(kit().root / "out"); },
                     archives_only},
                    {"zip -r -6 of the same files", [] { return fresh(kit().root / "peer.zip"); }, zip_folders},
                    7,
                    {}});
    return bench::bench_main(argc, argv);
}
