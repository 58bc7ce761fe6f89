// The terminal's control strings from terminfo, prepared once when the
// renderer opens, and the choice of the shortest cursor motion between two
// cells, so that a frame that changes one cell costs a few bytes.
#include <cstring>
#include <string>

#include "host/bios.h"
#include "host/term/renderer_internal.h"
#include "host/term/terminal_keys.h"

// term.h defines many short macros; it comes last.
#include <term.h>

namespace {

// Terminfo's "$<5>" delays are for hardware terminals; none is sent.
std::string without_padding(const char* s) {
    std::string out;
    for (std::size_t i = 0; s[i]; ++i) {
        if (s[i] == '$' && s[i + 1] == '<') {
            const char* end = std::strchr(s + i, '>');
            if (end) {
                i = static_cast<std::size_t>(end - s);
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

const char* raw_cap(const char* name) {
    const char* s = tigetstr(const_cast<char*>(name));
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return nullptr;
    return s;
}

std::string cap(const char* name) {
    const char* s = raw_cap(name);
    return s ? without_padding(s) : std::string();
}

std::string with_params(const char* name, int a, int b = 0) {
    const char* s = raw_cap(name);
    if (!s) return {};
    const char* out = tiparm(s, a, b);
    return out ? without_padding(out) : std::string();
}

bool flag(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

// CGA colour numbers (blue is 1, red is 4) in ANSI order (red 1, blue 4).
constexpr int cga_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void load_colours(TerminalCaps& caps) {
    int count = tigetnum(const_cast<char*>("colors"));
    bool ansi = raw_cap("setaf") && raw_cap("setab");
    bool pc = raw_cap("setf") && raw_cap("setb");   // setf numbers colours as the PC does
    caps.colours = !(ansi || pc) || count < 8 ? 0 : count >= 16 ? 16 : 8;
    for (int c = 0; c < caps.colours; ++c) {
        int number = ansi ? cga_to_ansi[c & 7] + (c & 8) : c;
        caps.foreground[c] = with_params(ansi ? "setaf" : "setf", number);
        caps.background[c] = with_params(ansi ? "setab" : "setb", number);
    }
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The shorter of two ways; an empty way is no way (except when nothing
// needs to move, which callers handle first).
const std::string& shorter(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return b.size() < a.size() ? b : a;
}

// Along the row from column `from` to `to` (different).
std::string horizontal(const TerminalCaps& caps, int from, int to) {
    std::string best = caps.hpa[to];
    int n = from > to ? from - to : to - from;
    if (to < from) {
        if (!caps.cub1.empty() && n <= 4) best = shorter(best, repeated(caps.cub1, n));
        best = shorter(best, caps.cub[n]);
        if (!caps.cr.empty()) {
            std::string rest = to == 0 ? std::string() : horizontal(caps, 0, to);
            if (to == 0 || !rest.empty()) best = shorter(best, caps.cr + rest);
        }
    } else {
        if (!caps.cuf1.empty() && n <= 4) best = shorter(best, repeated(caps.cuf1, n));
        best = shorter(best, caps.cuf[n]);
    }
    return best;
}

// Up or down the column from row `from` to `to`.
std::string vertical(const TerminalCaps& caps, int from, int to) {
    if (from == to) return {};
    std::string best = caps.vpa[to];
    int n = from > to ? from - to : to - from;
    const std::string& one = to > from ? caps.cud1 : caps.cuu1;
    if (!one.empty() && n <= 4) best = shorter(best, repeated(one, n));
    return shorter(best, to > from ? caps.cud[n] : caps.cuu[n]);
}

void load_caps(TerminalCaps& caps) {
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c) caps.cup[r][c] = with_params("cup", r, c);
    for (int c = 0; c < screen_cols; ++c) {
        caps.hpa[c] = with_params("hpa", c);
        if (c > 0) {
            caps.cub[c] = with_params("cub", c);
            caps.cuf[c] = with_params("cuf", c);
        }
    }
    for (int r = 0; r < screen_rows; ++r) {
        caps.vpa[r] = with_params("vpa", r);
        if (r > 0) {
            caps.cuu[r] = with_params("cuu", r);
            caps.cud[r] = with_params("cud", r);
        }
    }
    caps.cub1 = cap("cub1");
    caps.cuf1 = cap("cuf1");
    caps.cuu1 = cap("cuu1");
    caps.cud1 = cap("cud1");
    caps.cr = cap("cr");
    caps.clear = cap("clear");
    caps.sgr0 = cap("sgr0");
    caps.default_colours = cap("op");
    caps.bold = cap("bold");
    caps.blink = cap("blink");
    caps.reverse = cap("rev");
    if (caps.reverse.empty()) caps.reverse = cap("smso");
    // A terminal without underline marks the field being edited in bold.
    caps.underline = cap("smul");
    if (caps.underline.empty()) caps.underline = caps.bold;
    caps.civis = cap("civis");
    caps.cnorm = cap("cnorm");
    caps.cvvis = cap("cvvis");
    caps.smcup = cap("smcup");
    caps.rmcup = cap("rmcup");
    caps.rmam = cap("rmam");
    caps.smam = cap("smam");
    caps.bel = cap("bel");
    caps.cursor_save = cap("sc");
    caps.cursor_restore = cap("rc");
    if (caps.cursor_save.empty() || caps.cursor_restore.empty()) {
        caps.cursor_save.clear();
        caps.cursor_restore.clear();
    }
    caps.auto_margins = flag("am");
    caps.wrap_glitch = flag("xenl");
    load_colours(caps);
    caps.keys = terminfo_key_strings();
}
}  // namespace

bool read_terminal_caps(const char* term_type, int fd, TerminalCaps& caps, const char*& why) {
    caps = TerminalCaps{};
    int result = 0;
    TERMINAL* previous = cur_term;
    if (setupterm(term_type, fd, &result) != 0) {
        why = result == 1 ? "the terminal in TERM is a hard-copy terminal"
                          : "TERM names no terminal type that terminfo knows";
        set_curterm(previous);
        return false;
    }
    bool usable = raw_cap("cup") != nullptr;
    if (usable) load_caps(caps);
    else why = "the terminal in TERM cannot move the cursor";
    del_curterm(set_curterm(previous));
    return usable;
}

std::string cursor_motion(const TerminalCaps& caps, int from_row, int from_col, int row, int col) {
    if (from_row == row && from_col == col) return {};
    std::string best = caps.cup[row][col];
    if (from_row < 0 || from_col < 0) return best;
    // In the margin after a row's last cell only a carriage return or an
    // absolute address is sure of where it goes.
    bool in_margin = from_col >= screen_cols;
    if (in_margin && caps.cr.empty()) return best;
    std::string down_or_up = vertical(caps, from_row, row);
    if (row != from_row && down_or_up.empty()) return best;
    int start_col = in_margin ? 0 : from_col;
    std::string along = col == start_col ? std::string() : horizontal(caps, start_col, col);
    if (col != start_col && along.empty()) return best;
    return shorter(best, (in_margin ? caps.cr : std::string()) + down_or_up + along);
}

TerminalKeyStrings terminfo_key_strings() {
    static const struct {
        const char* cap;
        std::uint16_t code;
    } named[] = {
        {"kf1", 0x3B00}, {"kf2", 0x3C00}, {"kf3", 0x3D00}, {"kf4", 0x3E00}, {"kf5", 0x3F00},
        {"kf6", 0x4000}, {"kf7", 0x4100}, {"kf8", 0x4200}, {"kf9", 0x4300}, {"kf10", KEY_F10},
        {"kf11", 0x8500}, {"kf12", 0x8600}, {"kcuu1", KEY_UP}, {"kcud1", KEY_DOWN},
        {"kcub1", KEY_LEFT}, {"kcuf1", KEY_RIGHT}, {"khome", KEY_HOME}, {"kend", KEY_END},
        {"kpp", KEY_PGUP}, {"knp", KEY_PGDN}, {"kich1", 0x5200}, {"kdch1", KEY_DELETE},
        {"kcbt", 0x0F00},
    };
    TerminalKeyStrings keys;
    for (const auto& k : named) {
        const char* s = raw_cap(k.cap);
        // Single characters (Backspace as ^H or DEL) are read as characters.
        if (s && s[0] == 0x1B && s[1] != 0) keys.push_back({s, k.code});
    }
    return keys;
}
