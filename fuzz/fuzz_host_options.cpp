// Fuzz target: what the program reads from its own command line, chosen by
// the first byte of the input:
//   0  a key script (--keys). Keys come back exactly through a script
//      written from them; a script joined from two at a line break reads as
//      the two one after the other, and a mistake in the second is reported
//      at its own line, shifted; a script never gives more keys than bytes.
//   1  the host options, the rest split at NUL bytes into arguments. What
//      was read is written back as options, in the "--name=value" and the
//      "--name value" form, and read again to the same options; the DOS
//      arguments are exactly the arguments after the options.
//   2  the --clock text. An accepted moment lies in 1980-2099 and its own
//      "YYYY-MM-DD HH:MM:SS" text gives the same moment.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/cp866.h"
#include "host/host.h"
#include "host/term/term_state.h"

namespace {

// ---- key scripts ----------------------------------------------------------

struct ScriptResult {
    bool ok;
    std::vector<std::uint16_t> keys;
    std::string error;
};

ScriptResult read_script(const std::string& text) {
    ScriptResult r;
    r.ok = parse_key_script(text, r.keys, r.error);
    return r;
}

// "key script line N: why" -> N and why; traps on any other form.
void split_error(const std::string& error, long& line, std::string& why) {
    static const char prefix[] = "key script line ";
    if (error.compare(0, sizeof prefix - 1, prefix) != 0) __builtin_trap();
    char* end = nullptr;
    line = std::strtol(error.c_str() + sizeof prefix - 1, &end, 10);
    if (line < 1 || std::strncmp(end, ": ", 2) != 0) __builtin_trap();
    why = end + 2;
}

// A named key's name in mixed case (names are not case-sensitive).
const char* const key_names[] = {"Enter", "eSC", "tab", "BACKSPACE", "Space", "delete", "Insert",
                                 "left", "RIGHT", "Up", "down", "Home", "end", "pgup", "PGDN",
                                 "f1", "F2", "f3", "F4", "f5", "F6", "f7", "F8", "f9", "F10",
                                 "f11", "F12", "swap"};
const std::uint16_t key_name_codes[] = {0x1C0D, 0x011B, 0x0F09, 0x0E08, 0x3920, 0x5300, 0x5200,
                                        0x4B00, 0x4D00, 0x4800, 0x5000, 0x4700, 0x4F00, 0x4900,
                                        0x5100, 0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00, 0x4000,
                                        0x4100, 0x4200, 0x4300, 0x4400, 0x8500, 0x8600, key_swap_media};

// A script for the keys: names where a key has one, quoted text for the
// keys that typing a character gives, a raw code for the rest; tokens are
// separated by blanks, tabs, line breaks or comments in turn.
std::string write_script(const std::vector<std::uint16_t>& keys) {
    static const char* const separators[] = {" ", "\t", "\n", " # a comment \"\n", "\r\n"};
    std::string out;
    std::size_t turn = 0;
    for (std::uint16_t key : keys) {
        std::string token;
        for (std::size_t k = 0; k < sizeof key_name_codes / sizeof key_name_codes[0]; ++k)
            if (key_name_codes[k] == key) token = key_names[k];
        if (token.empty()) {
            auto byte = static_cast<unsigned char>(key & 0xFF);
            char32_t ch = byte < 0x80 ? byte : cp866::to_unicode[byte];
            if (byte >= 0x20 && byte != '"' && byte != 0x7F && key_code_of_char(ch) == key) {
                token = "\"";
                cp866::append_utf8(token, byte);
                token += "\"";
            }
        }
        if (token.empty()) {
            char hex[8];
            std::snprintf(hex, sizeof hex, turn % 2 ? "0x%04X" : "0x%x", key);
            token = hex;
        }
        out += token;
        out += separators[turn++ % (sizeof separators / sizeof separators[0])];
    }
    return out;
}

void check_key_script(const std::string& text) {
    ScriptResult whole = read_script(text);
    if (whole.ok) {
        if (whole.keys.size() > text.size()) __builtin_trap();
        ScriptResult again = read_script(write_script(whole.keys));
        if (!again.ok || again.keys != whole.keys) __builtin_trap();
    } else {
        long line;
        std::string why;
        split_error(whole.error, line, why);
        long lines = 1;
        for (char c : text) lines += c == '\n';
        if (line > lines) __builtin_trap();
    }

    std::size_t newline = text.find('\n');
    if (newline == std::string::npos) return;
    ScriptResult first = read_script(text.substr(0, newline));
    ScriptResult rest = read_script(text.substr(newline + 1));
    if (whole.ok != (first.ok && rest.ok)) __builtin_trap();
    if (whole.ok) {
        std::vector<std::uint16_t> joined = first.keys;
        joined.insert(joined.end(), rest.keys.begin(), rest.keys.end());
        if (joined != whole.keys) __builtin_trap();
    } else if (!first.ok) {
        if (whole.error != first.error) __builtin_trap();
    } else {
        long whole_line, rest_line;
        std::string whole_why, rest_why;
        split_error(whole.error, whole_line, whole_why);
        split_error(rest.error, rest_line, rest_why);
        if (whole_line != rest_line + 1 || whole_why != rest_why) __builtin_trap();
    }
}

// ---- host options ---------------------------------------------------------

struct Parsed {
    bool ok;
    HostOptions options;
    std::string error;
};

Parsed read_options(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    static char program[] = "start";
    argv.push_back(program);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Parsed p;
    p.ok = parse_host_options(static_cast<int>(args.size() + 1), argv.data(), p.options, p.error);
    return p;
}

bool same_options(const HostOptions& a, const HostOptions& b) {
    return a.drives == b.drives && a.free_kb == b.free_kb && a.readonly_drives == b.readonly_drives &&
           a.environment == b.environment && a.memory_kb == b.memory_kb && a.screen == b.screen &&
           a.mono == b.mono && a.allow_host_programs == b.allow_host_programs &&
           a.dump_dir == b.dump_dir && a.keys_file == b.keys_file && a.sound == b.sound &&
           a.wav_file == b.wav_file && a.sound_trace == b.sound_trace && a.clock == b.clock &&
           a.record_file == b.record_file &&
           a.dos_args == b.dos_args;
}

// The options as arguments again; joined puts each value after "=".
std::vector<std::string> write_options(const HostOptions& o, bool joined) {
    std::vector<std::string> out;
    auto add = [&](const char* name, const std::string& value) {
        if (joined) {
            out.push_back(std::string(name) + "=" + value);
        } else {
            out.emplace_back(name);
            out.push_back(value);
        }
    };
    for (const auto& [letter, dir] : o.drives) add("--drive", std::string(1, letter) + ":=" + dir);
    for (const auto& [letter, kb] : o.free_kb)
        add("--freesize", std::string(1, letter) + "=" + std::to_string(kb));
    for (char letter : o.readonly_drives) add("--readonly", joined ? std::string(1, letter) + ":" : std::string(1, letter));
    for (const std::string& e : o.environment) add("--env", e);
    if (o.memory_kb >= 0) add("--memory", std::to_string(o.memory_kb));
    add("--screen", o.screen == ScreenMode::none ? "none" : "terminal");
    if (o.mono) out.emplace_back("--mono");
    if (o.allow_host_programs) out.emplace_back("--allow-host-programs");
    if (!o.dump_dir.empty()) add("--dump-screens", o.dump_dir);
    if (!o.keys_file.empty()) add("--keys", o.keys_file);
    add("--sound", o.sound == SoundMode::none ? "none" : o.sound == SoundMode::bell ? "bell" : "wav:" + o.wav_file);
    if (!o.sound_trace.empty()) add("--sound-trace", o.sound_trace);
    if (!o.clock.empty()) add("--clock", o.clock);
    if (!o.record_file.empty()) add("--record", o.record_file);
    out.emplace_back("--");
    out.insert(out.end(), o.dos_args.begin(), o.dos_args.end());
    return out;
}

void check_options(const std::string& text) {
    std::vector<std::string> args;
    for (std::size_t start = 0;;) {
        std::size_t end = text.find('\0', start);
        args.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // --help prints the usage and ends the program.
    for (const std::string& a : args)
        if (a.compare(0, 6, "--help") == 0 && (a.size() == 6 || a[6] == '=')) return;

    Parsed p = read_options(args);
    if (!p.ok) {
        if (p.error.empty()) __builtin_trap();
        return;
    }
    const auto& dos = p.options.dos_args;
    if (dos.size() > args.size() || !std::equal(dos.begin(), dos.end(), args.end() - static_cast<long>(dos.size())))
        __builtin_trap();
    for (bool joined : {false, true}) {
        Parsed again = read_options(write_options(p.options, joined));
        if (!again.ok || !same_options(again.options, p.options)) __builtin_trap();
    }
}

// ---- the clock ------------------------------------------------------------

void check_clock(const std::string& text) {
    long long seconds = 0;
    std::string error;
    if (!parse_clock_text(text, seconds, error)) {
        if (error.empty()) __builtin_trap();
        return;
    }
    if (seconds < 315532800LL || seconds > 4102444799LL) __builtin_trap();  // 1980-01-01 .. 2099-12-31
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) __builtin_trap();
    char own[32];
    std::strftime(own, sizeof own, "%Y-%m-%d %H:%M:%S", &tm);
    long long again = 0;
    if (!parse_clock_text(own, again, error) || again != seconds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: check_key_script(text); break;
    case 1: check_options(text); break;
    default: check_clock(text); break;
    }
    return 0;
}
