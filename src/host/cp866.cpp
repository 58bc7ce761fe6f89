/*
 * Converts between CP866 bytes and UTF-8. Single bytes go through to_unicode, or through
 * screen_glyph for screen cells, and are encoded in at most three UTF-8 bytes. Decoded UTF-8 goes
 * back through from_unicode one code point at a time.
 */
#include "host/cp866.h"

namespace cp866 {

namespace {

// Every CP866 character lies in the Basic Multilingual Plane: three bytes at most.
void append_code_point(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // Two bytes cover 0x80 up to 0x7FF: 0x410 gives 0xD0 0x90.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

void append_utf8(std::string& out, unsigned char byte) {
    // Bytes below 0x20 keep their control meaning rather than any table entry.
    append_code_point(out, byte < 0x20 ? byte : to_unicode[byte]);
}

void append_glyph_utf8(std::string& out, unsigned char byte) {
    append_code_point(out, screen_glyph(byte));
}

std::string to_utf8(std::string_view text) {
    // Bytes below 0x7F stand for themselves (most host names are so).
    bool plain = true;
    for (char c : text) plain = plain && static_cast<unsigned char>(c) < 0x7F;
    if (plain) return std::string(text);
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) append_utf8(out, static_cast<unsigned char>(c));
    return out;
}

std::string from_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = decode_utf8(text.data(), text.size(), i);
        int b = from_unicode(cp);
        // A code point with no CP866 byte (a negative result) becomes '?'.
        out += static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

}  // namespace cp866
