// The terminal renderer: the terminal's own control strings (terminfo,
// through ncursesw's terminfo layer) and a copy of what the terminal shows.
// A frame sends only the cells that differ from that copy, with the
// shortest cursor motion and only the colour changes a cell needs; the
// colours stay set between frames, so a one-cell change (the clock's tick)
// costs a few bytes. The terminal's modes, size and signals are handled here.
#include "host/term/renderer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/cp866.h"
#include "host/host.h"
#include "host/term/renderer_internal.h"
#include "host/term/term_state.h"

RendererTerminal renderer_terminal;
volatile sig_atomic_t renderer_size_changed = 0;
volatile sig_atomic_t renderer_repaint_needed = 0;

namespace {

// The smallest terminal that shows the screen: on 24 rows the frame's
// bottom border (row 23) is left out and row 24 takes the last line.
constexpr int least_rows = screen_rows - 1;
constexpr int border_row = screen_rows - 2;

// How a cell looks on this terminal.
struct Look {
    int fg = -1, bg = -1;   // CGA colours; -1 none or not known
    bool bold = false, blink = false, reverse = false, underline = false;
    bool operator==(const Look&) const = default;
};

VideoCell shown[screen_rows][screen_cols];
bool monochrome = false;            // the cells hold monochrome attributes
bool shown_valid = false;           // shown[] is what the terminal displays
bool shown_blink = true;
int shown_visibility = -1;          // 0 hidden, 1 normal, 2 block; -1 not known
bool size_message_up = false;
Look current_look;                  // the terminal's attributes now
bool look_known = false;
int at_row = -1, at_col = -1;       // the terminal's cursor; -1 not known
std::string frame;                  // the bytes of the frame being built

// Prepared for the signal handlers, which may only write and set modes.
char enter_sequence[512];
std::size_t enter_length = 0;
char leave_sequence[512];
std::size_t leave_length = 0;
int modes_fd = -1;
termios saved_modes{};
termios screen_modes{};
volatile sig_atomic_t emergency_armed = 0;
struct sigaction previous_winch {}, previous_tstp {};

void send(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// A frame goes out whole: a signal that restores the terminal does not
// land inside one of its escape sequences.
void send_frame() {
    if (frame.empty()) return;
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH}) sigaddset(&ending, sig);
    sigprocmask(SIG_BLOCK, &ending, &before);
    send(renderer_terminal.out_fd, frame.data(), frame.size());
    recording_terminal_output(frame);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    frame.clear();
}

void keep_sequence(char* buffer, std::size_t& length, const std::string& s) {
    if (length + s.size() >= 512) return;
    std::memcpy(buffer + length, s.data(), s.size());
    length += s.size();
}

void apply_modes(const termios& modes) {
    if (modes_fd >= 0) tcsetattr(modes_fd, TCSADRAIN, &modes);
}

// Keys arrive byte by byte, unechoed, with no line editing and no flow
// control (Ctrl-S would freeze the screen); Ctrl-C, Ctrl-\ and Ctrl-Z still
// raise their signals. Line feeds go out unchanged: the cursor motions
// count on it.
termios modes_for_screen(const termios& before) {
    termios t = before;
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    t.c_lflag |= ISIG;
    t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

void on_window_change(int) { renderer_size_changed = 1; }

// Ctrl-Z: the terminal is given back while the program is stopped and
// taken again when it continues.
void on_suspend(int sig) {
    int saved_errno = errno;
    send(renderer_terminal.out_fd, leave_sequence, leave_length);
    if (modes_fd >= 0) tcsetattr(modes_fd, TCSADRAIN, &saved_modes);
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction mine {};
    sigaction(sig, &stop, &mine);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(sig);
    // Continued.
    sigaction(sig, &mine, nullptr);
    if (modes_fd >= 0) tcsetattr(modes_fd, TCSADRAIN, &screen_modes);
    send(renderer_terminal.out_fd, enter_sequence, enter_length);
    renderer_repaint_needed = 1;
    renderer_size_changed = 1;
    errno = saved_errno;
}

void install_handlers() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_window_change;
    sigaction(SIGWINCH, &action, &previous_winch);
    action.sa_handler = on_suspend;
    sigaction(SIGTSTP, &action, &previous_tstp);
}

void remove_handlers() {
    sigaction(SIGWINCH, &previous_winch, nullptr);
    sigaction(SIGTSTP, &previous_tstp, nullptr);
}

int number_from_environment(const char* name) {
    const char* s = std::getenv(name);
    return s ? std::atoi(s) : 0;
}

