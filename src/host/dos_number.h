// Numbers in text as the DOS C runtime's formatted scan reads them ("%d",
// "%x"), on std::from_chars. One routine serves every reader of numbers in
// the installer; the few rules on which they differ are spelled out in
// NumberSyntax:
//
//   kit text lines       "%d" / "%x": any white space, a sign, "0x" for hex
//   dBASE fields 'D' 'X' the same
//   numeric settings     spaces only (a field's padding), a sign
//   version texts        spaces only, no sign
//   DOS attribute text   hex digits alone (after the caller's "0x")
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// What may stand before the number.
enum class LeadingBlanks {
    none,          // the number starts at once
    spaces,        // spaces only
    white_space,   // blank, tab, line feed, vertical tab, form feed, carriage return
};

struct NumberSyntax {
    int base = 10;                                    // 10 or 16
    LeadingBlanks blanks = LeadingBlanks::white_space;
    bool sign = true;                                 // an optional "+" or "-" after the blanks
    bool hex_prefix = false;  // "0x" or "0X" skipped when a hexadecimal digit follows it
};

enum class NumberFound {
    number,
    no_number,   // something else where the digits belong
    empty,       // nothing but the blanks the syntax skips
};

struct ScannedNumber {
    NumberFound found = NumberFound::empty;
    bool negative = false;
    std::size_t digits = 0;        // how many digits were read
    std::size_t end = 0;           // offset just past the last digit
    // The digits' value when it fits 64 bits (fits); otherwise the value of
    // their last 16 digits, which still gives the value modulo 65536.
    bool fits = true;
    std::uint64_t magnitude = 0;
};

// Scans the number at the start of text: the blanks, the sign, the prefix,
// then the digits up to the first character that is none.
[[nodiscard]] ScannedNumber scan_dos_number(std::string_view text, NumberSyntax syntax = {});

// The 16-bit word a scan into a 16-bit integer stores: the value modulo
// 65536, negated in two's complement after a "-". No number gives 0.
[[nodiscard]] std::uint16_t number_word(const ScannedNumber& number);
// The signed value with its magnitude held at limit, so that a range check
// of a far larger number needs no arithmetic that could overflow.
[[nodiscard]] long number_clamped(const ScannedNumber& number, long limit);
