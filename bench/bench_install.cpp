// A whole installation through the real program, headless, of a kit with
// 22 MB of payload (three archives made by kitpack: dBASE-like text that
// deflates well, program files that do not, 300 document forms; and three
// plain files), against its peer: unzip of the same archives plus cp of the
// plain files into an empty directory; the installer's peak memory (its
// own, and with the extractor processes it starts) is shown after the ratio.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/peer_benchmark.h"

namespace {

namespace fs = std::filesystem;

constexpr int table_files = 10, table_records = 8000;      // ~10 MB of text
constexpr int program_files = 5, program_blocks = 24;      // 5 x 1.5 MB random
constexpr int form_files = 300, form_size = 5000;          // 1.5 MB
constexpr int plain_files = 3, plain_size = 1 << 20;       // 3 MB random
const char* const archives[] = {"TABLES.LET", "PROGS.LET", "FORMS.DAT"};

// Runs a program to its end; its exit status, or -1. With usage, the
// program's own rusage and that of its descendants (the largest resident
// set among them) are added.
int run(const std::vector<std::string>& argv, long* own_kib = nullptr, long* tree_kib = nullptr) {
    int report[2];
    if (tree_kib && pipe(report) != 0) return -1;
    pid_t measurer = fork();
    if (measurer == 0) {
        // A process of its own, so that the children's rusage holds only
        // this program and what it started.
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(126);
            execv(args[0], args.data());
            _exit(127);
        }
        int status = 0;
        struct rusage own {};
        wait4(pid, &status, 0, &own);
        struct rusage all {};
        getrusage(RUSAGE_CHILDREN, &all);
        if (tree_kib) {
            long values[2] = {own.ru_maxrss, all.ru_maxrss};
            if (write(report[1], values, sizeof values) != sizeof values) _exit(125);
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 124);
    }
    int status = 0;
    waitpid(measurer, &status, 0);
    if (tree_kib) {
        long values[2] = {0, 0};
        close(report[1]);
        if (read(report[0], values, sizeof values) == sizeof values) {
            *own_kib = values[0];
            *tree_kib = values[1];
        }
        close(report[0]);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Kit {
    fs::path root;
    std::uint64_t payload = 0;
    std::string error;

    fs::path disk() const { return root / "disk1"; }
    fs::path stage() const { return root / "stage"; }

    void file(const fs::path& path, const std::string& data) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << data;
        payload += data.size();
    }

    Kit() {
        char tmpl[] = "/tmp/kit-bench-install-XXXXXX";
        root = mkdtemp(tmpl);
        std::mt19937 random(7);
        auto noise = [&](std::size_t size) {
            std::string s(size, '\0');
            for (char& c : s) c = static_cast<char>(random());
            return s;
        };
        for (int f = 0; f < table_files; ++f) {
            std::string text;
            for (int r = 0; r < table_records; ++r) {
                char record[160];
                int n = std::snprintf(record, sizeof record, " %08u IVANOV PETR SIDOROVICH %10u.%02u 1999030%d %-60s\r\n",
                                      static_cast<unsigned>(random()), static_cast<unsigned>(random() % 100000),
                                      static_cast<unsigned>(random() % 100), r % 9, "BUHGALTERIA KOVRA");
                text.append(record, static_cast<std::size_t>(n));
            }
            file(stage() / "tables" / ("TABLE" + std::to_string(f) + ".DBF"), text);
        }
        for (int f = 0; f < program_files; ++f)
            file(stage() / "progs" / ("PROG" + std::to_string(f) + ".OVL"), noise(program_blocks * 65536));
        for (int f = 0; f < form_files; ++f)
            file(stage() / "forms" / "FORMS" / ("F" + std::to_string(f) + ".FRM"),
                 std::string(form_size, static_cast<char>('a' + f % 26)));
        for (int f = 0; f < plain_files; ++f) file(disk() / ("PLAIN" + std::to_string(f) + ".BIN"), noise(plain_size));

        const std::map<std::string, std::string> inputs = {
            {"TABLES.LET", "tables"}, {"PROGS.LET", "progs"}, {"FORMS.DAT", "forms"}};
        for (const auto& [archive, dir] : inputs) {
            std::vector<std::string> args = {KIT_KITPACK_BINARY, "archive", (disk() / archive).string()};
            for (auto& e : fs::directory_iterator(stage() / dir)) args.push_back(e.path().string());
            if (run(args) != 0) error = "kitpack archive " + archive + " failed";
        }
        std::string description =
            "KOVRA-KIT-DESCR-V1\nBENCH KIT\n30000\n30000\n4\nstand55b.dbf\n1\nstart.exe\n7\n"
            "\\KOVRA\ntables.let\nprogs.let\nforms.dat\nplain0.bin\nplain1.bin\nplain2.bin\n"
            "1\n16384\n16384\n16384\n16384\n16384\n16384\n0\nmode\nsrv.del\nnone\n";
        std::ofstream(root / "kit.txt", std::ios::binary) << description;
        std::ofstream(disk() / "START.EXE", std::ios::binary) << "MZ";
        if (run({KIT_KITPACK_BINARY, "pack", (root / "kit.txt").string(), (disk() / "KIT.###").string()}) != 0)
            error = "kitpack pack failed";
        std::ofstream(root / "keys.txt") << "Enter Enter Enter Enter\n";
    }
    ~Kit() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // An empty target directory.
    fs::path fresh(const char* name) const {
        fs::path dir = root / name;
        fs::remove_all(dir);
        fs::create_directories(dir);
        return dir;
    }
};

Kit& kit() {
    static Kit k;
    return k;
}

// The largest resident sets seen: the installer's own, and with the
// extractor processes it starts.
long installer_peak_kib = 0, tree_peak_kib = 0;

bool kit_ready() { return kit().error.empty(); }

bool install_whole_kit() {
    const fs::path c = kit().root / "c";
    long own = 0, tree = 0;
    const int status = run({KIT_START_BINARY, "--screen", "none", "--keys", (kit().root / "keys.txt").string(),
                            "--drive", "A:=" + kit().disk().string(), "--drive", "C:=" + c.string()},
                           &own, &tree);
    installer_peak_kib = std::max(installer_peak_kib, own);
    tree_peak_kib = std::max(tree_peak_kib, tree);
    return status == 0 && fs::exists(c / "KOVRA" / "PROG4.OVL") && fs::exists(c / "KOVRA" / "PLAIN2.BIN");
}

// The peer: Info-ZIP's unzip of the same archives, cp of the plain files.
bool unzip_and_cp() {
    const fs::path c = kit().root / "peer";
    for (const char* archive : archives)
        if (!bench::run_quietly({"unzip", "-qo", (kit().disk() / archive).string(), "-d", c.string()})) return false;
    std::vector<std::string> cp = {"cp"};
    for (int f = 0; f < plain_files; ++f) cp.push_back((kit().disk() / ("PLAIN" + std::to_string(f) + ".BIN")).string());
    cp.push_back(c.string());
    return bench::run_quietly(cp);
}

std::string payload_and_peaks() {
    char text[128];
    std::snprintf(text, sizeof text, "payload %.1f MB, installer's peak %ld KiB, %ld KiB with the extractor",
                  static_cast<double>(kit().payload) / 1e6, installer_peak_kib, tree_peak_kib);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    bench::compare({"whole installation, headless, 22 MB kit",
                    {"start", [] { return kit_ready() && (kit().fresh("c"), true); }, install_whole_kit},
                    {"unzip of the archives + cp of the plain files",
                     [] { return kit_ready() && (kit().fresh("peer"), true); }, unzip_and_cp},
                    7,
                    payload_and_peaks});
    return bench::bench_main(argc, argv);
}
