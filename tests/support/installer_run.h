// Running the real installer binary in a temporary set of drives, headless,
// with a key script, and reading back the screens it dumped.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/cp866.h"

namespace kit_test {

namespace fs = std::filesystem;

// A fresh temporary directory, removed when the object goes.
struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/kit-test-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path operator/(const std::string& name) const { return path / name; }
};

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
}

struct RunResult {
    int status = -1;      // exit status, or 128 + signal
    std::string out;      // standard output (UTF-8 on the terminal side)
    std::string err;
    fs::path dumps;       // the --dump-screens directory
    // Screen dumps in order: text (25 UTF-8 lines) and attributes.
    std::vector<std::string> screens() const {
        std::vector<std::string> v;
        for (int i = 1;; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "screen-%04d.txt", i);
            if (!fs::exists(dumps / name)) break;
            v.push_back(read_file(dumps / name));
        }
        return v;
    }
    std::vector<std::string> attrs() const {
        std::vector<std::string> v;
        for (int i = 1;; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "screen-%04d.attr", i);
            if (!fs::exists(dumps / name)) break;
            v.push_back(read_file(dumps / name));
        }
        return v;
    }
};

// One line (0-24) of a dumped screen text.
inline std::string screen_line(const std::string& screen, int row) {
    std::istringstream in(screen);
    std::string line;
    for (int i = 0; i <= row && std::getline(in, line); ++i) {}
    return line;
}

// The text of len cells of a dumped screen from (row, col), as UTF-8.
inline std::string dump_cells(const std::string& screen, int row, int col, int len) {
    return cp866::to_utf8(cp866::from_utf8(screen_line(screen, row)).substr(col, len));
}

// The attribute of one cell of a dumped attribute screen.
inline int dump_attr(const std::string& attrs, int row, int col) {
    return std::stoi(screen_line(attrs, row).substr(2 * col, 2), nullptr, 16);
}

inline constexpr unsigned run_time_limit_seconds = 60;

// Runs a program with arguments, keys written to a script file, in cwd;
// env adds "NAME=VALUE" entries to the environment it inherits (made here,
// before the fork, so that runs may be started from several threads).
inline RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                             const fs::path& cwd, const fs::path& work,
                             const std::vector<std::string>& env = {}) {
    RunResult r;
    r.dumps = work / "dumps";
    fs::create_directories(r.dumps);
    fs::path out = work / "stdout.txt", err = work / "stderr.txt";
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(120);
        std::FILE* o = std::freopen(out.c_str(), "w", stdout);
        std::FILE* e = std::freopen(err.c_str(), "w", stderr);
        std::FILE* i = std::freopen("/dev/null", "r", stdin);
        (void)o; (void)e; (void)i;
        // A run that hangs is ended (status 128 + SIGALRM) instead of the test.
        alarm(run_time_limit_seconds);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
}

// Runs the installer headless: --screen none --dump-screens WORK/dumps
// --keys WORK/keys.txt, then the given options and DOS arguments.
inline RunResult run_start(const std::vector<std::string>& options, const std::string& keys,
                           const fs::path& work, const fs::path& cwd = "/",
                           const std::vector<std::string>& env = {}) {
    fs::create_directories(work);
    write_file(work / "keys.txt", keys);
    std::vector<std::string> args = {"--screen", "none", "--dump-screens", (work / "dumps").string(),
                                     "--keys", (work / "keys.txt").string(), "--clock",
                                     "1999-03-05 09:05:03"};
    args.insert(args.end(), options.begin(), options.end());
    return run_program(KIT_START_BINARY, args, cwd, work, env);
}

}  // namespace kit_test
