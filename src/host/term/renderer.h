// The terminal renderer: shows an 80x25 cell buffer and a cursor on a
// terminal, sending only the cells that changed since the last frame, and
// reads keys as BIOS codes. A terminal of 24 rows shows every row but the
// frame's bottom border (row 23), with row 24 in its last line; a smaller
// one shows a message instead, and no key is delivered. One renderer at a time.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/bios.h"

enum class CursorLook { hidden, normal, block };

// Starts the renderer on the terminal behind out and in; term_type nullptr
// means $TERM. false when the terminal type is unknown or cannot address
// the cursor.
bool renderer_open(std::FILE* out, std::FILE* in, const char* term_type);
bool renderer_is_open();
// Whether the terminal type ($TERM) of the terminal on fd can show the
// screen (known to terminfo, with cursor addressing); a reason when not.
// has_colours, when given, tells whether terminfo gives it colours.
bool renderer_terminal_usable(int fd, const char*& why, bool* has_colours = nullptr);
// The cells hold the monochrome display's attributes: they are shown with
// the terminal's reverse, underline, bold and blink in its own colours,
// as they are on a terminal without colours.
void renderer_set_monochrome(bool mono);
// Draws the cells that differ from the last frame, and the cursor.
void renderer_draw(const VideoCell (&cells)[screen_rows][screen_cols], int cursor_row,
                   int cursor_col, CursorLook cursor, bool blink);
// Forgets the last frame: the next draw repaints every cell.
void renderer_invalidate();
// The next key within timeout_ms (-1 waits without limit): a BIOS code,
// key_swap_media for the medium-change keys, or 0 when none came or the
// screen must be drawn again (the terminal changed size or came back).
std::uint16_t renderer_read_key(int timeout_ms);
// The terminal's input has ended (it hung up): no key will ever come.
bool renderer_input_closed();
void renderer_flush_input();
void renderer_bell();
// Leaves the terminal as it was before (idempotent): the alternate screen
// is left, or, on a terminal without one, the screen is cleared.
void renderer_close();
// For signal handlers: puts the terminal back with async-signal-safe calls
// only (sequences and terminal modes prepared when it opened).
void renderer_emergency_restore();
