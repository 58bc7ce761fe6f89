// Setting up the host layer: the command-line options of the program, and
// the hooks that tests use to run routines in-process. Only the program's
// main, the tools and tests include this header.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class ScreenMode { terminal, none };
enum class SoundMode { none, bell, wav };

struct HostOptions {
    // --drive L:=DIR, repeatable; the same letter again adds a medium;
    // an empty DIR makes a drive without a medium.
    std::vector<std::pair<char, std::string>> drives;
    std::vector<std::pair<char, unsigned long>> free_kb;   // --freesize L:=KB
    std::vector<char> readonly_drives;                     // --readonly L: write-protected media
    std::vector<std::string> environment;                  // --env NAME=VALUE
    long memory_kb = -1;                                   // --memory KB
    ScreenMode screen = ScreenMode::terminal;              // --screen
    bool mono = false;                                     // --mono
    bool allow_host_programs = false;                      // --allow-host-programs
    std::string dump_dir;                                  // --dump-screens DIR
    std::string keys_file;                                 // --keys FILE|-
    SoundMode sound = SoundMode::none;                     // --sound
    std::string wav_file;
    std::string sound_trace;                               // --sound-trace FILE
    std::string record_file;                               // --record FILE.cast
    std::string clock;                                     // --clock "YYYY-MM-DD HH:MM:SS"
    std::vector<std::string> dos_args;                     // after the options
    bool help = false;                                     // --help: the usage, nothing else
};

// Exit statuses of the host (the installer itself ends with 0).
inline constexpr int exit_usage = 2;          // bad host option or input
inline constexpr int exit_keys_ran_out = 3;   // a key script ended at a key wait
inline constexpr int exit_output_lost = 4;    // a screen dump, the WAV file, the sound trace or
                                              // the recording could not be written (said on
                                              // standard error)

// Parses the host options; on a mistake returns false with a one-line message.
bool parse_host_options(int argc, char** argv, HostOptions& options, std::string& error);
// Applies options: maps drives (checking their directories), loads the key
// script, sets the clock, environment, memory, sound and screen mode. Nothing
// is drawn yet. false with a one-line message on a mistake.
bool host_configure(const HostOptions& options, std::string& error);
// The program's own DOS path (argument 0 as DOS passes it).
std::string host_program_path();
// Starts the screen (the terminal renderer or none); called by display
// detection. Safe to call twice.
void host_display_open();
// Restores the terminal (idempotent); dos_exit and the signal handlers call it.
void host_restore_terminal();
// The usage text of the host options.
const char* host_usage();
// The DOS program ended with its usage text (status 1): there was no
// installation description beside it, or its argument named no directory.
// Says on standard error, in one English line, where that was on the host
// and how to map a kit. dos_args are the program's DOS arguments.
void host_explain_wrong_start(const std::vector<std::string>& dos_args);
// The exit status of the DOS program after its usage text.
inline constexpr int exit_wrong_start = 1;

// ---- test hooks -------------------------------------------------------------
// Resets the whole layer to its start state: no drives, blank screen, no keys,
// default clock. Tests call it before each case.
void host_reset_for_tests();
// Key script text, in the --keys format; false with a message when malformed.
bool host_set_key_script(const std::string& script, std::string& error);
// Parses a key script into key codes (Swap is 0xFFFF).
bool parse_key_script(const std::string& script, std::vector<std::uint16_t>& keys,
                      std::string& error);
inline constexpr std::uint16_t key_swap_media = 0xFFFF;
// The sound events so far: "tone 800", "off", "delay 80".
const std::vector<std::string>& host_sound_events();
void host_clear_sound_events();
// Changes to the next medium on every drive that has several (Ctrl-F4).
void host_swap_media();
// The screen as 25 UTF-8 lines, and its attributes as 25 lines of hex pairs.
std::string host_screen_text();
std::string host_screen_attrs();
