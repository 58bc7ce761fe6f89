// What the files of the terminal renderer share: the terminal's
// capabilities read from terminfo, and the open renderer's terminal (its
// handles, size and input). Only renderer*.cpp include it.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

#include "host/bios.h"
#include "host/term/terminal_keys.h"

// Control strings of the terminal, padding removed; "" when it has none.
// Parameterised ones are prepared for every value the screen needs.
struct TerminalCaps {
    std::string cup[screen_rows][screen_cols];   // absolute cursor address
    std::string hpa[screen_cols], vpa[screen_rows];
    std::string cub[screen_cols], cuf[screen_cols], cuu[screen_rows], cud[screen_rows];  // n cells
    std::string cub1, cuf1, cuu1, cud1, cr;
    std::string clear, sgr0, default_colours, bold, blink, reverse, underline;
    std::string foreground[16], background[16];   // by CGA colour; "" when not available
    std::string civis, cnorm, cvvis, smcup, rmcup, rmam, smam, bel;
    std::string cursor_save, cursor_restore;   // sc, rc: position and attributes; both or neither
    int colours = 0;          // 16, 8 or 0 (attributes only)
    bool auto_margins = false, wrap_glitch = false;   // am, xenl
    TerminalKeyStrings keys;
};

// Reads the terminfo entry of term_type ($TERM when nullptr) for the
// terminal on fd; false with a reason when terminfo does not know it or it
// cannot address the cursor. No terminfo state is kept.
bool read_terminal_caps(const char* term_type, int fd, TerminalCaps& caps, const char*& why);

// The cheapest bytes that move the cursor from (from_row, from_col) to
// (row, col); from_row < 0 when the position is not known.
std::string cursor_motion(const TerminalCaps& caps, int from_row, int from_col, int row, int col);

struct RendererTerminal {
    bool open = false;
    int out_fd = -1;
    int in_fd = -1;
    TerminalCaps caps;
    int rows = screen_rows, cols = screen_cols;   // the terminal's size
    bool too_small = false;                      // below 80x24: no screen, no keys
    bool input_closed = false;                   // the terminal hung up
    std::string pending_input;                   // bytes read, not yet a key
    long long pending_since_ms = 0;              // when the last of them came
};
extern RendererTerminal renderer_terminal;

// Set by signal handlers: the terminal changed size, or came back after a
// suspension; the next draw reads the size and repaints everything.
extern volatile sig_atomic_t renderer_size_changed;
extern volatile sig_atomic_t renderer_repaint_needed;

long long renderer_clock_ms();
