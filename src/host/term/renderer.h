// The terminal renderer: shows an 80x25 cell buffer and a cursor on a
// terminal through ncursesw, sending only the cells that changed since the
// last frame, and reads keys as BIOS codes. One renderer at a time.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/bios.h"

enum class CursorLook { hidden, normal, block };

// Starts the renderer on the terminal behind out and in; term_type nullptr
// means $TERM. false when the terminal type is unknown.
bool renderer_open(std::FILE* out, std::FILE* in, const char* term_type);
bool renderer_is_open();
// Whether the terminal type ($TERM) of the terminal on fd can show the
// screen (known to terminfo, with cursor addressing); a reason when not.
bool renderer_terminal_usable(int fd, const char*& why);
// Draws the cells that differ from the last frame, and the cursor.
void renderer_draw(const VideoCell (&cells)[screen_rows][screen_cols], int cursor_row,
                   int cursor_col, CursorLook cursor, bool blink);
// Forgets the last frame: the next draw repaints every cell.
void renderer_invalidate();
// The next key within timeout_ms (-1 waits without limit): a BIOS code,
// key_swap_media for the medium-change key, or 0 when none came.
std::uint16_t renderer_read_key(int timeout_ms);
void renderer_flush_input();
void renderer_bell();
// Leaves the screen as it was before (idempotent).
void renderer_close();
// For signal handlers: puts the terminal back with async-signal-safe calls
// only (a reset sequence and terminal modes prepared when it opened).
void renderer_emergency_restore();
