// The line reader of the kit's texts and the number scan used on its lines.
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

NumberFound scan_line_number(const char* line, int base, long* value) {
    NumberSyntax syntax;
    syntax.base = base;
    syntax.hex_prefix = base == 16;
    ScannedNumber number = scan_dos_number(line, syntax);
    if (number.found == NumberFound::number) *value = number_clamped(number, kit_number_limit);
    return number.found;
}
