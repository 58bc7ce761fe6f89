// The line reader of the kit's texts and the number scans used on its lines.
#include "run/text_lines.h"

int read_text_line(const char* text, std::size_t size, std::size_t pos, char* dest,
                   std::size_t dest_size, bool* overflow) {
    // Never reads at or past size: the text carries no end mark of its own.
    std::size_t count = 0, kept = 0;
    bool cut = false;
    while (pos < size && count < size - pos) {
        char c = text[pos + count];
        ++count;
        if (c == '\r') break;
        if (kept + 1 < dest_size)
            dest[kept++] = c;
        else
            cut = true;
    }
    if (dest_size > 0) dest[kept] = 0;
    if (overflow) *overflow = cut;
    return static_cast<int>(count);
}

TextLines text_lines(const char* text, std::size_t size) {
    return TextLines{text, size, 0, 0, 0, nullptr};
}

bool next_line(TextLines& in, char* dest, std::size_t dest_size, const char* too_long) {
    ++in.line;
    if (in.pos >= in.size) {
        if (dest_size > 0) dest[0] = 0;
        in.problem = "the text ends before this line";
        return false;
    }
    bool overflow = false;
    std::size_t count = static_cast<std::size_t>(
        read_text_line(in.text, in.size, in.pos, dest, dest_size, &overflow));
    bool ended_by_cr = in.text[in.pos + count - 1] == '\r';
    in.length = ended_by_cr ? count - 1 : count;
    in.pos += count + 1;  // the byte after the carriage return is skipped
    if (overflow) {
        in.problem = too_long;
        return false;
    }
    return true;
}

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digit_value(char c, int base) {
    int v = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : 99;
    return v < base ? v : -1;
}

// Far beyond any 16-bit value, yet no long arithmetic can overflow.
constexpr long scan_clamp = 10000000;

ScanResult scan_number(const char* s, int base, long* value) {
    while (is_blank(*s)) ++s;
    if (!*s) return ScanResult::empty;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (base == 16 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && digit_value(s[2], 16) >= 0)
        s += 2;
    if (digit_value(*s, base) < 0) return ScanResult::no_number;
    long v = 0;
    for (int d; (d = digit_value(*s, base)) >= 0; ++s)
        if (v < scan_clamp) v = v * base + d;
    *value = negative ? -v : v;
    return ScanResult::number;
}

}  // namespace

ScanResult scan_decimal(const char* line, long* value) { return scan_number(line, 10, value); }
ScanResult scan_hexadecimal(const char* line, long* value) { return scan_number(line, 16, value); }
