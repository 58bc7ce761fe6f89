// Fuzz target: the command line of the command interpreter. Whatever the
// line, the words and redirection targets hold no blank and no "<" or ">",
// and writing them out again gives the same parse. A COPY line is then run
// for real on drives C: and D: over a sandbox whose files include links out
// of it: nothing outside the sandbox may change.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/dos.h"
#include "host/fs/fs_internal.h"
#include "host/host.h"
#include "host/host_internal.h"

namespace {

namespace fs = std::filesystem;

fs::path root;

bool clean_word(const std::string& w) {
    if (w.empty()) return false;
    for (char c : w)
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '<' || c == '>') return false;
    return true;
}

bool same(const CommandLine& a, const CommandLine& b) {
    return a.words == b.words && a.input == b.input && a.output == b.output && a.append == b.append;
}

std::string written_out(const CommandLine& cmd) {
    std::string line;
    for (const auto& w : cmd.words) line += (line.empty() ? "" : " ") + w;
    if (!cmd.input.empty()) line += " <" + cmd.input;
    if (!cmd.output.empty()) line += (cmd.append ? " >>" : " >") + cmd.output;
    return line;
}

// Everything outside the two drives: names, sizes and contents.
std::string outside_state() {
    std::string state;
    for (auto& e : fs::recursive_directory_iterator(root / "outside")) {
        state += e.path().string() + ":";
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            state += std::string(std::istreambuf_iterator<char>(in), {});
        }
        state += "\n";
    }
    for (auto& e : fs::directory_iterator(root)) state += e.path().filename().string() + ";";
    return state;
}

void fresh_drives() {
    std::error_code ec;
    fs::remove_all(root / "c", ec);
    fs::remove_all(root / "d", ec);
    fs::create_directories(root / "c" / "KIT" / "SUB");
    fs::create_directories(root / "d" / "DST");
    std::ofstream(root / "c" / "KIT" / "ONE.DBF") << "one";
    std::ofstream(root / "c" / "KIT" / "two.dbf") << "two";
    std::ofstream(root / "c" / "KIT" / "long name.txt") << "long";
    fs::create_symlink(root / "outside" / "SECRET.TXT", root / "c" / "KIT" / "OUT.TXT");
    fs::create_directory_symlink(root / "outside", root / "d" / "OUT");
    host_fs_reset();
    std::string error;
    if (!host_add_medium('C', (root / "c").string(), error) || !host_add_medium('D', (root / "d").string(), error))
        std::abort();
    dos_setdisk(2);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/fuzz-command-XXXXXX";
    root = mkdtemp(tmpl);
    fs::create_directories(root / "outside");
    std::ofstream(root / "outside" / "SECRET.TXT") << "secret";
    host_reset_for_tests();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    line = line.substr(0, line.find('\0'));  // what a C string of it holds
    CommandLine cmd;
    if (!parse_command_line(line, cmd)) return 0;
    for (const auto& w : cmd.words)
        if (!clean_word(w)) __builtin_trap();
    if ((!cmd.input.empty() && !clean_word(cmd.input)) || (!cmd.output.empty() && !clean_word(cmd.output)))
        __builtin_trap();
    CommandLine again;
    if (!parse_command_line(written_out(cmd), again) || !same(cmd, again)) __builtin_trap();

    // Other words name programs; only COPY runs here.
    if (dos_upper(cmd.words[0]) != "COPY" || size > 512) return 0;
    fresh_drives();
    const std::string before = outside_state();
    dos_system(line.c_str());
    dos_close_all_files();
    if (outside_state() != before) __builtin_trap();
    return 0;
}
