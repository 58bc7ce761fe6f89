// Keys as a terminal sends them: the bytes typed on the keyboard (UTF-8
// characters, control characters, escape sequences) turned into BIOS key
// codes. The decoder is a pure function of the bytes so far; the renderer
// feeds it what it reads and decides when no more bytes will come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One key string of the terminal's terminfo entry and its BIOS code.
struct TerminalKeyString {
    std::string bytes;
    std::uint16_t code;
};
using TerminalKeyStrings = std::vector<TerminalKeyString>;

// The key strings of the terminfo entry set up last (setupterm): function
// keys F1-F12, cursor and editing keys, Backspace and Shift-Tab.
TerminalKeyStrings terminfo_key_strings();

// What the bytes at the front of the input are.
struct DecodedKey {
    std::size_t length;   // bytes taken; 0 only while more bytes may complete a sequence
    std::uint16_t code;   // BIOS code, key_swap_media, or 0: no key (the bytes are dropped)
};

// Decodes the first key of input (not empty). complete: no further byte
// follows soon, so a lone ESC is the Esc key and an unfinished sequence is
// dropped. Sequences the terminfo entry names come first; then the
// xterm-style forms with modifiers ("ESC [ 1 ; 5 S" is Ctrl-F4), the rxvt
// forms ("ESC [ 14 ^"), the Linux console's ("ESC [ [ A"), SS3 keys and
// Alt (ESC before a key). Ctrl-F4 and Ctrl-D are the medium change.
DecodedKey decode_terminal_key(const TerminalKeyStrings& known, std::string_view input, bool complete);
