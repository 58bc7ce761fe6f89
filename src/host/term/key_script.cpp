// Key scripts: the --keys format, one token per key, and the BIOS codes of
// typed characters (US scan codes for ASCII, the Russian layout for Cyrillic).
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/bios.h"
#include "host/cp866.h"
#include "host/host.h"
#include "host/term/term_state.h"

namespace {
// A name the key script accepts and the BIOS code it stands for, with the scan code in the high
// byte and the character in the low byte.
struct NamedKey {
    const char* name;
    std::uint16_t code;
};

// Both parsing and key_script_token search this table in order. Space has the same code that ' '
// types, so a space is always written back as Space, never as quoted text.
const NamedKey named_keys[] = {
    {"Enter", 0x1C0D}, {"Esc", 0x011B}, {"Tab", 0x0F09}, {"Backspace", 0x0E08},
    {"Space", 0x3920}, {"Delete", 0x5300}, {"Insert", 0x5200}, {"Left", 0x4B00},
    {"Right", 0x4D00}, {"Up", 0x4800}, {"Down", 0x5000}, {"Home", 0x4700},
    {"End", 0x4F00}, {"PgUp", 0x4900}, {"PgDn", 0x5100},
    {"F1", 0x3B00}, {"F2", 0x3C00}, {"F3", 0x3D00}, {"F4", 0x3E00}, {"F5", 0x3F00},
    {"F6", 0x4000}, {"F7", 0x4100}, {"F8", 0x4200}, {"F9", 0x4300}, {"F10", 0x4400},
    {"F11", 0x8500}, {"F12", 0x8600}, {"Swap", key_swap_media},
};

// Scan codes of the US keyboard, by the unshifted and shifted character.
struct KeyRow {
    const char* plain;
    const char* shifted;
    // Keys along a row have consecutive scan codes, so a key's scan is first_scan plus its index
    // in either string: 'e' is index 2 of the second row, giving 0x10 + 2 = 0x12.
    std::uint8_t first_scan;
};
const KeyRow us_rows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
};

// The Russian ЙЦУКЕН layout: the letter on each key, in the order of the
// US characters of the same keys.
const char* const russian_keys_us = "qwertyuiop[]asdfghjkl;'zxcvbnm,.`";
// Index i of each Russian array is the letter on the key whose US character is russian_keys_us[i].
// The three must keep the same length and order: 'й' sits with 'q' and gets scan 0x10.
const char32_t russian_lower[] = U"йцукенгшщзхъфывапролджэячсмитьбюё";
const char32_t russian_upper[] = U"ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ";

// Returns 0 when no row holds c. The c test is needed because strchr finds the terminating null
// for c == 0, which would give a scan past the end of the row.
std::uint8_t us_scan_of(char c) {
    if (c == ' ') return 0x39;
    for (const auto& row : us_rows) {
        if (const char* p = std::strchr(row.plain, c); p && c)
            return static_cast<std::uint8_t>(row.first_scan + (p - row.plain));
        if (const char* p = std::strchr(row.shifted, c); p && c)
            return static_cast<std::uint8_t>(row.first_scan + (p - row.shifted));
    }
    return 0;
}

bool same_name(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool fail(std::string& error, int line, const std::string& what) {
    error = "key script line " + std::to_string(line) + ": " + what;
    return false;
}
}  // namespace

// Gives 0 when no key types ch. Return, newline, tab, backspace and Esc are tested before the Ctrl
// range 1..26, so 13 gives Enter's 0x1C0D rather than a Ctrl-M code.
std::uint16_t key_code_of_char(char32_t ch) {
    if (ch == '\r' || ch == '\n') return 0x1C0D;
    if (ch == '\t') return 0x0F09;
    if (ch == 8 || ch == 127) return 0x0E08;
    if (ch == 27) return 0x011B;
    // For example, Ctrl-C is 3, and 'c' has scan 0x2E, so the code is 0x2E03.
    if (ch >= 1 && ch <= 26) {
        // Ctrl and a letter: the letter's scan code with the control character.
        return static_cast<std::uint16_t>(us_scan_of(static_cast<char>('a' + ch - 1)) << 8 | ch);
    }
    if (ch >= 0x20 && ch < 0x7F)
        return static_cast<std::uint16_t>(us_scan_of(static_cast<char>(ch)) << 8 | ch);
    int byte = cp866::from_unicode(ch);
    // A result below 0x80 is taken to mean the character has no CP866 byte beyond ASCII.
    if (byte < 0x80) return 0;
    // The scan stays 0 for CP866 characters that are not Russian letters, so their code carries
    // only the byte and is still non-zero.
    std::uint8_t scan = 0;
    for (std::size_t i = 0; russian_keys_us[i]; ++i)
        if (russian_lower[i] == ch || russian_upper[i] == ch) scan = us_scan_of(russian_keys_us[i]);
    return static_cast<std::uint16_t>(scan << 8 | byte);
}

