// The real program on a pseudo-terminal: keys as each terminal type sends
// them (Alt, Ctrl-F4, unknown sequences never end the run; Esc alone does),
// an 80x24 terminal, a terminal too small that takes no keys until it
// grows, and every signal that ends the program restoring the terminal.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>
#include <vector>

#include "host/bios.h"
#include "host/term/renderer_internal.h"
#include "host/kit_format.h"
#include "support/kit_files.h"
#include "support/pty_run.h"
#include "support/vt_screen.h"

namespace {

using namespace kit_test;

// A kit on two diskettes in A: and an empty C:.
struct Drives {
    TempDir dir;
    Drives() {
        write_kit(dir / "disk1", one_entry_description);
        write_kit(dir / "disk2", one_entry_description);
        fs::create_directories(dir / "c");
    }
    std::vector<std::string> options() const {
        return {"--drive", "A:=" + (dir / "disk1").string(), "--drive", "A:=" + (dir / "disk2").string(),
                "--drive", "C:=" + (dir / "c").string()};
    }
    fs::path work() const { return dir / "work"; }
};

// The key string terminfo gives a terminal type for a key; "" when the
// type is unknown here.
std::string key_string(const char* type, std::uint16_t code) {
    static TerminalCaps caps;
    int fd = ::open("/dev/null", O_RDWR);
    const char* why = nullptr;
    bool known = read_terminal_caps(type, fd, caps, why);
    ::close(fd);
    if (!known) return "";
    for (const auto& k : caps.keys)
        if (k.code == code) return k.bytes;
    return "";
}

std::string last_screen(const PtyRun& run) {
    char name[32];
    std::snprintf(name, sizeof name, "screen-%04d.txt", run.dump_count());
    return read_file(run.dumps / name);
}

// Waits until the path field shows text.
bool wait_for_path(PtyRun& run, const std::string& text) {
    for (int i = 0; i < 200; ++i) {
        if (screen_line(last_screen(run), 15).find("Куда устанавливать : " + text) != std::string::npos) return true;
        if (run.ended()) return false;
        run.drain(20);
    }
    return false;
}

int count_of(const std::string& s, char c) {
    int n = 0;
    for (char x : s) n += x == c;
    return n;
}

TEST(TerminalRun, KeysOfEveryTerminalTypeAndNoAccidentalEsc) {
    const char* types[] = {"xterm-256color", "screen-256color", "screen", "linux",
                           "putty", "vt220", "rxvt-unicode", "vt100"};
    int tried = 0;
    for (const char* type : types) {
        std::string right = key_string(type, KEY_RIGHT), f10 = key_string(type, KEY_F10);
        if (right.empty() || f10.empty()) continue;   // terminfo without this type
        ++tried;
        Drives drives;
        PtyRun run(type, 25, 80, drives.options(), drives.work());
        ASSERT_TRUE(run.wait_for_key_wait(1)) << type << run.output;
        // None of these may end the run: Alt-X, an unknown sequence, Alt-Up
        // (rxvt), Shift-F2, then the medium change as xterm and tmux send
        // Ctrl-F4, as rxvt sends it, and Ctrl-D.
        for (const char* bytes : {"\x1bx", "\x1b[99;9~", "\x1b\x1b[A", "\x1b[1;2Q", "\x1b[1;5S", "\x1b[14^", "\x04"})
            run.type(bytes, 60);
        ASSERT_FALSE(run.ended()) << type << ": the run ended";
        EXPECT_EQ(count_of(run.output, '\a'), 3) << type << ": one bell for each medium change";
        run.type("X");
        ASSERT_TRUE(wait_for_path(run, "X:\\KOVRA")) << type;
        run.type(right);
        run.type("Y");
        ASSERT_TRUE(wait_for_path(run, "X:YKOVRA")) << type << ": Right as " << right.substr(1) << "\n"
                                                      << screen_line(last_screen(run), 15);
        run.type(f10);
        EXPECT_EQ(run.wait_end(), 0) << type << ": F10 as " << f10.substr(1);
        EXPECT_EQ(read_file(run.dumps / "exit.txt").find("Куда"), std::string::npos) << type;
    }
    EXPECT_GE(tried, 6) << "install ncurses-term for the terminal types";
}

TEST(TerminalRun, EscAloneEndsTheRun) {
    Drives drives;
    PtyRun run("xterm-256color", 25, 80, drives.options(), drives.work());
    ASSERT_TRUE(run.wait_for_key_wait(1)) << run.output;
    run.type("\x1b");
    EXPECT_EQ(run.wait_end(), 0);
    EXPECT_EQ(run.dump_count(), 1);
}

// 80x24: the terminal shows rows 0 to 22 and the key legend of row 24 in
// its last line.
TEST(TerminalRun, TwentyFourRowsShowTheLegendInTheLastLine) {
    Drives drives;
    PtyRun run("xterm-256color", 24, 80, drives.options(), drives.work());
    ASSERT_TRUE(run.wait_for_key_wait(1)) << run.output;
    VtScreen vt(24, 80);
    vt.feed(run.output);
    std::string screen = last_screen(run);
    for (int row = 0; row < 23; ++row) EXPECT_EQ(vt.text(row), screen_line(screen, row)) << "row " << row;
    EXPECT_EQ(vt.text(23), screen_line(screen, 24));
    EXPECT_NE(vt.text(23).find("F10.Выход"), std::string::npos);
    EXPECT_EQ(vt.row, 15) << "the cursor in the path field";
    run.type("\x1b");
    EXPECT_EQ(run.wait_end(), 0);
}

// Too small: a message in both languages, and keys typed blind are not
// acted on; once the terminal is large enough the screen comes back.
TEST(TerminalRun, SmallTerminalTakesNoKeysUntilItGrows) {
    Drives drives;
    PtyRun run("xterm-256color", 20, 80, drives.options(), drives.work());
    ASSERT_TRUE(run.wait_for_key_wait(1)) << run.output;
    while (run.drain(100)) {}
    EXPECT_NE(run.output.find("Окно терминала меньше 80x24"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("The terminal is smaller than 80x24"), std::string::npos);
    EXPECT_NE(run.output.find("(80x20)"), std::string::npos);
    run.type("\x1b", 300);
    run.type("\r", 300);
    EXPECT_FALSE(run.ended()) << "Esc was acted on";
    EXPECT_EQ(run.dump_count(), 1) << "Enter was acted on";
    run.resize(24, 80);
    run.type("", 300);
    VtScreen vt(24, 80);
    vt.feed(run.output);
    EXPECT_NE(vt.text(23).find("F10.Выход"), std::string::npos) << "the screen is drawn again";
    run.type("\x1b");
    EXPECT_EQ(run.wait_end(), 0);
}

// Every signal that ends the program puts the terminal back: the screen
// left, the cursor shown, the terminal's modes as they were; then the
// signal ends the program as it would have.
TEST(TerminalRun, EverySignalRestoresTheTerminal) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE}) {
        Drives drives;
        PtyRun run("xterm-256color", 25, 80, drives.options(), drives.work());
        ASSERT_TRUE(run.wait_for_key_wait(1)) << run.output;
        termios before = run.modes();
        EXPECT_FALSE(before.c_lflag & ECHO) << "the screen's modes while it is up";
        kill(run.pid, sig);
        EXPECT_EQ(run.wait_end(), 128 + sig) << strsignal(sig);
        std::size_t shown = run.output.find("\x1b[?1049h");
        ASSERT_NE(shown, std::string::npos);
        EXPECT_NE(run.output.find("\x1b[?1049l", shown), std::string::npos) << strsignal(sig) << ": screen left";
        EXPECT_NE(run.output.find("\x1b[?25h", shown), std::string::npos) << strsignal(sig) << ": cursor shown";
        termios after = run.modes();
        EXPECT_TRUE((after.c_lflag & ECHO) && (after.c_lflag & ICANON)) << strsignal(sig) << ": modes restored";
    }
}

