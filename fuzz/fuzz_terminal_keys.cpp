// Fuzz target: the key decoder on whatever bytes a terminal may send.
// Decoding the bytes as they trickle in (one by one) gives the same keys as
// decoding them all at once: a key never depends on how the bytes were cut
// into reads. Every byte is taken, and Esc comes only from an ESC that
// nothing followed (here: the input's last byte).
#include <cstdint>
#include <string>
#include <vector>

#include "host/bios.h"
#include "host/term/terminal_keys.h"

namespace {
// Key strings as terminfo entries give them, some of them odd.
const TerminalKeyStrings known = {
    {"\x1bOP", 0x3B00}, {"\x1b[21~", KEY_F10}, {"\x1bOA", KEY_UP}, {"\x1b[1~", KEY_HOME},
    {"\x1b[[A", 0x3B00}, {"\x1b\t", 0x0F00}, {"\x1bOx", KEY_F10}, {"\x1b[4~", KEY_END},
};

// Decodes as bytes arrive: each arrival is decoded as far as it can be,
// and nothing more comes after the last.
std::vector<std::uint16_t> decode(const std::string& input, std::size_t step) {
    std::vector<std::uint16_t> keys;
    std::string pending;
    for (std::size_t at = 0; at < input.size(); at += step) {
        pending += input.substr(at, step);
        for (;;) {
            DecodedKey k = decode_terminal_key(known, pending, false);
            if (k.length == 0) break;
            if (k.length > pending.size()) __builtin_trap();
            if (k.code) keys.push_back(k.code);
            pending.erase(0, k.length);
            if (pending.empty()) break;
        }
    }
    while (!pending.empty()) {
        DecodedKey k = decode_terminal_key(known, pending, true);
        if (k.length == 0 || k.length > pending.size()) __builtin_trap();
        if (k.code) keys.push_back(k.code);
        pending.erase(0, k.length);
    }
    return keys;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::uint16_t> whole = decode(input, input.size() ? input.size() : 1);
    if (decode(input, 1) != whole) __builtin_trap();
    for (std::size_t i = 0; i < whole.size(); ++i)
        if (whole[i] == KEY_ESC && (i + 1 != whole.size() || input.empty() || input.back() != 0x1B))
            __builtin_trap();
    return 0;
}
