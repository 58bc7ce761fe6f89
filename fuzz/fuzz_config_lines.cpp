// Fuzz target: the line editor of CONFIG.SYS and AUTOEXEC.BAT on arbitrary
// file bytes and wanted lines. After each wanted line the text must be the
// old text, or the old text with exactly the matched line's part replaced
// by the wanted line and CR LF: every other byte survives, in order. The
// expectation is worked out here without the editor's own search.
//
// Input: a selector byte (bit 0: the AUTOEXEC.BAT lines, bit 1: the
// CONFIG.SYS lines, bit 2: one wanted line of the input's own, ended by a
// line feed), then the wanted line if any, then the file's bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/system_files.h"
#include "host/dos.h"

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The first place of key in text, letter case of ASCII ignored, or npos.
std::size_t find_ignoring_case(const std::string& text, const std::string& key) {
    if (key.empty() || key.size() > text.size()) return std::string::npos;
    for (std::size_t p = 0; p + key.size() <= text.size(); ++p) {
        bool same = true;
        for (std::size_t i = 0; same && i < key.size(); ++i) same = upper(text[p + i]) == upper(key[i]);
        if (same) return p;
    }
    return std::string::npos;
}

// The digits of a text put together, at most nine, low 16 bits, signed.
std::int16_t digits_number(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9' && digits.size() < 9) digits += c;
    std::uint32_t n = digits.empty() ? 0 : static_cast<std::uint32_t>(std::stoul(digits));
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(n & 0xFFFF));
}

[[noreturn]] void fail() { __builtin_trap(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned selector = data[0];
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::string> wanted;
    if (selector & 1)
        for (int i = 0; autoexec_lines[i][0]; ++i) wanted.push_back(autoexec_lines[i]);
    if (selector & 2)
        for (int i = 0; config_lines[i][0]; ++i) wanted.push_back(config_lines[i]);
    if (selector & 4) {
        std::size_t end = rest.find('\n');
        if (end == std::string::npos || end > 60) return 0;
        std::string own = rest.substr(0, end);
        rest.erase(0, end + 1);
        if (own.find('\0') != std::string::npos) return 0;   // a C string ends there
        if (!own.empty()) wanted.push_back(own);
    }

    std::string expected = rest;
    ConfigText copy{static_cast<char*>(dos_malloc(rest.size() + 1)), rest.size()};
    if (!copy.bytes) return 0;
    std::memcpy(copy.bytes, rest.data(), rest.size());

    for (const std::string& line : wanted) {
        const char* list[] = {line.c_str(), ""};
        unsigned missing = apply_wanted_lines(copy, list);
        std::string now(copy.bytes, copy.length);

        std::string key = line.substr(0, line.find_first_of(":="));
        std::size_t at = find_ignoring_case(expected, key);
        if (at == std::string::npos) {
            if (missing != 1u || now != expected) fail();
            continue;
        }
        if (missing != 0) fail();
        std::size_t part_end = expected.find_first_of("\r\n", at);
        if (part_end == std::string::npos) part_end = expected.size();
        std::size_t line_end = part_end;
        if (line_end < expected.size() && expected[line_end] == '\r') ++line_end;
        if (line_end < expected.size() && expected[line_end] == '\n') ++line_end;
        bool raise = digits_number(expected.substr(at, part_end - at)) < digits_number(line);
        if (raise) expected = expected.substr(0, at) + line + "\r\n" + expected.substr(line_end);
        if (now != expected) fail();
    }
    dos_free(copy.bytes);
    return 0;
}
