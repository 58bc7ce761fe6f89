// The PC's video memory, keyboard, speaker and clock as the installer sees
// them. The host layer provides them on Linux.
#pragma once

#include <cstdint>

// ---- video ----------------------------------------------------------------
inline constexpr int screen_rows = 25;
inline constexpr int screen_cols = 80;

struct VideoCell {
    std::uint8_t ch;    // CP866 character
    std::uint8_t attr;  // foreground bits 0-3, background 4-6, blink/bright bit 7
};

// The 80x25 text screen, as video memory: writing a cell is all it takes;
// the renderer shows changes at the next key wait or bios_present().
extern VideoCell video_memory[screen_rows][screen_cols];

// Starts the screen before the first drawing (the terminal renderer, or
// nothing with --screen none); display detection calls it. Safe to call twice.
void bios_video_open();
int bios_video_mode();                  // 3 colour, 7 monochrome (--mono)
void bios_set_cursor(int row, int col);
void bios_get_cursor(int* row, int* col);
// Cursor shape as start and end scan lines; a start line with bit 5 set
// (0x20) hides the cursor, as on the PC.
void bios_set_cursor_shape(int start, int end);
void bios_get_cursor_shape(int* start, int* end);
// true: attribute bit 7 blinks; false: it brightens the background.
void bios_set_blink(bool blink);
bool bios_blink();
// Shows what changed in video memory now (throttled by the renderer).
void bios_present();

// ---- keyboard -------------------------------------------------------------
// Key codes: scan code in the high byte, character in the low byte.
enum KeyCode : std::uint16_t {
    KEY_ENTER = 0x1C0D, KEY_ESC = 0x011B, KEY_F10 = 0x4400, KEY_TAB = 0x0F09,
    KEY_BACKSPACE = 0x0E08, KEY_SPACE = 0x3920, KEY_DELETE = 0x5300,
    KEY_LEFT = 0x4B00, KEY_RIGHT = 0x4D00, KEY_UP = 0x4800, KEY_DOWN = 0x5000,
    KEY_HOME = 0x4700, KEY_END = 0x4F00, KEY_PGUP = 0x4900, KEY_PGDN = 0x5100,
    KEY_F1 = 0x3B00,
};

// Waits at most timeout_ms for a key; true when one can be read. A key
// script always has its next key ready.
bool bios_key_wait(int timeout_ms);
// Reads the next key. Every call is a key wait: with --dump-screens the
// screen is dumped first. When a key script runs out, the program ends here.
std::uint16_t bios_read_key();
// Discards keys typed ahead (none in a key script).
void bios_flush_keys();

// ---- speaker --------------------------------------------------------------
void speaker_sound(unsigned hz);   // tone on
void speaker_nosound();            // off
void speaker_delay(unsigned ms);   // waits (only with a real terminal)

// ---- clock ----------------------------------------------------------------
struct DosDateTime {
    int year, month, day;   // month 1-12
    int day_of_week;        // 0 = Sunday
    int hour, minute, second;
};
void dos_gettime(DosDateTime* now);
// BIOS timer ticks (18.2 a second) since midnight.
std::uint32_t bios_ticks();
