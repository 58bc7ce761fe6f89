// Reading the kit's line-oriented texts (the description and scen.set) out
// of memory: each line ends with a carriage return and one more byte that is
// skipped; numbers are read as a formatted scan reads them.
#pragma once

#include <cstddef>

#include "host/dos_number.h"

// A position in an in-memory text and the number of the line last read.
struct TextLines {
    const char* text;
    std::size_t size;
    std::size_t pos;
    int line;               // number of the line last read, from 1
    std::size_t length;     // characters of that line, without its end
    const char* problem;    // why the last read failed
};

// Copies one line from text[pos] (the text has `size` bytes) into dest
// (dest_size bytes, always terminated; a longer line is cut and *overflow is
// set); returns the characters consumed, the carriage return included.
int read_text_line(const char* text, std::size_t size, std::size_t pos, char* dest,
                   std::size_t dest_size, bool* overflow);

TextLines text_lines(const char* text, std::size_t size);
// Reads the next line into dest (dest_size bytes, always terminated). false
// with problem set when the text has ended before the line (past_end) or the
// line does not fit (too_long).
bool next_line(TextLines& in, char* dest, std::size_t dest_size, const char* too_long);

// Far beyond any 16-bit field of a kit text, so that a range check of a
// number held at it needs no arithmetic that could overflow.
inline constexpr long kit_number_limit = 10000000;

// The number of a line as "%d" scans it (base 10) or "%x" (base 16, with an
// optional 0x): leading white space, an optional sign, digits up to the
// first other character. With a number, *value holds it, its magnitude
// held at kit_number_limit. empty: the line holds nothing but blanks.
NumberFound scan_line_number(const char* line, int base, long* value);
