// The host options of the program: parsed into HostOptions, checked for
// form here and for meaning when they are applied.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host.h"
#include "host/term/term_state.h"

namespace {
// Uses isalpha, so what counts as a letter follows the C locale in force.
bool valid_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Accepts only 1 to 9 decimal digits with no sign. strtoul therefore cannot overflow, and the
// value stays below one billion.
bool parse_number(const std::string& text, unsigned long& value) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = std::strtoul(text.c_str(), nullptr, 10);
    return true;
}

// "L:=VALUE" (also "L=VALUE"); the letter in upper case.
bool parse_drive_value(const std::string& text, char& letter, std::string& value) {
    // Needs at least a letter and '='. "C:=/tmp" gives eq 2, letter C and value /tmp; "c=x" gives
    // eq 1; "C:" fails. The value may be empty, which --drive uses for a drive without a medium.
    if (text.size() < 2 || !valid_letter(text[0])) return false;
    std::size_t eq = text[1] == ':' ? 2 : 1;
    if (eq >= text.size() || text[eq] != '=') return false;
    letter = upper(text[0]);
    value = text.substr(eq + 1);
    return true;
}
}  // namespace

const char* host_usage() {
    return "usage: start [HOST OPTIONS] [--] [DOS ARGUMENTS]\n"
           "Runs the installer with DOS drives, screen, keyboard and speaker of its own.\n"
           "\n"
           "  --drive L:=DIR|IMAGE           map drive L to the host directory DIR, or to a FAT12/FAT16\n"
           "                                 diskette image (read-only); again for the same letter\n"
           "                                 adds a medium (Ctrl-F4 or Ctrl-D at the keyboard\n"
           "                                 changes to the next one, with a bell); \"L:=\" makes a\n"
           "                                 drive without a medium\n"
           "  --freesize L:=KB               cap the free space that drive L reports, in KiB\n"
           "  --readonly L                   write-protect every medium of drive L\n"
           "  --env NAME=VALUE               set an entry of the DOS environment\n"
           "  --allow-host-programs          let the command interpreter run host executables\n"
           "                                 found on DOS drives (never by default: a kit is data)\n"
           "  --memory KB                    free DOS memory in KiB (large by default)\n"
           "  --screen terminal|none         draw on this terminal (default) or run without one\n"
           "  --mono                         monochrome display (video mode 7)\n"
           "  --dump-screens DIR             write the screen to DIR at every key wait\n"
           "  --keys FILE|-                  read keys from a key script (- = standard input)\n"
           "  --sound none|bell|wav:FILE     silent (default), the terminal bell, or a WAV file\n"
           "  --sound-trace FILE             write every speaker event to FILE, one a line\n"
           "  --record FILE.cast             record the run for asciinema (asciicast v2): what the\n"
           "                                 terminal was sent, or with --screen none the screen\n"
           "                                 at every key wait\n"
           "  --clock \"YYYY-MM-DD HH:MM:SS\"  start the system clock at this moment\n"
           "  --help                         show this text and exit\n"
           "\n"
           "Without --drive, A: is the current directory. Exit status 2: a bad option;\n"
           "3: the key script ran out at a key wait; 4: a screen dump, the WAV file, the\n"
           "sound trace or the recording could not be written (said on standard error).\n"
           "At the keyboard Ctrl-F4 or Ctrl-D changes the medium; the terminal needs 80x24.\n";
}

