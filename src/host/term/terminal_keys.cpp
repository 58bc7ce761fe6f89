// The key decoder: bytes from the terminal to BIOS key codes. An escape
// sequence is always taken whole: one the decoder does not know is dropped,
// never delivered as Esc followed by its characters, so that a key the
// terminal description lacks cannot end a run by accident.
#include "host/term/terminal_keys.h"

#include "host/bios.h"
#include "host/host.h"
#include "host/term/term_state.h"

namespace {

constexpr char escape = 0x1B;
constexpr char32_t ctrl_d = 0x04;            // the medium change every terminal can send
constexpr std::size_t longest_sequence = 32;  // beyond this a sequence is noise
constexpr unsigned unmodified = 1;           // xterm's modifier parameter: 1 + shift 1, alt 2, ctrl 4, meta 8

// The keys of the cursor and function block, by their BIOS codes alone,
// with Shift, with Ctrl and with Alt.
struct PadKey {
    std::uint16_t plain, shift, ctrl, alt;
};

enum Pad : int {
    pad_up, pad_down, pad_left, pad_right, pad_home, pad_end, pad_pgup, pad_pgdn, pad_ins, pad_del,
    pad_f1, pad_f4 = pad_f1 + 3, pad_f11 = pad_f1 + 10, pad_f12, pad_backtab, pad_count
};

constexpr PadKey function_key(int n) {   // F1-F10, n from 0
    return {static_cast<std::uint16_t>((0x3B + n) << 8), static_cast<std::uint16_t>((0x54 + n) << 8),
            static_cast<std::uint16_t>((0x5E + n) << 8), static_cast<std::uint16_t>((0x68 + n) << 8)};
}

constexpr PadKey pad_keys[pad_count] = {
    {0x4800, 0x4800, 0x8D00, 0x9800}, {0x5000, 0x5000, 0x9100, 0xA000},
    {0x4B00, 0x4B00, 0x7300, 0x9B00}, {0x4D00, 0x4D00, 0x7400, 0x9D00},
    {0x4700, 0x4700, 0x7700, 0x9700}, {0x4F00, 0x4F00, 0x7500, 0x9F00},
    {0x4900, 0x4900, 0x8400, 0x9900}, {0x5100, 0x5100, 0x7600, 0xA100},
    {0x5200, 0x5200, 0x9200, 0xA200}, {0x5300, 0x5300, 0x9300, 0xA300},
    function_key(0), function_key(1), function_key(2), function_key(3), function_key(4),
    function_key(5), function_key(6), function_key(7), function_key(8), function_key(9),
    {0x8500, 0x8700, 0x8900, 0x8B00}, {0x8600, 0x8800, 0x8A00, 0x8C00},
    {0x0F00, 0x0F00, 0x9400, 0xA500},
};

std::uint16_t pad_code(int pad, unsigned modifier) {
    unsigned bits = modifier > unmodified ? modifier - unmodified : 0;
    bool shift = bits & 1, alt = bits & (2 | 8), ctrl = bits & 4;
    // Ctrl-F4 changes the medium, as in DOSBox.
    if (pad == pad_f4 && ctrl && !alt) return key_swap_media;
    const PadKey& key = pad_keys[pad];
    return alt ? key.alt : ctrl ? key.ctrl : shift ? key.shift : key.plain;
}

// The Alt form of a key decoded without modifiers; 0 when it has none.
std::uint16_t alt_form(std::uint16_t code) {
    for (const PadKey& key : pad_keys)
        if (key.plain == code) return key.alt;
    return 0;
}

// Keys numbered in "ESC [ N ~" (xterm, the console, rxvt, PuTTY).
int tilde_pad(unsigned n) {
    switch (n) {
    case 1: case 7: return pad_home;
    case 2: return pad_ins;
    case 3: return pad_del;
    case 4: case 8: return pad_end;
    case 5: return pad_pgup;
    case 6: return pad_pgdn;
    case 11: case 12: case 13: case 14: case 15: return pad_f1 + static_cast<int>(n - 11);
    case 17: case 18: case 19: case 20: case 21: return pad_f1 + 5 + static_cast<int>(n - 17);
    case 23: return pad_f11;
    case 24: return pad_f12;
    default: return -1;
    }
}

// Keys named by the final letter of "ESC [ 1 ; M x" and "ESC O x".
int letter_pad(unsigned char letter) {
    switch (letter) {
    case 'A': return pad_up;
    case 'B': return pad_down;
    case 'C': return pad_right;
    case 'D': return pad_left;
    case 'F': return pad_end;
    case 'H': return pad_home;
    case 'P': case 'Q': case 'R': case 'S': return pad_f1 + (letter - 'P');
    default: return -1;
    }
}

struct Utf8Char {
    std::size_t length;   // 0: more bytes are needed
    char32_t cp;          // 0xFFFD when malformed (length 1)
};

Utf8Char front_char(std::string_view in, bool complete) {
    auto b0 = static_cast<unsigned char>(in[0]);
    if (b0 < 0x80) return {1, b0};
    std::size_t length = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
    if (length == 0) return {1, 0xFFFD};
    char32_t cp = b0 & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= in.size()) return complete ? Utf8Char{1, 0xFFFD} : Utf8Char{0, 0};
        auto b = static_cast<unsigned char>(in[i]);
        if ((b & 0xC0) != 0x80) return {1, 0xFFFD};
        cp = cp << 6 | (b & 0x3F);
    }
    return {length, cp};
}

