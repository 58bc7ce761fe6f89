// Running the real installer binary on a pseudo-terminal, as a person at a
// terminal would: a chosen TERM and size, bytes typed as the keyboard sends
// them, resizes and signals. The program dumps its screens
// (--dump-screens), so a test knows when it waits for a key before typing.
// Everything is bounded in time: nothing hangs.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/installer_run.h"

namespace kit_test {

struct PtyRun {
    pid_t pid = -1;
    int master = -1;
    std::string output;     // everything the program sent to the terminal
    fs::path dumps;
    int status = -1;        // exit status, or 128 + signal

    // Starts start with the options (after --dump-screens WORK/dumps).
    PtyRun(const std::string& term, int rows, int cols, const std::vector<std::string>& options,
           const fs::path& work) {
        dumps = work / "dumps";
        fs::create_directories(dumps);
        std::vector<std::string> args = {KIT_START_BINARY, "--dump-screens", dumps.string()};
        args.insert(args.end(), options.begin(), options.end());
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(cols);
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            setenv("TERM", term.c_str(), 1);
            unsetenv("LINES");
            unsetenv("COLUMNS");
            unsetenv("ESCDELAY");
            rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            if (chdir(work.c_str()) != 0) _exit(120);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~PtyRun() {
        if (status < 0 && pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
    }

    // Reads what the program sent within ms; false when nothing came.
    bool drain(int ms) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char buf[8192];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return false;
        output.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    bool ended() {
        if (status >= 0) return true;
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) != pid) return false;
        status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        while (drain(20)) {}
        return true;
    }

    int dump_count() const {
        int n = 0;
        for (;; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "screen-%04d.txt", n + 1);
            if (!fs::exists(dumps / name)) return n;
        }
    }

    // Waits (at most a few seconds) until the program is at its n-th key wait.
    bool wait_for_key_wait(int n) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (dump_count() >= n) {
                while (drain(30)) {}
                return true;
            }
            if (ended()) return false;
            drain(20);
        }
        return false;
    }

    // Types bytes as one burst, as a terminal sends a key, then lets the
    // program take them (a pause longer than the Esc key's delay).
    void type(const std::string& bytes, int settle_ms = 200) {
        ssize_t ignored = write(master, bytes.data(), bytes.size());
        (void)ignored;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(settle_ms);
        while (std::chrono::steady_clock::now() < until) drain(10);
    }

    void resize(int rows, int cols) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(cols);
        ioctl(master, TIOCSWINSZ, &size);   // the kernel tells the program with SIGWINCH
        for (int i = 0; i < 10; ++i) drain(20);
    }

    // Waits for the end (at most a few seconds; then the program is killed).
    int wait_end(int seconds = 10) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!ended() && std::chrono::steady_clock::now() < deadline) drain(20);
        if (status < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            status = 1000;   // did not end
        }
        return status;
    }

    // The terminal's modes as the program left them.
    termios modes() const {
        termios t{};
        tcgetattr(master, &t);
        return t;
    }
};

}  // namespace kit_test
