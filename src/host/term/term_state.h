// What the files of the terminal side share with each other: the screen
// mode, the terminal handles, the key source, the clock, the speaker and the
// dumps. Nothing outside src/host/term includes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/host_internal.h"

// ---- host options (options.cpp) ----
// A message for standard error as one line: control characters become '?'.
std::string one_line(std::string text);

// ---- screen and terminal (configure.cpp) ----
extern ScreenMode term_screen_mode;
// Our own handles to the terminal, taken at configuration time, before
// standard output is reopened on the log; -1 when there is no terminal.
extern int term_out_fd;
extern int term_in_fd;
bool term_display_active();            // the renderer is running

// ---- video memory (video.cpp) ----
void video_reset();
void video_set_mono(bool mono);
bool video_cursor_visible();

// ---- dumps (dumps.cpp) ----
void dumps_configure(const std::string& dir);   // "" = no dumps
void dumps_reset();
void dump_screen_at_key_wait();                 // screen-NNNN.txt / .attr
void dump_screen_at_exit();                     // exit.txt / exit.attr
// The medium was changed during this key wait (Ctrl-F4, or Swap in a script).
void dump_note_swap();
// The key that ended the wait of the last numbered dump: screen-NNNN.key,
// in key script form (Swap first when the medium was changed meanwhile).
void dump_key_after_screen(std::uint16_t key);

// ---- the recording (recording.cpp) ----
// "" = no recording; false with a message when the file cannot be made.
// without_terminal: frames of the screen at key waits instead of what the
// terminal was sent.
bool recording_configure(const std::string& file, bool without_terminal, std::string& error);
void recording_reset();
void recording_terminal_size(int rows, int cols);        // when the renderer starts
void recording_terminal_output(const std::string& bytes);  // everything sent to the terminal
void recording_screen_at_key_wait();
void recording_finish();             // at the end: the last screen, then into place
void recording_finish_on_signal();   // async-signal-safe: what there is, into place

// ---- keyboard (keyboard.cpp) ----
void keyboard_reset();
bool keyboard_from_script();
// Replaces the key source with a parsed script.
void keyboard_use_script(std::vector<std::uint16_t> keys);
// The key script token that gives a key: its name ("Enter"), the quoted
// character it types ("\"a\"", "\"ж\""), or its code ("0x1C0D").
std::string key_script_token(std::uint16_t code);
// BIOS code of a character typed on the keyboard (a Unicode code point):
// US scan codes for ASCII, the Russian layout for Cyrillic; 0 when unknown.
std::uint16_t key_code_of_char(char32_t ch);

// ---- clock (clock.cpp) ----
// Parses "YYYY-MM-DD HH:MM:SS" into seconds of a calendar without zones.
bool parse_clock_text(const std::string& text, long long& seconds, std::string& error);
void clock_use_local_time();
// A fixed start moment; virtual: only speaker delays move it on.
void clock_start_at(long long seconds, bool is_virtual);
bool clock_is_virtual();
void clock_advance_ms(unsigned ms);
// The run's clock now, in milliseconds of a calendar without zones.
long long clock_now_ms();

// ---- speaker (speaker.cpp) ----
bool speaker_configure(SoundMode mode, const std::string& wav_file,
                       const std::string& trace_file, std::string& error);
void speaker_reset();
void speaker_finish();                          // writes the WAV file

// ---- the terminal renderer's life (display.cpp) ----
void display_close();
// Reads a key from the terminal within timeout_ms (-1: no limit); 0 when none.
std::uint16_t display_read_key(int timeout_ms);
void display_flush_keys();
void display_present(bool force);
void display_bell();

// ---- signals and the end (exit_and_signals.cpp) ----
void install_signal_handlers();
// An output the user asked for (screen dumps, the WAV file, the sound
// trace) could not be written: said once for each output on standard error
// when the program ends, which then ends with exit_output_lost.
void note_output_failure(const char* output, const std::string& why);
void output_failures_reset();