namespace {
// Starts from default options. List options (--drive, --freesize, --readonly, --env) add an entry
// each time they are given, while the rest keep the last value given.
bool parse_options(int argc, char** argv, HostOptions& options, std::string& error) {
    options = HostOptions{};
    int i = 1;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        // After "--", every argument is a DOS argument, even one that starts with --.
        if (arg == "--") { ++i; break; }
        // The first argument that is not at least three characters starting with -- ends the host
        // options, so "-x" or a program name, and everything after it, go to dos_args.
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) break;   // the DOS arguments begin
        std::string name = arg, value;
        // has_value tells --mono= apart from --mono: an empty value is still an error for the
        // options that take none.
        bool has_value = false;
        // The --name=value form splits at the first '=', so --drive=A:=DIR gives the name --drive
        // and the value A:=DIR.
        if (std::size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        // --help=anything is accepted as --help, since its value is not checked.
        if (name == "--help") {
            options.help = true;
            continue;
        }
        if (name == "--mono") {
            if (has_value) { error = "--mono takes no value"; return false; }
            options.mono = true;
            continue;
        }
        if (name == "--allow-host-programs") {
            if (has_value) { error = "--allow-host-programs takes no value"; return false; }
            options.allow_host_programs = true;
            continue;
        }
        // Each name here needs a branch below; a known name without one would be accepted and then
        // ignored.
        static const char* const valued[] = {"--drive", "--freesize", "--readonly", "--env", "--memory",
                                             "--screen", "--dump-screens", "--keys", "--sound",
                                             "--sound-trace", "--clock", "--record"};
        bool known = false;
        // Exact match only; no abbreviations.
        for (const char* v : valued) known = known || name == v;
        if (!known) { error = "unknown option " + name + " (see --help)"; return false; }
        if (!has_value) {
            if (i + 1 >= argc) { error = name + " needs a value (see --help)"; return false; }
            // The next argument is taken as the value whatever it looks like: --keys --mono reads
            // keys from a file named --mono.
            value = argv[++i];
        }
        if (name == "--drive") {
            char letter;
            std::string dir;
            if (!parse_drive_value(value, letter, dir)) { error = "bad --drive \"" + value + "\" (expected L:=DIR)"; return false; }
            // Order is kept, so a repeated letter lists its media in the order they were given.
            options.drives.emplace_back(letter, dir);
        } else if (name == "--freesize") {
            char letter;
            std::string kb;
            unsigned long n;
            if (!parse_drive_value(value, letter, kb) || !parse_number(kb, n)) { error = "bad --freesize \"" + value + "\" (expected L:=KB)"; return false; }
            options.free_kb.emplace_back(letter, n);
        } else if (name == "--readonly") {
            std::string v = value;
            // Accepts C or C:, in either case.
            if (v.size() == 2 && v[1] == ':') v.pop_back();
            if (v.size() != 1 || !valid_letter(v[0])) { error = "bad --readonly \"" + value + "\" (expected a drive letter)"; return false; }
            options.readonly_drives.push_back(upper(v[0]));
        } else if (name == "--env") {
            std::size_t eq = value.find('=');
            // The name must not be empty, but the value may be; the whole NAME=VALUE text is
            // stored.
            if (eq == 0 || eq == std::string::npos) { error = "bad --env \"" + value + "\" (expected NAME=VALUE)"; return false; }
            options.environment.push_back(value);
        } else if (name == "--memory") {
            unsigned long n;
            if (!parse_number(value, n)) { error = "bad --memory \"" + value + "\" (expected KB)"; return false; }
            // The cast cannot overflow, because the value has at most nine digits.
            options.memory_kb = static_cast<long>(n);
        } else if (name == "--screen") {
            // Matched case-sensitively, so Terminal is an error.
            if (value == "terminal") options.screen = ScreenMode::terminal;
            else if (value == "none") options.screen = ScreenMode::none;
            else { error = "bad --screen \"" + value + "\" (expected terminal or none)"; return false; }
        } else if (name == "--dump-screens") {
            if (value.empty()) { error = "--dump-screens needs a directory"; return false; }
            options.dump_dir = value;
        } else if (name == "--keys") {
            if (value.empty()) { error = "--keys needs a file (or -)"; return false; }
            options.keys_file = value;
        } else if (name == "--sound") {
            // Cleared first, so a later --sound none or bell drops the file of an earlier
            // wav:FILE. "wav:" alone is rejected.
            options.wav_file.clear();
            if (value == "none") options.sound = SoundMode::none;
            else if (value == "bell") options.sound = SoundMode::bell;
            else if (value.compare(0, 4, "wav:") == 0 && value.size() > 4) {
                options.sound = SoundMode::wav;
                options.wav_file = value.substr(4);
            } else { error = "bad --sound \"" + value + "\" (expected none, bell or wav:FILE)"; return false; }
        } else if (name == "--sound-trace") {
            if (value.empty()) { error = "--sound-trace needs a file"; return false; }
            options.sound_trace = value;
        } else if (name == "--record") {
            if (value.empty()) { error = "--record needs a file"; return false; }
            options.record_file = value;
        } else if (name == "--clock") {
            long long seconds;
            // parse_clock_text fills error itself. Only the form is checked here, and the text is
            // kept rather than the seconds.
            if (!parse_clock_text(value, seconds, error)) return false;
            options.clock = value;
        }
    }
    // Every argument left after the loop stopped is a DOS argument, in order.
    for (; i < argc; ++i) options.dos_args.emplace_back(argv[i]);
    return true;
}
}  // namespace

// Replaces each control byte and DEL with '?', leaving bytes 0x80 and above untouched, so UTF-8
// text passes through.
std::string one_line(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

bool parse_host_options(int argc, char** argv, HostOptions& options, std::string& error) {
    // A message quotes what was given: a control character in it could
    // break the line or work on the terminal.
    if (parse_options(argc, argv, options, error)) return true;
    // Only the message is cleaned; options may still hold what was parsed before the failure.
    error = one_line(error);
    return false;
}
