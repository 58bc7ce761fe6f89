// --record: asciicast v2 recordings played back by Debian's asciinema.
// Without a terminal the recording is the screen at every key wait, and
// its last frame is the screen of the exit dump, colours included; at a
// terminal it is exactly what the terminal was sent, with its timing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/pty_run.h"
#include "support/small_kit.h"
#include "support/vt_screen.h"

namespace {

using namespace kit_test;

constexpr int cga_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What `asciinema cat` prints for a recording. It wants a terminal of its
// own (it reads /dev/tty), so it runs on a pseudo-terminal, its standard
// output going to a file.
std::string asciinema_cat(const fs::path& cast, const fs::path& work) {
    fs::path out = work / "cat.out";
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(120);
        alarm(60);
        execlp("asciinema", "asciinema", "cat", cast.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    char buf[4096];
    while (read(master, buf, sizeof buf) > 0) {}
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "asciinema cat " << cast;
    return read_file(out);
}

struct Event {
    double time;
    std::string kind;
};

// The header and the events' times and kinds (the data is what cat gives).
std::vector<Event> events_of(const std::string& cast, std::string& header) {
    std::istringstream in(cast);
    std::getline(in, header);
    std::vector<Event> events;
    for (std::string line; std::getline(in, line);) {
        Event e{};
        std::size_t comma = line.find(',');
        e.time = std::stod(line.substr(1, comma - 1));
        e.kind = line.substr(comma + 2, 3);
        events.push_back(e);
    }
    return events;
}

TEST(Recording, WithoutATerminalTheLastFrameIsTheExitDump) {
    for (bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "--mono" : "colour");
        SmallKit kit;
        fs::path cast = kit.root / "run.cast";
        std::vector<std::string> extra = {"--record", cast.string()};
        if (mono) extra.push_back("--mono");
        // The path is accepted; the key script ends at the network question,
        // whose screen is then the exit dump.
        RunResult r = kit.install(extra, "Enter");
        ASSERT_EQ(r.status, 3) << r.err;
        std::string header;
        std::vector<Event> events = events_of(read_file(cast), header);
        EXPECT_EQ(header.rfind("{\"version\": 2, \"width\": 80, \"height\": 25,", 0), 0u) << header;
        // A clearing, the screen at each of the two key waits, the exit screen;
        // each screen stays at least a second.
        ASSERT_EQ(events.size(), r.screens().size() + 2);
        for (std::size_t i = 2; i < events.size(); ++i) {
            EXPECT_EQ(events[i].kind, "\"o\"");
            EXPECT_GE(events[i].time, events[i - 1].time + 1.0) << i;
        }

        VtScreen vt(25, 80);
        vt.feed(asciinema_cat(cast, kit.root.path));
        std::string text = read_file(r.dumps / "exit.txt"), attrs = read_file(r.dumps / "exit.attr");
        ASSERT_NE(text.find("Сетевая версия"), std::string::npos) << text;
        for (int row = 0; row < 25; ++row) {
            EXPECT_EQ(vt.text(row), screen_line(text, row)) << "row " << row;
            for (int col = 0; col < 80; ++col) {
                int attr = dump_attr(attrs, row, col);
                const VtCell& cell = vt.cells[row][col];
                bool blink = (attr & 0x80) != 0;
                if (mono) {
                    bool light = ((attr >> 4) & 7) == 7;
                    ASSERT_EQ(cell.reverse, light) << row << "," << col;
                    ASSERT_EQ(cell.underline, attr == 0x01) << row << "," << col;
                } else {
                    ASSERT_EQ(cell.fg, cga_to_ansi[attr & 7] + (attr & 8)) << row << "," << col;
                    ASSERT_EQ(cell.bg, cga_to_ansi[(attr >> 4) & 7]) << row << "," << col;
                }
                ASSERT_EQ(cell.blink, blink) << row << "," << col;
            }
        }
    }
}

// At a terminal the recording holds every byte the terminal was sent, in
// order, with the moments they were sent.
TEST(Recording, AtATerminalItIsWhatTheTerminalWasSent) {
    SmallKit kit;
    fs::path cast = kit.root / "run.cast";
    PtyRun run("xterm-256color", 25, 80, kit.options({"--record", cast.string()}), kit.root / "work");
    ASSERT_TRUE(run.wait_for_key_wait(1)) << run.output;
    run.type("\r", 700);
    ASSERT_TRUE(run.wait_for_key_wait(2)) << run.output;
    run.type("\x1b[21~", 700);   // F10: back to the path
    ASSERT_TRUE(run.wait_for_key_wait(3)) << run.output;
    run.type("\x1b[21~");        // F10 on the first step ends the run
    ASSERT_EQ(run.wait_end(), 0);

    std::string header;
    std::vector<Event> events = events_of(read_file(cast), header);
    EXPECT_EQ(header.rfind("{\"version\": 2, \"width\": 80, \"height\": 25,", 0), 0u) << header;
    EXPECT_NE(header.find("\"TERM\": \"xterm-256color\""), std::string::npos) << header;
    ASSERT_GE(events.size(), 3u);
    for (std::size_t i = 1; i < events.size(); ++i) EXPECT_GE(events[i].time, events[i - 1].time);
    EXPECT_GE(events.back().time - events.front().time, 1.2) << "the pauses between the keys";

    std::string played = asciinema_cat(cast, kit.root.path);
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(run.output.substr(0, played.size()), played);
    // The last screen the program showed is the one the recording ends in.
    VtScreen from_terminal(25, 80), from_recording(25, 80);
    from_terminal.feed(run.output);
    from_recording.feed(played);
    for (int row = 0; row < 25; ++row) EXPECT_EQ(from_recording.text(row), from_terminal.text(row)) << row;
}

// A signal that ends the run at a terminal puts the recording so far in
// place; nothing is left under a temporary name.
TEST(Recording, ASignalLeavesTheRecordingOfTheRunSoFar) {
    SmallKit kit;
    fs::path cast = kit.root / "run.cast";
    PtyRun run("xterm-256color", 25, 80, kit.options({"--record", cast.string()}), kit.root / "work");
    ASSERT_TRUE(run.wait_for_key_wait(1)) << run.output;
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait_end(), 128 + SIGTERM);
    std::string played = asciinema_cat(cast, kit.root.path);
    EXPECT_NE(played.find("Куда устанавливать"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(kit.root.path))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
}

}  // namespace
