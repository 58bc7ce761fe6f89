// The check of a typed installation or save path.
#include <cstring>

#include "host/cp866.h"
#include "host/dos.h"
#include "host/dos_string.h"
#include "ui/line_input.h"

namespace {

// A path longer than this is never given a backslash: the callers' buffers
// hold 50 characters, the backslash and the terminator.
constexpr std::size_t path_room = 50;

const char* path_message(int result) {
    switch (result) {
    case -1: return "НЕПРАВИЛЬНО ЗАДАНО ИМЯ ДИСКА. ПОВТОРИТЕ ВВОД."_cp;
    case -2: return "НЕПРАВИЛЬНО ЗАДАН ПУТЬ ДЛЯ УСТАНОВКИ. ПРИМЕР: C:\\KOVRA"_cp;
    case -3: return "НЕ ЗАДАН ПУТЬ ДЛЯ УСТАНОВКИ. ПОВТОРИТЕ ВВОД."_cp;
    case -4: return "НЕТ ТАКОГО ДИСКА. ПОВТОРИТЕ ВВОД."_cp;
    default: return "НЕПРАВИЛЬНО ЗАДАН КАТАЛОГ ДЛЯ УСТАНОВКИ. ПОВТОРИТЕ ВВОД."_cp;
    }
}

bool is_latin_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }


// The drive exists and holds a medium whose root can be entered. Drive C:
// is the current drive afterwards whatever the outcome.
bool drive_usable(char letter) {
    int drive = dos_toupper(letter) - 'A';
    dos_setdisk(2);
    dos_setdisk(drive);
    bool usable = dos_getdisk() == drive && dos_chdir("\\") == 0;
    dos_setdisk(2);
    return usable;
}

// A piece of more than five characters must be a DOS 8.3 name.
bool piece_acceptable(const char* piece, std::size_t length) {
    if (length <= 5) return true;
    const char* dot = static_cast<const char*>(std::memchr(piece, '.', length));
    if (dot == nullptr) return length <= 8;
    std::size_t base = static_cast<std::size_t>(dot - piece);
    std::size_t extension = length - base - 1;
    if (std::memchr(dot + 1, '.', extension) != nullptr) return false;
    return base <= 8 && extension <= 3;
}

int check_path(char* path) {
    if (!is_latin_letter(path[0])) return -1;
    if (path[1] != ':' || path[2] != '\\') return -2;
    std::size_t length = std::strlen(path);
    if (length < 4) return -3;
    if (path[length - 1] != '\\') {
        if (length > path_room) return -5;  // no room for the backslash
        path[length++] = '\\';
        path[length] = 0;
    }
    if (!drive_usable(path[0])) return -4;
    if (std::strpbrk(path + 3, "*?,;:><\"/|+=[]") != nullptr) return -5;
    // Pieces between backslashes; the first ("C:") is skipped.
    const char* piece = path + 3;
    while (*piece) {
        const char* end = std::strchr(piece, '\\');
        std::size_t piece_length = end ? static_cast<std::size_t>(end - piece) : std::strlen(piece);
        if (!piece_acceptable(piece, piece_length)) return -5;
        if (!end) break;
        piece = end + 1;
    }
    return 0;
}

}  // namespace

// path needs room for one character more than it holds (at most 50 plus the
// backslash and the terminator); a longer path that lacks the backslash is
// refused rather than extended.
int validate_path(char* path) {
    int result = check_path(path);
    if (result != 0) show_line_message(path_message(result));
    return result;
}
