// The one number scanner: the syntax rules its callers differ by, the
// 16-bit word a long number leaves, and the held value for range checks.
// Expected words of long numbers were computed with Python (n % 65536).
#include <gtest/gtest.h>

#include <string>

#include "host/dos_number.h"

namespace {

NumberSyntax decimal_in_spaces() {
    NumberSyntax s;
    s.blanks = LeadingBlanks::spaces;
    return s;
}

NumberSyntax hex_with_prefix() {
    NumberSyntax s;
    s.base = 16;
    s.hex_prefix = true;
    return s;
}

NumberSyntax bare_hex() {
    NumberSyntax s;
    s.base = 16;
    s.blanks = LeadingBlanks::none;
    s.sign = false;
    return s;
}

TEST(DosNumber, SyntaxRules) {
    struct Case {
        const char* text;
        NumberSyntax syntax;
        NumberFound found;
        std::uint16_t word;
        std::size_t end;
    };
    const Case cases[] = {
        {"  1999  ", {}, NumberFound::number, 1999, 6},
        {"\t\r\n-12x", {}, NumberFound::number, static_cast<std::uint16_t>(-12), 6},
        {"+7x", {}, NumberFound::number, 7, 2},
        {"", {}, NumberFound::empty, 0, 0},
        {" \t ", {}, NumberFound::empty, 0, 0},
        {"-", {}, NumberFound::no_number, 0, 0},
        {"x1", {}, NumberFound::no_number, 0, 0},
        {"\t5", decimal_in_spaces(), NumberFound::no_number, 0, 0},   // spaces only
        {"   -3", decimal_in_spaces(), NumberFound::number, static_cast<std::uint16_t>(-3), 5},
        {"0x1F", hex_with_prefix(), NumberFound::number, 0x1F, 4},
        {"1f", hex_with_prefix(), NumberFound::number, 0x1F, 2},
        {"0x", hex_with_prefix(), NumberFound::number, 0, 1},       // the prefix needs a digit after it
        {"0xg", hex_with_prefix(), NumberFound::number, 0, 1},
        {"-0x10", hex_with_prefix(), NumberFound::number, static_cast<std::uint16_t>(-16), 5},
        {"0x1F", bare_hex(), NumberFound::number, 0, 1},            // no prefix: stops at the x
        {" 1F", bare_hex(), NumberFound::no_number, 0, 0},          // no blanks
        {"-1", bare_hex(), NumberFound::no_number, 0, 0},           // no sign
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScannedNumber n = scan_dos_number(c.text, c.syntax);
        EXPECT_EQ(n.found, c.found);
        EXPECT_EQ(number_word(n), c.word);
        if (c.found == NumberFound::number) {
            EXPECT_EQ(n.end, c.end);
        }
    }
}

// Numbers longer than 64 bits still leave the word a 16-bit scan stores,
// and are held at the limit for a range check.
TEST(DosNumber, LongNumbers) {
    struct Case {
        std::string text;
        int base;
        std::uint16_t word;
    };
    const Case cases[] = {
        {"123456789012345678901234567890", 10, 2770},
        {"-123456789012345678901234567890", 10, 62766},
        {"99999999999999999999", 10, 65535},
        {"-99999999999999999999", 10, 1},
        {"18446744073709551616", 10, 0},
        {"FFFFFFFFFFFFFFFFF1234", 16, 4660},
        {"000000000000000000000000000065537", 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NumberSyntax syntax;
        syntax.base = c.base;
        ScannedNumber n = scan_dos_number(c.text, syntax);
        ASSERT_EQ(n.found, NumberFound::number);
        EXPECT_EQ(n.digits, c.text.size() - (c.text[0] == '-' ? 1 : 0));
        EXPECT_EQ(number_word(n), c.word);
    }
    ScannedNumber huge = scan_dos_number("-99999999999999999999");
    EXPECT_FALSE(huge.fits);
    EXPECT_EQ(number_clamped(huge, 10000000), -10000000);
    EXPECT_EQ(number_clamped(scan_dos_number("65536"), 10000000), 65536);
    EXPECT_EQ(number_clamped(scan_dos_number("12345678"), 10000000), 10000000);
    EXPECT_EQ(number_clamped(scan_dos_number("none"), 10000000), 0);
}

}  // namespace
