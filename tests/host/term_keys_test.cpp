// The key decoder: what the keyboard sends on each terminal type becomes
// the BIOS code of the key, the medium-change chords are recognised
// everywhere, and nothing a terminal sends for a key becomes Esc unless it
// is the Esc key alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/bios.h"
#include "host/host.h"
#include "host/term/renderer_internal.h"
#include "host/term/terminal_keys.h"

namespace {

const char* const terminal_types[] = {"xterm-256color", "screen-256color", "screen", "linux",
                                      "putty", "vt220", "rxvt-unicode", "vt100"};

// The key strings terminfo gives for a terminal type; false when this
// machine's terminfo lacks the type (ncurses-term has most of them).
bool key_strings_of(const char* type, TerminalKeyStrings& keys) {
    static TerminalCaps caps;
    int fd = ::open("/dev/null", O_RDWR);
    const char* why = nullptr;
    bool known = read_terminal_caps(type, fd, caps, why);
    ::close(fd);
    keys = caps.keys;
    return known;
}

// Every key of a byte string, decoded as the renderer does when all the
// bytes have arrived together and nothing follows.
std::vector<std::uint16_t> keys_of(const TerminalKeyStrings& known, std::string bytes) {
    std::vector<std::uint16_t> keys;
    while (!bytes.empty()) {
        DecodedKey k = decode_terminal_key(known, bytes, false);
        if (k.length == 0) k = decode_terminal_key(known, bytes, true);
        if (k.code) keys.push_back(k.code);
        bytes.erase(0, k.length);
    }
    return keys;
}

using Keys = std::vector<std::uint16_t>;

TEST(TermKeyDecoder, EveryTerminalsOwnKeysAndTheCommonForms) {
    struct Case {
        const char* bytes;
        Keys keys;
    };
    const Case common[] = {
        {"\x1b[1;5S", {key_swap_media}},     // Ctrl-F4: xterm, tmux, PuTTY in xterm mode
        {"\x1b[14^", {key_swap_media}},      // Ctrl-F4: rxvt
        {"\x1bO5S", {key_swap_media}},       // Ctrl-F4: older xterm-likes
        {"\x04", {key_swap_media}},          // Ctrl-D
        {"\x1bx", {0x2D00}},                 // Alt-X: its Alt code, never Esc
        {"\x1b\xd0\xb6", {0x2700}},          // Alt and a Cyrillic letter
        {"\x1b\x1b[A", {0x9800}},            // Alt-Up, rxvt style
        {"\x1b[1;3A", {0x9800}},             // Alt-Up, xterm style
        {"\x1b\r", {}},                      // Alt-Enter: nothing
        {"\x1b[1;2S", {0x5700}},             // Shift-F4
        {"\x1b[21;5~", {0x6700}},            // Ctrl-F10
        {"\x1b[99;9~\x1b[?1;2c\x1b[<0;3;4M", {}},   // unknown, a reply, a mouse report
        {"\x1b[1;\r", {KEY_ENTER}},          // a broken sequence: only the control byte is a key
        {"\x1b[Z", {0x0F00}},                // Shift-Tab
        {"\x1b[[J\x1b[[B", {0x3C00}},        // the console's F2 after an unknown one
        {"\r\t\x7f\b", {KEY_ENTER, KEY_TAB, KEY_BACKSPACE, KEY_BACKSPACE}},
        {"a\xd0\xb6\xd0\x96", {0x1E61, 0x27A6, 0x2786}},   // a, ж, Ж (CP866 0xA6, 0x86)
        {"\x1bOq\x1bOM", {0x0231, KEY_ENTER}},   // the keypad in application mode
    };
    int tried = 0;
    for (const char* type : terminal_types) {
        TerminalKeyStrings known;
        if (!key_strings_of(type, known)) continue;   // not on this machine
        ++tried;
        for (const Case& c : common) EXPECT_EQ(keys_of(known, c.bytes), c.keys) << type << " " << c.bytes + 1;
        // The terminal's own strings, read whole; and, but for the few that
        // only terminfo can explain, by their form alone.
        for (const TerminalKeyString& k : known) {
            EXPECT_EQ(keys_of(known, k.bytes), Keys{k.code}) << type << " " << k.bytes.substr(1);
            bool vt100_keypad = std::string(type) == "vt100" && k.bytes.size() == 3 && k.bytes[2] >= 'l';
            bool console_backtab = k.bytes == "\x1b\t";
            if (!vt100_keypad && !console_backtab) {
                EXPECT_EQ(keys_of({}, k.bytes), Keys{k.code}) << type << " by form: " << k.bytes.substr(1);
            }
        }
    }
    EXPECT_GE(tried, 6) << "install ncurses-term for the terminal types";
}

TEST(TermKeyDecoder, EscAloneOnlyWhenNothingFollows) {
    EXPECT_EQ(decode_terminal_key({}, "\x1b", false).length, 0u) << "waits for what may follow";
    DecodedKey esc = decode_terminal_key({}, "\x1b", true);
    EXPECT_EQ(esc.length, 1u);
    EXPECT_EQ(esc.code, KEY_ESC);
    // An unfinished sequence waits, then is dropped whole.
    EXPECT_EQ(decode_terminal_key({}, "\x1b[1;5", false).length, 0u);
    DecodedKey dropped = decode_terminal_key({}, "\x1b[1;5", true);
    EXPECT_EQ(dropped.length, 5u);
    EXPECT_EQ(dropped.code, 0);
    // Half a UTF-8 character waits too.
    EXPECT_EQ(decode_terminal_key({}, "\xd0", false).length, 0u);
    EXPECT_EQ(decode_terminal_key({}, "\xd0", true).code, 0);
    // A terminfo string that a longer one begins with waits for the rest.
    TerminalKeyStrings known = {{"\x1b[1~", KEY_HOME}, {"\x1b[1;5S", 0x1234}};
    EXPECT_EQ(decode_terminal_key(known, "\x1b[1", false).length, 0u);
    EXPECT_EQ(decode_terminal_key(known, "\x1b[1;5S", false).code, 0x1234) << "terminfo first";
}

}  // namespace
