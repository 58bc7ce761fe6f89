// The line editor of the configuration files: keys and numbers of lines,
// the search for a key, and the raising of a matched line, all on the file's
// bytes held in memory.
#include <cstring>

#include "files/system_files.h"
#include "host/dos.h"
#include "host/dos_string.h"
#include "ui/error_dialog.h"

namespace {

constexpr int max_number_digits = 9;
// Room the replacement buffer keeps beyond the new text.
constexpr std::size_t replacement_slack = 200;

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

}  // namespace

void line_key(const char* line, char* key, std::size_t size) {
    if (size == 0) return;
    std::size_t n = std::strcspn(line, ":=");
    if (n >= size) n = size - 1;
    std::memcpy(key, line, n);
    key[n] = 0;
}

std::int16_t line_number(const char* begin, const char* end) {
    std::uint32_t number = 0;
    int digits = 0;
    for (const char* p = begin; p < end && digits < max_number_digits; ++p) {
        if (*p < '0' || *p > '9') continue;
        number = number * 10 + static_cast<std::uint32_t>(*p - '0');
        ++digits;
    }
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(number & 0xFFFF));
}

const char* find_key_text(const char* text, const char* key, std::size_t length) {
    std::size_t key_length = std::strlen(key);
    if (key_length == 0 || key_length > length) return nullptr;
    for (std::size_t p = 0; p + key_length <= length; ++p) {
        std::size_t i = 0;
        while (i < key_length && dos_toupper(text[p + i]) == dos_toupper(key[i])) ++i;
        if (i == key_length) return text + p;
    }
    return nullptr;
}

int raise_line(ConfigText& copy, std::size_t position, const char* wanted) {
    if (position > copy.length) return 0;
    const char* text = copy.bytes;
    std::size_t part_end = position;
    while (part_end < copy.length && !is_line_end(text[part_end])) ++part_end;
    // A line end is CR LF, or a lone CR or LF; at the end of the text there
    // is none, and nothing beyond the text is taken.
    std::size_t line_end = part_end;
    if (line_end < copy.length && text[line_end] == '\r') ++line_end;
    if (line_end < copy.length && text[line_end] == '\n') ++line_end;

    const std::size_t wanted_length = std::strlen(wanted);
    if (line_number(text + position, text + part_end) >=
        line_number(wanted, wanted + wanted_length))
        return 0;

    const std::size_t tail = copy.length - line_end;
    const std::size_t new_length = position + wanted_length + 2 + tail;
    auto* replaced = static_cast<char*>(dos_malloc(new_length + replacement_slack));
    if (!replaced) report_fatal(msg_no_memory);
    std::memcpy(replaced, text, position);
    std::memcpy(replaced + position, wanted, wanted_length);
    std::memcpy(replaced + position + wanted_length, "\r\n", 2);
    std::memcpy(replaced + position + wanted_length + 2, text + line_end, tail);
    dos_free(copy.bytes);
    copy.bytes = replaced;
    copy.length = new_length;
    return 0;
}

unsigned apply_wanted_lines(ConfigText& copy, const char* const lines[]) {
    unsigned missing = 0;
    for (unsigned i = 0; i < max_wanted_lines && lines[i] && lines[i][0]; ++i) {
        char key[80];
        line_key(lines[i], key, sizeof key);
        if (const char* match = find_key_text(copy.bytes, key, copy.length))
            raise_line(copy, static_cast<std::size_t>(match - copy.bytes), lines[i]);
        else
            missing |= 1u << i;
    }
    return missing;
}