std::uint16_t char_code(char32_t cp) {
    if (cp == ctrl_d) return key_swap_media;
    if (cp == 0xFFFD) return 0;
    return key_code_of_char(cp);
}

// Alt and a letter or digit: the key's scan code without a character, as
// the BIOS gives it; other characters have no Alt code.
std::uint16_t alt_char_code(char32_t cp) {
    if (cp >= '1' && cp <= '9') return static_cast<std::uint16_t>((0x78 + (cp - '1')) << 8);
    if (cp == '0') return 0x8100;
    bool latin = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    bool cyrillic = (cp >= 0x410 && cp <= 0x44F) || cp == 0x401 || cp == 0x451;
    if (!latin && !cyrillic) return 0;
    return static_cast<std::uint16_t>(key_code_of_char(cp) & 0xFF00);
}

// The end of input inside a sequence: wait for more, or drop what came.
DecodedKey unfinished(std::string_view in, bool complete) {
    return complete ? DecodedKey{in.size(), 0} : DecodedKey{0, 0};
}

// ESC [ ...: parameters, intermediates and a final byte.
DecodedKey decode_csi(std::string_view in, bool complete) {
    std::size_t i = 2;
    if (i < in.size() && in[i] == '[') {   // the Linux console's F1-F5: ESC [ [ A-E
        if (i + 1 >= in.size()) return unfinished(in, complete);
        auto f = static_cast<unsigned char>(in[i + 1]);
        if (f < 0x20 || f >= 0x7F) return {i + 1, 0};
        return {i + 2, f >= 'A' && f <= 'E' ? pad_code(pad_f1 + (f - 'A'), unmodified) : std::uint16_t{0}};
    }
    constexpr int max_params = 4;
    unsigned params[max_params] = {};
    int count = 0;              // parameters started
    bool sub_parameter = false; // after ':' up to the next ';'
    bool other = false;         // private markers or intermediates: no key of ours
    for (;; ++i) {
        if (i >= in.size()) return unfinished(in, complete);
        if (i >= longest_sequence) return {i, 0};
        auto b = static_cast<unsigned char>(in[i]);
        if (b >= '0' && b <= '9') {
            if (count == 0) count = 1;
            if (!sub_parameter && count <= max_params && params[count - 1] < 10000)
                params[count - 1] = params[count - 1] * 10 + (b - '0');
            continue;
        }
        if (b == ';') {
            count = count == 0 ? 2 : count + 1;
            sub_parameter = false;
            continue;
        }
        if (b == ':') {
            sub_parameter = true;
            continue;
        }
        if (b >= 0x3C && b <= 0x3F) {
            other = true;
            continue;
        }
        // rxvt ends Shift-modified keys with '$', which would otherwise be
        // an intermediate byte.
        if (b == '$' || (b >= 0x40 && b <= 0x7E)) break;
        if (b >= 0x20 && b <= 0x2F) {
            other = true;
            continue;
        }
        return {i, 0};   // a control byte breaks the sequence; it is read afresh
    }
    DecodedKey key{i + 1, 0};
    if (other) return key;
    auto final_byte = static_cast<unsigned char>(in[i]);
    unsigned first = params[0];
    unsigned modifier = count >= 2 && params[1] != 0 ? params[1] : unmodified;
    if (final_byte == '~' || final_byte == '^' || final_byte == '$' || final_byte == '@') {
        int pad = tilde_pad(first);
        if (pad < 0) return key;
        if (final_byte == '^') modifier = 1 + 4;        // rxvt: Ctrl
        else if (final_byte == '$') modifier = 1 + 1;   // rxvt: Shift
        else if (final_byte == '@') modifier = 1 + 5;   // rxvt: Ctrl and Shift
        key.code = pad_code(pad, modifier);
    } else if (final_byte == 'Z') {
        key.code = pad_code(pad_backtab, modifier);
    } else if (final_byte >= 'a' && final_byte <= 'd') {   // rxvt: Shift and an arrow
        key.code = pad_code(letter_pad(static_cast<unsigned char>(final_byte - 'a' + 'A')), 1 + 1);
    } else if (int pad = letter_pad(final_byte); pad >= 0) {
        key.code = pad_code(pad, modifier);
    }
    return key;
}