void read_size() {
    RendererTerminal& t = renderer_terminal;
    winsize size{};
    if (ioctl(t.out_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        t.rows = size.ws_row;
        t.cols = size.ws_col;
    } else {
        // Not a terminal (tests draw into a file): what the environment says.
        int rows = number_from_environment("LINES"), cols = number_from_environment("COLUMNS");
        t.rows = rows > 0 ? rows : screen_rows;
        t.cols = cols > 0 ? cols : screen_cols;
    }
    t.too_small = t.rows < least_rows || t.cols < screen_cols;
}

// Terminal rows shown and the screen row each one shows.
int visible_rows() { return renderer_terminal.rows >= screen_rows ? screen_rows : least_rows; }
int screen_row_of(int terminal_row) {
    return renderer_terminal.rows >= screen_rows || terminal_row < border_row ? terminal_row : screen_rows - 1;
}
int terminal_row_of(int row) {
    if (renderer_terminal.rows >= screen_rows || row < border_row) return row;
    return row == screen_rows - 1 ? least_rows - 1 : border_row - 1;
}

Look look_of(std::uint8_t attr, bool blink) {
    const TerminalCaps& caps = renderer_terminal.caps;
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    bool high = attr & 0x80;
    Look look;
    look.blink = high && blink;
    if (caps.colours == 0 || monochrome) {
        // The monochrome display's looks, in the terminal's own colours:
        // light backgrounds reversed, the adapter's underline (blue on
        // black) underlined, a bright foreground on a dark background bold.
        // A bar, a field being edited and plain text thus stay apart.
        look.reverse = bg == 2 || bg == 3 || bg == 6 || bg == 7;
        look.underline = (attr & 0x77) == 0x01;
        look.bold = !look.reverse && (fg & 8) != 0;
        return look;
    }
    if (high && !blink) bg |= 8;
    if (caps.colours < 16) {
        look.bold = fg & 8;
        fg &= 7;
        bg &= 7;
    }
    look.fg = fg;
    look.bg = bg;
    return look;
}

void set_look(const Look& want) {
    const TerminalCaps& caps = renderer_terminal.caps;
    Look& now = current_look;
    if (!look_known || (now.bold && !want.bold) || (now.blink && !want.blink) || (now.reverse && !want.reverse) ||
        (now.underline && !want.underline)) {
        frame += caps.sgr0;
        now = Look{};
        look_known = true;
    }
    if (want.bold && !now.bold) frame += caps.bold;
    if (want.blink && !now.blink) frame += caps.blink;
    if (want.reverse && !now.reverse) frame += caps.reverse;
    if (want.underline && !now.underline) frame += caps.underline;
    if (want.fg >= 0 && want.fg != now.fg) frame += caps.foreground[want.fg];
    if (want.bg >= 0 && want.bg != now.bg) frame += caps.background[want.bg];
    now = want;
}

void put_glyph(std::uint8_t ch) {
    cp866::append_glyph_utf8(frame, ch);
    // After the last column a terminal with the margin glitch waits in the
    // margin; any other has moved on in its own way.
    if (++at_col >= screen_cols && !renderer_terminal.caps.wrap_glitch) at_row = at_col = -1;
}

// Moves to (row, col) of the terminal. Going right over a few unchanged
// cells that look as the terminal's attributes are now, writing them again
// is often shorter than any motion.
void move_to(int row, int col, const VideoCell* cells, bool blink) {
    std::string motion = cursor_motion(renderer_terminal.caps, at_row, at_col, row, col);
    if (at_row == row && at_col < col && col - at_col <= 4 && look_known) {
        std::string again;
        bool same = true;
        for (int c = at_col; c < col && same; ++c) {
            same = look_of(cells[c].attr, blink) == current_look;
            cp866::append_glyph_utf8(again, cells[c].ch);
        }
        if (same && again.size() <= motion.size()) motion = again;
    }
    frame += motion;
    at_row = row;
    at_col = col;
}

void set_visibility(int visibility) {
    if (visibility == shown_visibility) return;
    const TerminalCaps& caps = renderer_terminal.caps;
    if (visibility == 0) frame += caps.civis;
    else if (visibility == 2 && !caps.cvvis.empty()) frame += caps.cnorm + caps.cvvis;
    else frame += caps.cnorm;
    shown_visibility = visibility;
}

// Clears the terminal in its own colours.
void clear_terminal() {
    frame += renderer_terminal.caps.sgr0;
    frame += renderer_terminal.caps.default_colours;
    current_look = Look{};
    look_known = true;
    frame += renderer_terminal.caps.clear;
    at_row = at_col = 0;
}

std::size_t glyph_count(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

void show_size_message() {
    const RendererTerminal& t = renderer_terminal;
    const std::string message[] = {
        "Окно терминала меньше 80x24: увеличьте его.",
        "The terminal is smaller than 80x24: please enlarge it.",
        "(" + std::to_string(t.cols) + "x" + std::to_string(t.rows) + ")",
    };
    clear_terminal();
    set_visibility(0);
    // Within the prepared addresses, which cover the screen's 80x25.
    int first = t.rows / 2 - 1 < 0 ? 0 : t.rows / 2 - 1;
    if (first > screen_rows - 3) first = screen_rows - 3;
    for (int i = 0; i < 3 && first + i < t.rows; ++i) {
        std::string text = message[i];
        // Cut to the width, whole characters only.
        while (glyph_count(text) > static_cast<std::size_t>(t.cols)) {
            do text.pop_back(); while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80);
            if (!text.empty()) text.pop_back();
        }
        int col = (t.cols - static_cast<int>(glyph_count(text))) / 2;
        col = col < 0 ? 0 : col >= screen_cols ? screen_cols - 1 : col;
        frame += t.caps.cup[first + i][col];
        frame += text;
    }
    at_row = at_col = -1;
    size_message_up = true;
    send_frame();
}

// The cells that differ from what the terminal shows (all of them when
// `all`), into the frame. shown[] is brought up to date by the caller.
void draw_cells(const VideoCell (&cells)[screen_rows][screen_cols], int rows, bool all, bool blink) {
    const RendererTerminal& t = renderer_terminal;
    const TerminalCaps& caps = t.caps;
    // Writing the bottom-right cell of a terminal that wraps at once would scroll.
    bool last_cell_scrolls = caps.auto_margins && !caps.wrap_glitch && caps.rmam.empty();
    for (int tr = 0; tr < rows; ++tr) {
        int r = screen_row_of(tr);
        if (!all && std::memcmp(cells[r], shown[r], sizeof shown[r]) == 0) continue;
        for (int c = 0; c < screen_cols; ++c) {
            const VideoCell& cell = cells[r][c];
            if (!all && cell.ch == shown[r][c].ch && cell.attr == shown[r][c].attr) continue;
            if (last_cell_scrolls && tr == t.rows - 1 && c == screen_cols - 1 && t.cols == screen_cols) continue;
            move_to(tr, c, cells[r], blink);
            set_look(look_of(cell.attr, blink));
            put_glyph(cell.ch);
        }
    }
}

bool start_terminal(std::FILE* out, std::FILE* in, const char* term_type) {
    RendererTerminal& t = renderer_terminal;
    t = RendererTerminal{};
    t.out_fd = fileno(out);
    t.in_fd = fileno(in);
    const char* why = nullptr;
    if (!read_terminal_caps(term_type, t.out_fd, t.caps, why)) return false;

    modes_fd = -1;
    if (isatty(t.in_fd)) modes_fd = t.in_fd;
    else if (isatty(t.out_fd)) modes_fd = t.out_fd;
    if (modes_fd >= 0 && tcgetattr(modes_fd, &saved_modes) != 0) modes_fd = -1;
    if (modes_fd >= 0) {
        screen_modes = modes_for_screen(saved_modes);
        apply_modes(screen_modes);
    }

    // Without margin glitch handling, writing the last cell would scroll:
    // auto margins are switched off when the terminal allows it.
    const TerminalCaps& caps = t.caps;
    bool margins_off = caps.auto_margins && !caps.wrap_glitch && !caps.rmam.empty();
    enter_length = leave_length = 0;
    keep_sequence(enter_sequence, enter_length, caps.smcup);
    if (margins_off) keep_sequence(enter_sequence, enter_length, caps.rmam);
    keep_sequence(leave_sequence, leave_length, caps.sgr0 + caps.default_colours);
    // Without an alternate screen the last frame would stay behind.
    if (caps.smcup.empty()) keep_sequence(leave_sequence, leave_length, caps.clear);
    if (margins_off) keep_sequence(leave_sequence, leave_length, caps.smam);
    keep_sequence(leave_sequence, leave_length, caps.cnorm);
    keep_sequence(leave_sequence, leave_length, caps.rmcup);

    renderer_size_changed = 0;
    renderer_repaint_needed = 0;
    if (modes_fd >= 0) install_handlers();
    read_size();
    recording_terminal_size(t.rows, t.cols);
    shown_valid = false;
    shown_visibility = -1;
    size_message_up = false;
    look_known = false;
    at_row = at_col = -1;
    t.open = true;
    frame.assign(enter_sequence, enter_length);
    send_frame();
    emergency_armed = 1;
    return true;
}

}  // namespace

