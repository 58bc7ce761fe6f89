// The built-in extractor against Info-ZIP's unzip on the same 24 MB kit
// archive (made by the standard zip tool): dBASE-like text that deflates
// well, random data that does not, and 200 small files. The peak memory of
// the extractor's child process is shown after the ratio.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "support/peer_benchmark.h"

namespace {

namespace fs = std::filesystem;

// Builds a temporary kit once: ten text tables of 10,000 records each, five files of 40 random 64
// KiB blocks, and 200 small forms under FORMS, all zipped into a/KIT.EXE; ok is true only if zip
// exits with 0.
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
                // %08u only sets a minimum width, so a record runs from 86 to 88 bytes, well
                // inside the 128-byte buffer.
                int n = std::snprintf(record, sizeof record, " %08u IVANOV PETR SIDOROVICH %10u.%02u 1999030%u %-30s",
                                      static_cast<unsigned>(random()), static_cast<unsigned>(random() % 100000),
                                      static_cast<unsigned>(random() % 100), r % 9, "BUHGALTERIA");
                out.write(record, n);
            }
        }
        for (int f = 0; f < 5; ++f) {
            std::ofstream out(payload / ("PROG" + std::to_string(f) + ".OVL"), std::ios::binary);
            // One block is refilled with fresh random bytes on each pass, so each file gets 40 x
            // 65,536 = 2,621,440 bytes that do not deflate.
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
        // The zip runs from inside payload, so the entries carry relative names such as
        // FORMS/F0.FRM.
        std::string command = "cd " + payload.string() + " && zip -qr " + (root / "a/KIT.EXE").string() + " .";
        ok = std::system(command.c_str()) == 0;
    }
    ~Kit() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// A function-local static, so the kit is made on first use and removed when the program exits.
Kit& kit() {
    static Kit k;
    return k;
}

bool fresh_target() {
    std::error_code ec;
    fs::remove_all(kit().root / "c/PKG", ec);
    // Fails when the old directory could not be removed, since create_directories then makes
    // nothing new.
    return fs::create_directories(kit().root / "c/PKG", ec);
}

// A: the kit, C: the target; C:\PKG current and empty.
bool prepare_built_in() {
    if (!kit().ok || !fresh_target()) return false;
    // Clears the drive table before each run, so only A: and C: are mapped.
    host_reset_for_tests();
    std::string error;
    if (!host_add_medium('A', (kit().root / "a").string(), error) ||
        !host_add_medium('C', (kit().root / "c").string(), error))
        return false;
    // Disk 2 is C:, counting A: as 0.
    dos_setdisk(2);
    return dos_chdir("C:\\PKG") == 0;
}

bool extract_built_in() { return dos_system("A:\\KIT.EXE >NUL") == 0; }

bool extract_unzip() {
    return bench::run_quietly({"unzip", "-qo", (kit().root / "a/KIT.EXE").string(), "-d",
                               (kit().root / "c/PKG").string()});
}

// The peak memory of the extractor's child process, measured in a process
// of its own so that the peers' children do not count.
std::string extractor_peak() {
    int fds[2];
    if (pipe(fds) != 0) return "peak memory not measured";
    const pid_t pid = fork();
    // The child runs the whole extraction itself, so its RUSAGE_CHILDREN covers only the processes
    // this extraction started; ru_maxrss is in KiB.
    if (pid == 0) {
        close(fds[0]);
        long kib = -1;
        if (prepare_built_in() && extract_built_in()) {
            struct rusage usage {};
            getrusage(RUSAGE_CHILDREN, &usage);
            kib = usage.ru_maxrss;
        }
        // The child sends -1 when the preparation or the extraction failed.
        ssize_t written = write(fds[1], &kib, sizeof kib);
        _exit(written == sizeof kib ? 0 : 1);
    }
    close(fds[1]);
    long kib = -1;
    // When fork failed, the read is skipped and kib stays -1.
    if (pid < 0 || read(fds[0], &kib, sizeof kib) != sizeof kib) kib = -1;
    close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return kib < 0 ? "peak memory not measured" : "extractor's peak memory " + std::to_string(kib) + " KiB";
}

}  // namespace

int main(int argc, char** argv) {
    bench::compare({"built-in extractor, 24 MB archive of 215 files",
                    {"KIT.EXE run by the interpreter", prepare_built_in, extract_built_in},
                    {"unzip -qo", fresh_target, extract_unzip},
                    7,
                    extractor_peak});
    return bench::bench_main(argc, argv);
}
