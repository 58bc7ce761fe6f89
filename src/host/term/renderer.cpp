// The ncursesw renderer. It keeps the last frame it showed and compares
// row by row, so a frame where one cell changed hands ncurses one cell;
// ncurses then sends only that cell's bytes.
#include "host/term/renderer.h"

#include <clocale>
#include <csignal>
#include <langinfo.h>
#include <cstring>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "host/cp866.h"
#include "host/host.h"
#include "host/term/term_state.h"

// ncurses defines KEY_* macros of its own; the BIOS names above stay
// usable only through their numbers from here on.
#include <curses.h>
#include <term.h>

namespace {
SCREEN* term_screen = nullptr;
VideoCell shown[screen_rows][screen_cols];
bool shown_valid = false;          // shown[] is what the terminal displays
bool shown_blink = true;
int shown_cursor_visibility = -1;  // last curs_set argument
bool size_message_up = false;      // the too-small message is displayed
int colour_count = 0;              // 16, 8 or 0 (no colours)

// What was saved for the signal handlers: written only while no signal
// handler can run (before they are installed or while opening).
char reset_sequence[256];
std::size_t reset_length = 0;
int reset_fd = -1;
int modes_fd = -1;
termios saved_modes{};
volatile sig_atomic_t emergency_armed = 0;

// CGA colour numbers (blue is 1, red is 4) in ANSI order (red 1, blue 4).
constexpr short cga_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

short ansi_colour(int cga) {
    short c = cga_to_ansi[cga & 7];
    return (cga & 8) && colour_count >= 16 ? static_cast<short>(c + 8) : c;
}

// Colour pair of a foreground and background: pair 0 is light grey on black
// (the terminal's default, fixed by assume_default_colors), the other
// combinations take the numbers around it.
short pair_of(int fg, int bg) {
    int k = bg * colour_count + fg;
    if (k == 7) return 0;
    return static_cast<short>(k < 7 ? k + 1 : k);
}

void set_up_colours() {
    colour_count = 0;
    if (!has_colors() || start_color() == ERR) return;
    colour_count = COLORS >= 16 && COLOR_PAIRS >= 256 ? 16 : COLORS >= 8 && COLOR_PAIRS >= 64 ? 8 : 0;
    if (colour_count == 0) return;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int bg = 0; bg < colour_count; ++bg)
        for (int fg = 0; fg < colour_count; ++fg)
            if (short pair = pair_of(fg, bg); pair != 0) init_pair(pair, ansi_colour(fg), ansi_colour(bg));
}

// A PC attribute as ncurses attributes and a colour pair. Bit 7 blinks, or
// brightens the background when blinking is off; without 16 colours a
// bright foreground is shown bold.
void curses_look(std::uint8_t attr, bool blink, attr_t& attrs, short& pair) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    attrs = A_NORMAL;
    if (attr & 0x80) {
        if (blink) attrs |= A_BLINK;
        else bg |= 8;
    }
    if (colour_count < 16) {
        if (fg & 8) attrs |= A_BOLD;
        fg &= 7;
        bg &= 7;
    }
    if (colour_count == 0) {
        pair = 0;
        if (bg != 0) attrs |= A_REVERSE;
        return;
    }
    pair = pair_of(fg, bg);
}

void put_cell(int row, int col, const VideoCell& cell, bool blink) {
    attr_t attrs;
    short pair;
    curses_look(cell.attr, blink, attrs, pair);
    wchar_t text[2] = {static_cast<wchar_t>(cp866::screen_glyph(cell.ch)), 0};
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, row, col, &cc);
}

bool start_screen(std::FILE* out, std::FILE* in, const char* term_type);

// ncursesw writes wide characters in the character set of LC_CTYPE; the
// screen needs UTF-8 whatever the environment's locale says.
void use_utf8_characters() {
    const char* current = setlocale(LC_CTYPE, "");
    if (current && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
    if (!setlocale(LC_CTYPE, "C.UTF-8")) setlocale(LC_CTYPE, "en_US.UTF-8");
}

void append_reset(const char* capability) {
    const char* s = tigetstr(const_cast<char*>(capability));
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return;
    std::size_t n = std::strlen(s);
    if (reset_length + n >= sizeof reset_sequence) return;
    std::memcpy(reset_sequence + reset_length, s, n);
    reset_length += n;
}

void show_size_message() {
    static const char* const text = "Окно терминала меньше 80x25: увеличьте его"_cp;
    werase(stdscr);
    wattrset(stdscr, A_NORMAL);
    std::wstring line;
    for (const char* p = text; *p; ++p) line += static_cast<wchar_t>(cp866::to_unicode[static_cast<unsigned char>(*p)]);
    std::wstring size = L"(" + std::to_wstring(COLS) + L"x" + std::to_wstring(LINES) + L")";
    int row = LINES / 2 - 1 < 0 ? 0 : LINES / 2 - 1;
    int col = (COLS - static_cast<int>(line.size())) / 2;
    mvwaddnwstr(stdscr, row, col < 0 ? 0 : col, line.c_str(), COLS);
    col = (COLS - static_cast<int>(size.size())) / 2;
    if (row + 1 < LINES) mvwaddnwstr(stdscr, row + 1, col < 0 ? 0 : col, size.c_str(), COLS);
    curs_set(0);
    shown_cursor_visibility = 0;
    wnoutrefresh(stdscr);
    doupdate();
    size_message_up = true;
}
}  // namespace

bool renderer_open(std::FILE* out, std::FILE* in, const char* term_type) {
    if (term_screen) return true;
    // ncurses may switch screens while it starts; a signal in that moment
    // waits until the reset sequence below is ready.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, sig);
    sigprocmask(SIG_BLOCK, &ending, &before);
    bool opened = start_screen(out, in, term_type);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return opened;
}

