// The one scanner of numbers in text, on std::from_chars.
#include "host/dos_number.h"

#include <charconv>
#include <system_error>

namespace {

bool is_blank(char c, LeadingBlanks blanks) {
    switch (blanks) {
    case LeadingBlanks::none: return false;
    case LeadingBlanks::spaces: return c == ' ';
    case LeadingBlanks::white_space:
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
    return false;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// More digits than this may not fit 64 bits; the last 16 decide the value
// modulo 65536 in both bases (10^16 and 16^16 are multiples of 65536).
constexpr std::size_t low_digits = 16;

}  // namespace

ScannedNumber scan_dos_number(std::string_view text, NumberSyntax syntax) {
    ScannedNumber out;
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i], syntax.blanks)) ++i;
    // Only blanks, or nothing at all, leave found as empty; any other character from here on makes
    // it at least no_number.
    if (i == text.size()) return out;
    out.found = NumberFound::no_number;
    if (syntax.sign && (text[i] == '+' || text[i] == '-')) out.negative = text[i++] == '-';
    // The prefix is skipped only when a hex digit follows it, so "0xg" is not skipped and reads as
    // the number 0, ending just past the "0".
    if (syntax.base == 16 && syntax.hex_prefix && i + 2 < text.size() && text[i] == '0' &&
        (text[i + 1] == 'x' || text[i + 1] == 'X') && is_hex_digit(text[i + 2]))
        i += 2;

    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(first, last, out.magnitude, syntax.base);
    // No digit at all: the sign is dropped, so "-" alone reports no_number rather than a negative
    // number.
    if (error == std::errc::invalid_argument) {
        out.negative = false;
        return out;
    }
    out.found = NumberFound::number;
    out.digits = static_cast<std::size_t>(end - first);
    out.end = static_cast<std::size_t>(end - text.data());
    // Even when the value overflows, from_chars moves end past every digit, so digits and end stay
    // right. Rescanning only the last 16 digits keeps the value modulo 65536 exact.
    if (error == std::errc::result_out_of_range) {
        out.fits = false;
        const char* tail = out.digits > low_digits ? end - low_digits : first;
        std::from_chars(tail, end, out.magnitude, syntax.base);
    }
    return out;
}

std::uint16_t number_word(const ScannedNumber& number) {
    if (number.found != NumberFound::number) return 0;
    auto low = static_cast<std::uint16_t>(number.magnitude & 0xFFFF);
    // Negation wraps in unsigned arithmetic: "-1" gives 0xFFFF.
    return number.negative ? static_cast<std::uint16_t>(0u - low) : low;
}

long number_clamped(const ScannedNumber& number, long limit) {
    if (number.found != NumberFound::number) return 0;
    // With limit 1000, a 25-digit number and "5000" both give 1000, and "-5000" gives -1000.
    long value = !number.fits || number.magnitude > static_cast<std::uint64_t>(limit)
                     ? limit
                     : static_cast<long>(number.magnitude);
    return number.negative ? -value : value;
}
