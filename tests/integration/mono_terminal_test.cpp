// Terminals without colours (vt100, vt220, xterm-mono), and --mono on a
// colour one: the real program on a pseudo-terminal, read back through a
// small terminal emulator. Moving the bar must change what the terminal
// shows in every list and toggle, and the bar, a field being edited and
// the text around them must look three different ways.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>
#include <vector>

#include "host/bios.h"
#include "host/cp866.h"
#include "host/term/renderer_internal.h"
#include "support/kit_files.h"
#include "support/pty_run.h"
#include "support/vt_screen.h"

namespace {

using namespace kit_test;

const std::string first_variant = "Полная установка";
const std::string second_variant = "Только программы";

// Two variants on diskette 1 and an empty C:.
struct TwoVariantKit {
    TempDir dir;
    TwoVariantKit() {
        KitDescription d;
        write_file(dir / "a" / "NEW.###", scrambled_kit_text(d.lines()));
        write_file(dir / "a" / "UPD.###", scrambled_kit_text(d.lines()));
        write_file(dir / "a" / "SCEN.SET",
                   scrambled_kit_text({variants_signature, "2", first_variant, "NEW.###", second_variant, "UPD.###"}));
        write_file(dir / "a" / "START.EXE", "MZ");
        fs::create_directories(dir / "c");
    }
    std::vector<std::string> options() const {
        return {"--drive", "A:=" + (dir / "a").string(), "--readonly", "A", "--drive", "C:=" + (dir / "c").string()};
    }
};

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

bool terminal_has_colours(const char* type) {
    static TerminalCaps caps;
    int fd = ::open("/dev/null", O_RDWR);
    const char* why = nullptr;
    bool known = read_terminal_caps(type, fd, caps, why);
    ::close(fd);
    return known && caps.colours > 0;
}

// What the terminal shows now.
VtScreen shown(const PtyRun& run) {
    VtScreen vt(25, 80);
    vt.feed(run.output);
    return vt;
}

std::string last_screen(const PtyRun& run) {
    char name[32];
    std::snprintf(name, sizeof name, "screen-%04d.txt", run.dump_count());
    return read_file(run.dumps / name);
}

// The screen column of a text on a dumped row; -1 when it is not there.
int column_of(const std::string& screen, int row, const std::string& text) {
    std::size_t at = cp866::from_utf8(screen_line(screen, row)).find(cp866::from_utf8(text));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

struct Spot {
    int row, col;
};

// Finds a text on one of the rows of a dumped screen.
Spot find_text(const std::string& screen, int first_row, int last_row, const std::string& text) {
    for (int r = first_row; r <= last_row; ++r)
        if (int c = column_of(screen, r, text); c >= 0) return {r, c};
    return {-1, -1};
}

std::string describe(const VtCell& c) {
    return std::string(c.reverse ? "reverse " : "") + (c.underline ? "underline " : "") + (c.bold ? "bold " : "") +
           (c.blink ? "blink " : "") + "fg " + std::to_string(c.fg) + " bg " + std::to_string(c.bg);
}

// One terminal type: the variant list, the path field, the yes/no list of
// the network question and the server/workstation toggle.
void bar_moves_visibly(const char* type, const std::vector<std::string>& extra_options) {
    SCOPED_TRACE(type);
    const std::string left = key_string(type, KEY_LEFT), right = key_string(type, KEY_RIGHT),
                      f10 = key_string(type, KEY_F10);
    ASSERT_FALSE(left.empty() || right.empty() || f10.empty());
    TwoVariantKit kit;
    std::vector<std::string> options = kit.options();
    options.insert(options.end(), extra_options.begin(), extra_options.end());
    PtyRun run(type, 25, 80, options, kit.dir / "work");

    // Two items of a list or toggle: which one has the bar must show.
    auto bar_on = [&](int wait, const std::string& with_bar, const std::string& without, int first_row,
                      int last_row) -> VtCell {
        EXPECT_TRUE(run.wait_for_key_wait(wait)) << run.output;
        std::string screen = last_screen(run);
        Spot on = find_text(screen, first_row, last_row, with_bar), off = find_text(screen, first_row, last_row, without);
        EXPECT_GE(on.row, 0) << with_bar << "\n" << screen;
        EXPECT_GE(off.row, 0) << without << "\n" << screen;
        if (on.row < 0 || off.row < 0) return {};
        VtScreen vt = shown(run);
        const VtCell& bar = vt.cells[on.row][on.col];
        const VtCell& item = vt.cells[off.row][off.col];
        EXPECT_FALSE(bar.same_look(item)) << "bar on " << with_bar << ": " << describe(bar) << " / "
                                          << without << ": " << describe(item);
        return bar;
    };

    // The variant list (the two short labels side by side); Right moves the
    // bar to the second variant.
    VtCell bar = bar_on(1, first_variant, second_variant, 17, 20);
    run.type(right);
    VtCell moved = bar_on(2, second_variant, first_variant, 17, 20);
    EXPECT_TRUE(bar.same_look(moved)) << describe(bar) << " / " << describe(moved);
    run.type("\r");

    // The path field: a look of its own, unlike the bar and the panel text.
    ASSERT_TRUE(run.wait_for_key_wait(3)) << run.output;
    {
        std::string screen = last_screen(run);
        Spot label = find_text(screen, 15, 15, "Куда устанавливать");
        Spot field = find_text(screen, 15, 15, "C:\\KOVRA");
        ASSERT_GE(label.row, 0) << screen;
        ASSERT_GE(field.row, 0) << screen;
        VtScreen vt = shown(run);
        const VtCell& text = vt.cells[label.row][label.col];
        const VtCell& edited = vt.cells[field.row][field.col];
        EXPECT_FALSE(edited.same_look(text)) << describe(edited) << " / " << describe(text);
        EXPECT_FALSE(edited.same_look(bar)) << describe(edited) << " / " << describe(bar);
        EXPECT_FALSE(text.same_look(bar)) << describe(text) << " / " << describe(bar);
    }
    run.type("\r");

    // The network question: " Нет " first, Left moves the bar to " Да ".
    bar_on(4, "Нет", " Да ", 17, 19);
    run.type(left);
    bar_on(5, " Да ", "Нет", 17, 19);
    run.type("\r");

    // The server/workstation toggle: the workstation first, then Right.
    bar_on(6, "Раб.станция", "Сервер", 19, 19);
    run.type(right);
    bar_on(7, "Сервер", "Раб.станция", 19, 19);

    for (int i = 0; i < 3; ++i) run.type(f10);
    EXPECT_EQ(run.wait_end(), 0);
}

TEST(MonoTerminal, BarFieldAndTextLookApartOnTerminalsWithoutColours) {
    int tried = 0;
    for (const char* type : {"vt100", "vt220", "xterm-mono"}) {
        if (key_string(type, KEY_F10).empty()) continue;   // terminfo without this type
        ASSERT_FALSE(terminal_has_colours(type)) << type;
        ++tried;
        bar_moves_visibly(type, {});
    }
    EXPECT_EQ(tried, 3) << "install ncurses-term for the terminal types";
}

TEST(MonoTerminal, MonoOnAColourTerminalShowsTheSameLooks) {
    bar_moves_visibly("xterm-256color", {"--mono"});
}

}  // namespace