// ESC O x: cursor keys and F1-F4 in application mode, the keypad, and
// rxvt's Ctrl and an arrow; some terminals put a modifier digit before x.
DecodedKey decode_ss3(std::string_view in, bool complete) {
    std::size_t i = 2;
    unsigned modifier = 0;
    for (; i < in.size() && ((in[i] >= '0' && in[i] <= '9') || in[i] == ';'); ++i) {
        if (i >= longest_sequence) return {i, 0};
        if (in[i] == ';') modifier = 0;
        else if (modifier < 100) modifier = modifier * 10 + static_cast<unsigned>(in[i] - '0');
    }
    if (i >= in.size()) return unfinished(in, complete);
    auto f = static_cast<unsigned char>(in[i]);
    if (f < 0x20 || f >= 0x7F) return {i, 0};
    DecodedKey key{i + 1, 0};
    if (modifier == 0) modifier = unmodified;
    static constexpr char keypad_keys[] = "pqrstuvwxynjkmolX";
    static constexpr char keypad_chars[] = "0123456789.*+-/,=";
    if (int pad = letter_pad(f); pad >= 0) {
        key.code = pad_code(pad, modifier);
    } else if (f >= 'a' && f <= 'd') {
        key.code = pad_code(letter_pad(static_cast<unsigned char>(f - 'a' + 'A')), 1 + 4);
    } else if (f == 'M') {
        key.code = KEY_ENTER;
    } else {
        for (int k = 0; keypad_keys[k]; ++k)
            if (keypad_keys[k] == f) key.code = key_code_of_char(static_cast<char32_t>(keypad_chars[k]));
    }
    return key;
}

DecodedKey decode_escape(const TerminalKeyStrings& known, std::string_view in, bool complete, bool nested) {
    std::size_t best = 0;
    std::uint16_t best_code = 0;
    for (const TerminalKeyString& k : known) {
        const std::string& s = k.bytes;
        if (s.size() <= in.size()) {
            if (s.size() > best && in.compare(0, s.size(), s) == 0) {
                best = s.size();
                best_code = k.code;
            }
        } else if (!complete && s.compare(0, in.size(), in) == 0) {
            return {0, 0};   // a longer key string may be arriving
        }
    }
    if (best) return {best, best_code};
    if (in.size() == 1) return complete ? DecodedKey{1, KEY_ESC} : DecodedKey{0, 0};
    auto second = static_cast<unsigned char>(in[1]);
    if (second == '[') return decode_csi(in, complete);
    if (second == 'O') return decode_ss3(in, complete);
    if (second == escape) {
        // Alt and a key that is itself a sequence (rxvt, and xterm without
        // modifier parameters); a third ESC drops the first.
        if (nested) return {1, 0};
        DecodedKey inner = decode_escape(known, in.substr(1), complete, true);
        if (inner.length == 0) return inner;
        return {1 + inner.length, alt_form(inner.code)};
    }
    if (second < 0x20 || second == 0x7F) return {2, 0};   // Alt and a control key
    Utf8Char ch = front_char(in.substr(1), complete);
    if (ch.length == 0) return {0, 0};
    return {1 + ch.length, ch.cp == 0xFFFD ? std::uint16_t{0} : alt_char_code(ch.cp)};
}

}  // namespace

DecodedKey decode_terminal_key(const TerminalKeyStrings& known, std::string_view input, bool complete) {
    if (input.empty()) return {0, 0};
    if (input[0] == escape) return decode_escape(known, input, complete, false);
    Utf8Char ch = front_char(input, complete);
    if (ch.length == 0) return {0, 0};
    return {ch.length, char_code(ch.cp)};
}