// Clears keys, then reads tokens: # comments to the end of the line, quoted text as one key per
// character, 0x with hex digits as that code, and anything else as a key name. On failure, keys
// holds what was read before the bad token.
bool parse_key_script(const std::string& script, std::vector<std::uint16_t>& keys,
                      std::string& error) {
    keys.clear();
    int line = 1;
    std::size_t i = 0, n = script.size();
    while (i < n) {
        char c = script[i];
        if (c == '\n') { ++line; ++i; continue; }
        if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
        if (c == '#') {
            while (i < n && script[i] != '\n') ++i;
            continue;
        }
        if (c == '"') {
            std::size_t end = script.find('"', i + 1);
            std::size_t newline = script.find('\n', i + 1);
            // Quoted text has no escapes and must close on its own line, which is why
            // key_script_token never quotes a double quote.
            if (end == std::string::npos || newline < end) return fail(error, line, "text without its closing quote");
            for (std::size_t k = i + 1; k < end;) {
                char32_t ch = cp866::decode_utf8(script.data(), end, k);
                // Control characters are rejected here even where key_code_of_char has a code for
                // them, so a literal tab inside quotes is an error.
                std::uint16_t code = ch >= 0x20 ? key_code_of_char(ch) : 0;
                if (code == 0) {
                    std::string shown = ch == 0xFFFD ? "invalid UTF-8" : "a character no key types";
                    return fail(error, line, shown + " in quoted text");
                }
                keys.push_back(code);
            }
            i = end + 1;
            continue;
        }
        std::size_t end = i;
        while (end < n && !std::isspace(static_cast<unsigned char>(script[end])) && script[end] != '#') ++end;
        std::string token = script.substr(i, end - i);
        i = end;
        if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
            // The two prefix characters plus at most four digits keep the value within 16 bits.
            // "0x" alone is too short for this branch and ends up reported as an unknown key.
            if (token.size() > 6) return fail(error, line, "key code " + token + " is longer than 16 bits");
            unsigned value = 0;
            for (std::size_t k = 2; k < token.size(); ++k) {
                if (!std::isxdigit(static_cast<unsigned char>(token[k])))
                    return fail(error, line, "bad key code " + token);
                value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(token[k]))
                                                              ? token[k] - '0'
                                                              : std::tolower(static_cast<unsigned char>(token[k])) - 'a' + 10);
            }
            keys.push_back(static_cast<std::uint16_t>(value));
            continue;
        }
        bool found = false;
        for (const auto& key : named_keys) {
            if (same_name(token, key.name)) {
                keys.push_back(key.code);
                found = true;
                break;
            }
        }
        if (!found) return fail(error, line, "unknown key \"" + token + "\"");
    }
    return true;
}

// Writes a code in a form that parse_key_script reads back to the same code. Swap is skipped, so a
// key whose code equals key_swap_media is written in hex rather than replayed as a medium change.
std::string key_script_token(std::uint16_t code) {
    for (const auto& key : named_keys)
        if (key.code == code && code != key_swap_media) return key.name;
    // A character typed with its own key: the quoted text that types it.
    unsigned ch = code & 0xFF;
    char32_t typed = ch >= 0x20 && ch < 0x7F ? static_cast<char32_t>(ch) : ch >= 0x80 ? cp866::to_unicode[ch] : 0;
    // Quoted only when typing the character gives exactly this code: 0x1E61 becomes "a", but
    // 0x1E01 has a control byte and falls through to hex.
    if (typed != 0 && typed != U'"' && key_code_of_char(typed) == code) {
        std::string token = "\"";
        cp866::append_utf8(token, static_cast<unsigned char>(ch));
        return token + "\"";
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", code);
    return hex;
}

bool host_set_key_script(const std::string& script, std::string& error) {
    std::vector<std::uint16_t> keys;
    if (!parse_key_script(script, keys, error)) return false;
    keyboard_use_script(std::move(keys));
    return true;
}
