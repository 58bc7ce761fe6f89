// Key scripts: the token forms, and malformed scripts reported with their line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"

namespace {

struct ScriptCase {
    const char* script;
    std::vector<std::uint16_t> keys;
};

TEST(TermKeyScript, TokensBecomeBiosCodes) {
    const ScriptCase cases[] = {
        {"Enter Esc Tab Backspace Space", {0x1C0D, 0x011B, 0x0F09, 0x0E08, 0x3920}},
        {"Left Right Up Down Home End PgUp PgDn Insert Delete",
         {0x4B00, 0x4D00, 0x4800, 0x5000, 0x4700, 0x4F00, 0x4900, 0x5100, 0x5200, 0x5300}},
        {"F1 F9 F10 F11 F12", {0x3B00, 0x4300, 0x4400, 0x8500, 0x8600}},
        {"enter ESC f10", {0x1C0D, 0x011B, 0x4400}},
        {"0x1c0d 0x4B00 0x41", {0x1C0D, 0x4B00, 0x0041}},
        // US scan codes, shifted characters on the same keys.
        {"\"aZ1 !\\\"", {0x1E61, 0x2C5A, 0x0231, 0x3920, 0x0221, 0x2B5C}},
        // Cyrillic typed on the Russian layout: the CP866 byte with the key's scan code.
        {"\"Йф\xd1\x91\"", {0x1089, 0x1EE4, 0x29F1}},
        {"# a comment Enter\nF10 # another\n\n  Swap", {0x4400, key_swap_media}},
        {"\"\"", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint16_t> keys;
        std::string error;
        ASSERT_TRUE(parse_key_script(c.script, keys, error)) << c.script << ": " << error;
        EXPECT_EQ(keys, c.keys) << c.script;
    }
}

TEST(TermKeyScript, MalformedScriptsNameTheLine) {
    const struct {
        const char* script;
        const char* line_text;
    } cases[] = {
        {"Enter\nEnterr", "line 2:"},
        {"Enter\n\n\"open text\nEsc", "line 3:"},
        {"0x1G00", "line 1:"},
        {"Enter\n0x12345", "line 2:"},
        {"\"\xe2\x82\xac\"", "line 1:"},   // the euro sign has no key and no CP866 byte
        {"\"\xff\"", "line 1:"},
        {"F13", "line 1:"},
    };
    for (const auto& c : cases) {
        std::vector<std::uint16_t> keys;
        std::string error;
        EXPECT_FALSE(parse_key_script(c.script, keys, error)) << c.script;
        EXPECT_NE(error.find(c.line_text), std::string::npos) << c.script << " gave: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
}

}  // namespace
