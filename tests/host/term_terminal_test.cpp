// The terminal side on a pseudo-terminal: keys typed on the keyboard become
// BIOS codes, Ctrl-F4 changes the medium without being a key, console text
// written while the screen is up appears after the terminal is restored,
// and a signal restores the terminal too.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "host/bios.h"
#include "host/cp866.h"
#include "host/dos.h"
#include "host/host.h"
#include "support/installer_run.h"

namespace {

using kit_test::TempDir;
using kit_test::write_file;

// The program in the child: shows a screen, reads keys and reports them on
// standard output, and ends through dos_exit.
[[noreturn]] void child_program(const TempDir& dir, int keys_to_read) {
    setenv("TERM", "xterm-256color", 1);
    host_reset_for_tests();
    HostOptions o;
    o.drives = {{'A', (dir / "disk1").string()}, {'A', (dir / "disk2").string()}};
    std::string error;
    if (!host_configure(o, error)) _exit(20);
    dos_printf("%s\n", "до экрана"_cp);
    host_display_open();
    video_memory[0][0] = {static_cast<std::uint8_t>("Ж"_cp[0]), 0x1E};
    dos_printf("%s\n", "во время экрана"_cp);
    for (int i = 0; i < keys_to_read; ++i) {
        std::uint16_t key = bios_read_key();
        dos_printf("key %04X %s\n", key, dos_filesize("A:\\TWO.TXT") >= 0 ? "disk2" : "disk1");
    }
    dos_exit(0);
}

struct PtyRun {
    std::string output;
    int status = -1;
};

// Runs the child on a new pseudo-terminal of 80x25, typing each key after
// the screen is up; gives up after a few seconds so that nothing hangs.
// The token "resize" grows the terminal to 80x25 instead of typing.
PtyRun run_on_pty(const TempDir& dir, int keys_to_read, const std::vector<std::string>& typed,
                  int signal_after = 0, unsigned short rows = 25, unsigned short cols = 80) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = cols;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) child_program(dir, keys_to_read);
    PtyRun run;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool ended = false;   // the child closed the terminal
    auto read_some = [&](int ms) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) {
            ended = true;
            return false;
        }
        run.output.append(buf, static_cast<std::size_t>(n));
        return true;
    };
    while (!ended && run.output.find("\x1b[?1049h") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        read_some(50);
    while (read_some(100)) {}   // the first frame
    for (const auto& key : typed) {
        if (key == "resize") {
            winsize full{};
            full.ws_row = 25;
            full.ws_col = 80;
            ioctl(master, TIOCSWINSZ, &full);   // the kernel tells the child with SIGWINCH
        } else {
            ssize_t ignored = write(master, key.data(), key.size());
            (void)ignored;
        }
        while (read_some(100)) {}
        // Esc alone is the Esc key once nothing has followed for a moment;
        // a person does not type the next key in that moment either.
        if (key == "\x1b") read_some(400);
    }
    if (signal_after) kill(pid, signal_after);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!read_some(100)) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
        }
    }
    if (run.status < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    while (read_some(0)) {}
    close(master);
    return run;
}

TEST(TermTerminal, KeysFromTheKeyboardAndHeldOutput) {
    TempDir dir;
    write_file(dir / "disk1" / "ONE.TXT", "1");
    write_file(dir / "disk2" / "TWO.TXT", "2");
    // Enter, Esc, F10, Ctrl-F4 (no key), a Cyrillic letter, PgDn.
    auto run = run_on_pty(dir, 4, {"\r", "\x1b", "\x1b[21~", "\x1b[1;5S", "ж", "\x1b[6~"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string& out = run.output;
    std::size_t before = out.find("до экрана");
    std::size_t screen_ends = out.find("\x1b[?1049l");
    std::size_t during = out.find("во время экрана");
    ASSERT_NE(before, std::string::npos) << out;
    ASSERT_NE(screen_ends, std::string::npos) << out;
    ASSERT_NE(during, std::string::npos) << out;
    EXPECT_LT(before, out.find("\x1b[?1049h"));
    EXPECT_GT(during, screen_ends) << "held back until the terminal is restored";
    EXPECT_NE(out.find("Ж"), std::string::npos) << "the screen shows CP866 as UTF-8";
    std::string keys = out.substr(during);
    EXPECT_NE(keys.find("key 1C0D disk1\r\nkey 011B disk1\r\nkey 4400 disk1\r\nkey 27A6 disk2\r\n"),
              std::string::npos)
        << keys;
}

TEST(TermTerminal, SmallTerminalShowsAMessageUntilItGrows) {
    TempDir dir;
    write_file(dir / "disk1" / "ONE.TXT", "1");
    write_file(dir / "disk2" / "TWO.TXT", "2");
    auto run = run_on_pty(dir, 1, {"resize", "\r"}, 0, 20, 70);
    ASSERT_EQ(run.status, 0) << run.output;
    std::size_t message = run.output.find("меньше 80x24");
    ASSERT_NE(message, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("70x20"), std::string::npos);
    EXPECT_GT(run.output.find("Ж"), message) << "the screen is drawn once the terminal is large enough";
}

TEST(TermTerminal, SignalRestoresTheTerminal) {
    TempDir dir;
    write_file(dir / "disk1" / "ONE.TXT", "1");
    write_file(dir / "disk2" / "TWO.TXT", "2");
    auto run = run_on_pty(dir, 1, {}, SIGTERM);
    EXPECT_EQ(run.status, 128 + SIGTERM);
    std::size_t shown = run.output.find("\x1b[?1049h");
    ASSERT_NE(shown, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\x1b[?1049l", shown), std::string::npos) << "screen left: " << run.output;
    EXPECT_NE(run.output.find("\x1b[?25h", shown), std::string::npos) << "cursor shown";
}

}  // namespace