bool renderer_open(std::FILE* out, std::FILE* in, const char* term_type) {
    if (renderer_terminal.open) return true;
    // A signal in the middle of starting waits until the leave sequence
    // is ready.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&ending, sig);
    sigprocmask(SIG_BLOCK, &ending, &before);
    bool opened = start_terminal(out, in, term_type);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return opened;
}

bool renderer_is_open() { return renderer_terminal.open; }

void renderer_set_monochrome(bool mono) {
    if (mono != monochrome) shown_valid = false;
    monochrome = mono;
}

bool renderer_terminal_usable(int fd, const char*& why, bool* has_colours) {
    static TerminalCaps caps;
    bool usable = read_terminal_caps(nullptr, fd, caps, why);
    if (has_colours) *has_colours = usable && caps.colours > 0;
    return usable;
}

void renderer_invalidate() { shown_valid = false; }

void renderer_draw(const VideoCell (&cells)[screen_rows][screen_cols], int cursor_row,
                   int cursor_col, CursorLook cursor, bool blink) {
    RendererTerminal& t = renderer_terminal;
    if (!t.open) return;
    if (renderer_size_changed) {
        renderer_size_changed = 0;
        int rows = t.rows, cols = t.cols;
        read_size();
        if (rows != t.rows || cols != t.cols) shown_valid = false;
    }
    if (renderer_repaint_needed) {
        renderer_repaint_needed = 0;
        shown_valid = false;
        shown_visibility = -1;
        look_known = false;
        at_row = at_col = -1;
    }
    if (t.too_small) {
        if (!size_message_up || !shown_valid) show_size_message();
        shown_valid = true;   // the message is what the terminal shows
        return;
    }
    bool all = !shown_valid || size_message_up || blink != shown_blink;
    size_message_up = false;
    int visibility = cursor == CursorLook::hidden ? 0 : cursor == CursorLook::block ? 2 : 1;
    if (visibility == 0) set_visibility(0);
    if (all) clear_terminal();
    int rows = visible_rows();
    int cursor_tr = 0, cursor_c = 0;
    if (visibility != 0) {
        int row = cursor_row < 0 ? 0 : cursor_row >= screen_rows ? screen_rows - 1 : cursor_row;
        cursor_c = cursor_col < 0 ? 0 : cursor_col >= screen_cols ? screen_cols - 1 : cursor_col;
        cursor_tr = terminal_row_of(row);
    }
    // The cells, then the cursor put back. When the frame began where the
    // cursor must end (the clock's tick while a field shows the cursor), the
    // cursor may instead be saved before the cells and restored after them,
    // with the attributes the cells end in set before saving: the shorter
    // of the two is sent.
    const std::size_t cells_start = frame.size();
    const int start_row = at_row, start_col = at_col;
    const Look start_look = current_look;
    const bool start_known = look_known;
    draw_cells(cells, rows, all, blink);
    if (visibility != 0) {
        const TerminalCaps& caps = t.caps;
        const int cells_row = at_row, cells_col = at_col;
        move_to(cursor_tr, cursor_c, cells[screen_row_of(cursor_tr)], blink);
        bool came_from_there = start_row == cursor_tr && start_col == cursor_c && look_known &&
                               frame.size() > cells_start && !caps.cursor_save.empty();
        if (came_from_there && (cells_row != cursor_tr || cells_col != cursor_c)) {
            std::string moved = frame.substr(cells_start);
            const Look end_look = current_look;
            frame.resize(cells_start);
            at_row = start_row;
            at_col = start_col;
            current_look = start_look;
            look_known = start_known;
            set_look(end_look);
            frame += caps.cursor_save;
            draw_cells(cells, rows, all, blink);
            frame += caps.cursor_restore;
            if (frame.size() - cells_start < moved.size()) {
                current_look = end_look;   // the attributes come back with the cursor
            } else {
                frame.resize(cells_start);
                frame += moved;
                current_look = end_look;
            }
            look_known = true;
            at_row = cursor_tr;
            at_col = cursor_c;
        }
        set_visibility(visibility);
    }
    for (int tr = 0; tr < rows; ++tr) std::memcpy(shown[screen_row_of(tr)], cells[screen_row_of(tr)], sizeof shown[0]);
    if (rows < screen_rows) std::memcpy(shown[border_row], cells[border_row], sizeof shown[border_row]);
    shown_valid = true;
    shown_blink = blink;
    send_frame();
}

void renderer_bell() {
    if (!renderer_terminal.open) return;
    frame += renderer_terminal.caps.bel.empty() ? std::string("\a") : renderer_terminal.caps.bel;
    send_frame();
}

void renderer_close() {
    RendererTerminal& t = renderer_terminal;
    if (!t.open) return;
    emergency_armed = 0;
    frame.assign(leave_sequence, leave_length);
    send_frame();
    if (modes_fd >= 0) {
        remove_handlers();
        tcsetattr(modes_fd, TCSADRAIN, &saved_modes);
    }
    modes_fd = -1;
    t = RendererTerminal{};
    shown_valid = false;
}

void renderer_emergency_restore() {
    if (!emergency_armed) return;
    emergency_armed = 0;
    send(renderer_terminal.out_fd, leave_sequence, leave_length);
    if (modes_fd >= 0) tcsetattr(modes_fd, TCSANOW, &saved_modes);
}

long long renderer_clock_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}