// A terminal without an alternate screen is left cleared, whether the run
// ends normally or by a signal.
TEST(TerminalRun, ConsoleIsLeftCleared) {
    for (bool by_signal : {false, true}) {
        Drives drives;
        PtyRun run("linux", 25, 80, drives.options(), drives.work());
        ASSERT_TRUE(run.wait_for_key_wait(1)) << run.output;
        if (by_signal) kill(run.pid, SIGTERM);
        else run.type("\x1b");
        run.wait_end();
        VtScreen vt(25, 80);
        vt.feed(run.output);
        for (int row = 0; row < 25; ++row)
            EXPECT_EQ(vt.text(row), std::string(80, ' ')) << (by_signal ? "signal" : "Esc") << " row " << row;
    }
}

// Ctrl-Z gives the terminal back and takes it again on continuing; the
// screen is drawn whole again and the run goes on.
TEST(TerminalRun, SuspendGivesTheTerminalBack) {
    Drives drives;
    PtyRun run("xterm-256color", 25, 80, drives.options(), drives.work());
    ASSERT_TRUE(run.wait_for_key_wait(1)) << run.output;
    std::size_t before = run.output.size();
    kill(run.pid, SIGTSTP);
    run.type("", 300);
    kill(run.pid, SIGCONT);
    run.type("", 300);
    std::string after = run.output.substr(before);
    std::size_t left = after.find("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos) << after;
    std::size_t back = after.find("\x1b[?1049h", left);
    ASSERT_NE(back, std::string::npos) << after;
    VtScreen vt(25, 80);
    vt.feed(after.substr(back));
    EXPECT_NE(vt.text(24).find("F10.Выход"), std::string::npos) << "drawn again";
    run.type("\x1b");
    EXPECT_EQ(run.wait_end(), 0);
}

}  // namespace
