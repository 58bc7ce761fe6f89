// Fuzz target: host names to DOS names, and DOS paths resolved inside a
// drive. The input's first part (up to a line feed) is a list of host
// names (split at "/" and NUL, which no name holds) made as files and
// directories in C:\D beside links out of the drive; every listed name
// must be a valid 8.3 name, unique, and lead back to exactly its own
// entry, and every entry must be listed once. The rest, one DOS path a
// line, is created, written, renamed, deleted, copied and given
// attributes: nothing outside the drive may change, whether directories
// are reached through openat2 or the walk of one openat per component.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/fs/fs_internal.h"
#include "host/host.h"
#include "host/host_internal.h"

namespace {

namespace fs = std::filesystem;

fs::path root;

std::string outside_state() {
    std::string state;
    for (auto& e : fs::recursive_directory_iterator(root / "outside")) {
        state += e.path().string() + ":";
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            state += std::string(std::istreambuf_iterator<char>(in), {});
        }
        state += std::to_string(static_cast<int>(fs::symlink_status(e.path()).permissions())) + "\n";
    }
    for (auto& e : fs::directory_iterator(root)) state += e.path().filename().string() + ";";
    return state;
}

std::string read_dos(const std::string& path) {
    std::FILE* f = dos_fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    std::string out;
    char buf[64];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
}

std::vector<std::string> split(std::string_view s, std::string_view separators) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || separators.find(s[i]) != std::string_view::npos) {
            out.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/fuzz-names-XXXXXX";
    root = mkdtemp(tmpl);
    fs::create_directories(root / "outside" / "DIR");
    std::ofstream(root / "outside" / "SECRET.TXT") << "secret";
    std::ofstream(root / "outside" / "DIR" / "DEEP.TXT") << "deep";
    host_reset_for_tests();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t newline = input.find('\n');
    std::string_view names_part = input.substr(0, newline);
    std::string_view paths_part = newline == std::string_view::npos ? "" : input.substr(newline + 1);

    std::error_code ec;
    fs::remove_all(root / "c", ec);
    const fs::path d = root / "c" / "D";
    fs::create_directories(d);
    fs::create_directory_symlink(root / "outside", d / "out");
    fs::create_symlink(root / "outside" / "SECRET.TXT", d / "SECRET.TXT");
    host_fs_reset();
    // Half the inputs reach directories by the O_NOFOLLOW walk that kernels
    // without openat2 use.
    fs_allow_openat2(size % 2 == 0);
    std::string error;
    if (!host_add_medium('C', (root / "c").string(), error)) std::abort();

    // Files hold their number; directories a file named by it.
    std::map<std::string, bool> made;  // marker -> is a directory
    int number = 0;
    for (const auto& name : split(names_part, std::string_view("/\0", 2))) {
        if (name.empty() || name == "." || name == ".." || name.size() > 200 || made.size() >= 64) continue;
        std::string marker = "N" + std::to_string(number++);
        bool directory = number % 5 == 0;
        if (directory ? mkdir((d / name).c_str(), 0755) != 0 : fs::exists(fs::symlink_status(d / name))) continue;
        if (directory) std::ofstream(d / name / marker) << marker;
        else std::ofstream(d / name, std::ios::binary) << marker;
        if (!fs::exists(d / name)) continue;
        made[marker] = directory;
    }

    // Every entry listed once, under a valid name of its own.
    std::set<std::string> seen_names, seen_markers;
    DosFind f{};
    for (int r = dos_findfirst("C:\\D\\*.*", &f, FA_HIDDEN | FA_SYSTEM | FA_DIREC | FA_RDONLY); r == 0;
         r = dos_findnext(&f)) {
        std::string name = f.name;
        if (name == "." || name == "..") continue;
        if (!dos_valid_83(name) || !seen_names.insert(name).second) __builtin_trap();
        std::string marker;
        if (f.attrib & FA_DIREC) {
            DosFind inner{};
            std::string pattern = "C:\\D\\" + name + "\\*.*";
            if (dos_findfirst(pattern.c_str(), &inner, 0) != 0) __builtin_trap();
            marker = inner.name;
            dos_findclose(&inner);
            if (read_dos("C:\\D\\" + name + "\\" + marker) != marker) __builtin_trap();
        } else {
            marker = read_dos("C:\\D\\" + name);
        }
        if (!made.count(marker) || made[marker] != ((f.attrib & FA_DIREC) != 0)) __builtin_trap();
        if (!seen_markers.insert(marker).second) __builtin_trap();
    }
    if (seen_markers.size() != made.size()) __builtin_trap();

    // Changes at arbitrary DOS paths stay inside the drive.
    const std::string before = outside_state();
    int op = 0;
    for (const auto& path : split(paths_part, "\n")) {
        if (op >= 16) break;
        switch (op++ % 7) {
        case 0:
            if (std::FILE* out = dos_fopen(path.c_str(), "wb")) {
                std::fputs("written", out);
                std::fclose(out);
            }
            break;
        case 1: dos_mkdir(path.c_str()); break;
        case 2: dos_unlink(path.c_str()); break;
        case 3: dos_rename(path.c_str(), "C:\\D\\RENAMED"); dos_rename("C:\\D\\SECRET.TXT", path.c_str()); break;
        case 4: dos_setfileattr(path.c_str(), FA_RDONLY | FA_HIDDEN); break;
        case 5: dos_rmdir(path.c_str()); break;
        default:
            dos_system(("copy " + path + " C:\\D >NUL").c_str());
            if (std::FILE* out = dos_fopen_atomic(path.c_str(), "wb", true)) {
                std::fputs("whole", out);
                std::fclose(out);
            }
            break;
        }
    }
    dos_close_all_files();
    if (outside_state() != before) __builtin_trap();
    return 0;
}
