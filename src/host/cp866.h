// CP866, the DOS Cyrillic code page: every text of the installer is a CP866
// byte string. Source files are UTF-8; Russian literals become CP866 at
// compile time through the _cp literal:
//
//     report_text("Не найден файл"_cp);
//
// The literal yields a const char* to static storage holding the CP866 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cp866 {

// Unicode code point of every CP866 byte (agrees with iconv's CP866).
inline constexpr char32_t to_unicode[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// The CP866 byte of a code point, or -1 when the code page has none.
// Control characters 0x00-0x1F map to themselves (they are controls in text).
// The house U+2302, which 0x7F is shown as, is 0x7F again, so that every
// byte's text reads back to the byte.
constexpr int from_unicode(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    for (int b = 0x7F; b < 256; ++b)
        if (to_unicode[b] == cp) return b;
    return -1;
}

// Decodes one UTF-8 sequence at s[i]; advances i. Malformed input yields
// U+FFFD and consumes one byte: a bad byte, a sequence cut short, and an
// overlong form (0xC1 0x83 for "C", 0xC0 0xAF for "/"), which would let a
// character pass as another.
constexpr char32_t decode_utf8(const char* s, std::size_t n, std::size_t& i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) { ++i; return 0xFFFD; }
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (int k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) { ++i; return 0xFFFD; }
        cp = (cp << 6) | (b & 0x3F);
    }
    constexpr char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return 0xFFFD; }
    i += len;
    return cp;
}

// A UTF-8 string literal as a template argument.
template <std::size_t N>
struct Utf8Literal {
    char text[N]{};
    consteval Utf8Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

template <Utf8Literal L>
consteval auto convert_literal() {
    std::array<char, sizeof(L.text)> out{};
    std::size_t o = 0;
    std::size_t n = sizeof(L.text) - 1;  // without the terminating zero
    for (std::size_t i = 0; i < n;) {
        char32_t cp = decode_utf8(L.text, n, i);
        int b = from_unicode(cp);
        if (b < 0) throw "character has no CP866 form";  // compile-time error
        out[o++] = static_cast<char>(b);
    }
    out[o] = 0;
    return out;
}

template <Utf8Literal L>
inline constexpr auto literal_storage = convert_literal<L>();

// Run-time conversions (tools, key scripts, the terminal, dumps).
std::string to_utf8(std::string_view cp866_text);
void append_utf8(std::string& out, unsigned char byte);

// The character a screen cell shows: bytes below 0x20 are glyphs (arrows,
// card suits), not controls, and NUL shows as a blank.
constexpr char32_t screen_glyph(unsigned char byte) { return byte == 0 ? U' ' : to_unicode[byte]; }
// Appends the screen glyph of a byte as UTF-8 (screen dumps).
void append_glyph_utf8(std::string& out, unsigned char byte);
// Characters without a CP866 form become '?'.
std::string from_utf8(std::string_view utf8_text);

}  // namespace cp866

template <cp866::Utf8Literal L>
constexpr const char* operator""_cp() {
    return cp866::literal_storage<L>.data();
}
