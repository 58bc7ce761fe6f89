// The code page table against the C library's own CP866 converter, the
// compile-time literal, and malformed UTF-8.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "host/cp866.h"

TEST(Cp866, LiteralIsConvertedAtCompileTime) {
    static_assert(cp866::from_unicode(U'Я') == 0x9F);
    EXPECT_STREQ("\x8F\xE0\xA8\xA2\xA5\xE2", "Привет"_cp);
    EXPECT_STREQ("C:\\\xAA\xAE\xA2\xE0\xA0", "C:\\ковра"_cp);
    EXPECT_EQ(cp866::to_utf8("\xC9\xCD\xBB"), "╔═╗");
}

// Every byte's UTF-8 text reads back to the byte, 0x7F (shown as the
// house) included: kitpack lists table texts this way and reads them back.
TEST(Cp866, EveryByteReadsBackFromItsText) {
    for (int b = 1; b < 0x100; ++b) {
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(cp866::from_utf8(cp866::to_utf8(byte)), byte) << std::hex << b;
    }
    EXPECT_EQ(cp866::to_utf8("\x7F"), "⌂");
}

TEST(Cp866, TableAgreesWithIconv) {
    iconv_t cd = iconv_open("UTF-8", "CP866");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no CP866";
    for (int b = 0x20; b < 0x100; ++b) {
        char in[1] = {static_cast<char>(b)};
        char out[8] = {};
        char* pin = in;
        char* pout = out;
        std::size_t nin = 1, nout = sizeof out;
        ASSERT_NE(iconv(cd, &pin, &nin, &pout, &nout), static_cast<std::size_t>(-1)) << b;
        std::string expected(out, pout);
        if (b == 0x7F) continue;  // DEL: a control byte to iconv, the house glyph on screen
        EXPECT_EQ(cp866::to_utf8(std::string(1, static_cast<char>(b))), expected) << std::hex << b;
        EXPECT_EQ(cp866::from_utf8(expected), std::string(1, static_cast<char>(b))) << std::hex << b;
    }
    iconv_close(cd);
}

// Overlong forms, surrogates and cut sequences are no characters: each
// gives U+FFFD for its first byte, so that no text passes as another.
TEST(Cp866, MalformedUtf8IsNoCharacter) {
    const struct {
        std::string bytes;
        char32_t first;
    } cases[] = {
        {"\xc1\x83", 0xFFFD}, {"\xc0\xaf", 0xFFFD}, {"\xe0\x80\xaf", 0xFFFD}, {"\xed\xa0\x80", 0xFFFD},
        {"\xf4\x90\x80\x80", 0xFFFD}, {"\xd0", 0xFFFD}, {"\xd0\x96", 0x0416}, {"\xe2\x95\x90", 0x2550},
    };
    for (const auto& c : cases) {
        std::size_t i = 0;
        EXPECT_EQ(cp866::decode_utf8(c.bytes.data(), c.bytes.size(), i), c.first) << c.bytes;
        EXPECT_EQ(i, c.first == 0xFFFD ? 1u : c.bytes.size()) << c.bytes;
    }
}