namespace {
bool start_screen(std::FILE* out, std::FILE* in, const char* term_type) {
    modes_fd = -1;
    if (isatty(fileno(in))) modes_fd = fileno(in);
    else if (isatty(fileno(out))) modes_fd = fileno(out);
    if (modes_fd >= 0 && tcgetattr(modes_fd, &saved_modes) != 0) modes_fd = -1;
    use_utf8_characters();
    term_screen = newterm(term_type, out, in);
    if (!term_screen) return false;
    set_term(term_screen);
    cbreak();                 // not raw: Ctrl-C still raises SIGINT
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    leaveok(stdscr, FALSE);
    set_up_colours();
    reset_length = 0;
    append_reset("sgr0");
    append_reset("cnorm");
    append_reset("rmkx");
    append_reset("rmcup");
    reset_fd = fileno(out);
    shown_valid = false;
    shown_cursor_visibility = -1;
    size_message_up = false;
    emergency_armed = 1;
    return true;
}
}  // namespace

bool renderer_is_open() { return term_screen != nullptr; }

bool renderer_terminal_usable(int fd, const char*& why) {
    int result = 0;
    TERMINAL* previous = cur_term;
    if (setupterm(nullptr, fd, &result) != OK) {
        why = result == 1 ? "the terminal in TERM is a hard-copy terminal"
                          : "TERM names no terminal type that terminfo knows";
        set_curterm(previous);
        return false;
    }
    const char* move = tigetstr(const_cast<char*>("cup"));
    bool usable = move != nullptr && move != reinterpret_cast<const char*>(-1);
    if (!usable) why = "the terminal in TERM cannot move the cursor";
    del_curterm(set_curterm(previous));
    return usable;
}

void renderer_invalidate() { shown_valid = false; }

void renderer_draw(const VideoCell (&cells)[screen_rows][screen_cols], int cursor_row,
                   int cursor_col, CursorLook cursor, bool blink) {
    if (!term_screen) return;
    if (LINES < screen_rows || COLS < screen_cols) {
        if (!size_message_up) show_size_message();
        return;
    }
    if (size_message_up) {
        size_message_up = false;
        shown_valid = false;
        werase(stdscr);
        clearok(curscr, TRUE);
    }
    bool all = !shown_valid || blink != shown_blink;
    for (int r = 0; r < screen_rows; ++r) {
        if (!all && std::memcmp(cells[r], shown[r], sizeof shown[r]) == 0) continue;
        for (int c = 0; c < screen_cols; ++c) {
            if (all || cells[r][c].ch != shown[r][c].ch || cells[r][c].attr != shown[r][c].attr)
                put_cell(r, c, cells[r][c], blink);
        }
        std::memcpy(shown[r], cells[r], sizeof shown[r]);
    }
    shown_valid = true;
    shown_blink = blink;
    int visibility = cursor == CursorLook::hidden ? 0 : cursor == CursorLook::block ? 2 : 1;
    if (visibility != shown_cursor_visibility) {
        // Terminals without a block cursor fall back to the normal one.
        if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
        shown_cursor_visibility = visibility;
    }
    int row = cursor_row < 0 ? 0 : cursor_row >= screen_rows ? screen_rows - 1 : cursor_row;
    int col = cursor_col < 0 ? 0 : cursor_col >= screen_cols ? screen_cols - 1 : cursor_col;
    wmove(stdscr, row, col);
    wnoutrefresh(stdscr);
    doupdate();
}

std::uint16_t renderer_read_key(int timeout_ms) {
    if (!term_screen) return 0;
    wtimeout(stdscr, timeout_ms);
    wint_t ch = 0;
    int kind = wget_wch(stdscr, &ch);
    if (kind == ERR) return 0;
    if (kind == OK) return key_code_of_char(static_cast<char32_t>(ch));
    switch (ch) {
    case KEY_RESIZE: shown_valid = false; return 0;
    case KEY_ENTER: return 0x1C0D;
    case KEY_BACKSPACE: return 0x0E08;
    case KEY_LEFT: return 0x4B00;
    case KEY_RIGHT: return 0x4D00;
    case KEY_UP: return 0x4800;
    case KEY_DOWN: return 0x5000;
    case KEY_HOME: return 0x4700;
    case KEY_END: return 0x4F00;
    case KEY_PPAGE: return 0x4900;
    case KEY_NPAGE: return 0x5100;
    case KEY_IC: return 0x5200;
    case KEY_DC: return 0x5300;
    case KEY_BTAB: return 0x0F00;
    case KEY_F(11): return 0x8500;
    case KEY_F(12): return 0x8600;
    case KEY_F(28): return key_swap_media;   // Ctrl-F4 in xterm's terminfo
    default:
        if (ch >= static_cast<wint_t>(KEY_F(1)) && ch <= static_cast<wint_t>(KEY_F(10)))
            return static_cast<std::uint16_t>((0x3B + (ch - KEY_F(1))) << 8);
        return 0;
    }
}

void renderer_flush_input() {
    if (term_screen) flushinp();
}

void renderer_bell() {
    if (term_screen) beep();
}

void renderer_close() {
    if (!term_screen) return;
    emergency_armed = 0;
    curs_set(1);
    endwin();
    delscreen(term_screen);
    term_screen = nullptr;
    shown_valid = false;
}

void renderer_emergency_restore() {
    if (!emergency_armed) return;
    emergency_armed = 0;
    if (reset_fd >= 0 && reset_length > 0) {
        ssize_t ignored = write(reset_fd, reset_sequence, reset_length);
        (void)ignored;
    }
    if (modes_fd >= 0) tcsetattr(modes_fd, TCSANOW, &saved_modes);
}
