// The check of a typed installation or save path, and the messages that
// refuse a save place.
#include <algorithm>
#include <cstring>

#include "host/cp866.h"
#include "host/dos.h"
#include "host/dos_string.h"
#include "ui/line_input.h"

namespace {

// A path longer than this is never given a backslash: the callers' buffers
// hold 50 characters, the backslash and the terminator.
constexpr std::size_t path_room = 50;

const char* path_message(PathCheck result) {
    switch (result) {
    case path_bad_drive_letter: return "НЕПРАВИЛЬНО ЗАДАНО ИМЯ ДИСКА. ПОВТОРИТЕ ВВОД."_cp;
    case path_not_from_root: return "НЕПРАВИЛЬНО ЗАДАН ПУТЬ ДЛЯ УСТАНОВКИ. ПРИМЕР: C:\\KOVRA"_cp;
    case path_missing: return "НЕ ЗАДАН ПУТЬ ДЛЯ УСТАНОВКИ. ПОВТОРИТЕ ВВОД."_cp;
    case path_no_such_drive: return "НЕТ ТАКОГО ДИСКА. ПОВТОРИТЕ ВВОД."_cp;
    default: return "НЕПРАВИЛЬНО ЗАДАН КАТАЛОГ ДЛЯ УСТАНОВКИ. ПОВТОРИТЕ ВВОД."_cp;
    }
}

bool is_latin_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }


// The drive exists and holds a medium whose root can be entered. Drive C:
// is the current drive afterwards whatever the outcome.
bool drive_usable(char letter) {
    int drive = dos_toupper(letter) - 'A';
    dos_setdisk(dos_drive_c);
    dos_setdisk(drive);
    bool usable = dos_getdisk() == drive && dos_chdir("\\") == 0;
    dos_setdisk(dos_drive_c);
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

PathCheck check_path(std::span<char> buffer) {
    // The text held: a buffer without a terminator holds nothing usable.
    if (std::find(buffer.begin(), buffer.end(), '\0') == buffer.end()) return path_bad_directory;
    char* path = buffer.data();
    if (!is_latin_letter(path[0])) return path_bad_drive_letter;
    if (path[1] != ':' || path[2] != '\\') return path_not_from_root;
    std::size_t length = std::strlen(path);
    if (length < 4) return path_missing;
    if (path[length - 1] != '\\') {
        // No room for the backslash.
        if (length > path_room || length + 2 > buffer.size()) return path_bad_directory;
        path[length++] = '\\';
        path[length] = 0;
    }
    if (!drive_usable(path[0])) return path_no_such_drive;
    if (std::strpbrk(path + 3, "*?,;:><\"/|+=[]") != nullptr) return path_bad_directory;
    // Pieces between backslashes; the first ("C:") is skipped.
    const char* piece = path + 3;
    while (*piece) {
        const char* end = std::strchr(piece, '\\');
        std::size_t piece_length = end ? static_cast<std::size_t>(end - piece) : std::strlen(piece);
        if (!piece_acceptable(piece, piece_length)) return path_bad_directory;
        if (!end) break;
        piece = end + 1;
    }
    return path_accepted;
}

}  // namespace

const char* save_place_message(SavePlaceRefusal refusal) {
    switch (refusal) {
    case place_accepted: return nullptr;
    case place_installation: return "НЕЛЬЗЯ СОХРАНЯТЬ В КАТАЛОГ УСТАНОВКИ. ПОВТОРИТЕ ВВОД."_cp;
    case place_server_data: return "НЕЛЬЗЯ СОХРАНЯТЬ В КАТАЛОГ ДАННЫХ СЕРВЕРА. ПОВТОРИТЕ ВВОД."_cp;
    case place_personnel: return "НЕЛЬЗЯ СОХРАНЯТЬ В КАТАЛОГ КАДРОВ. ПОВТОРИТЕ ВВОД."_cp;
    case place_personnel_copy: return "НЕЛЬЗЯ СОХРАНЯТЬ В КАТАЛОГ КОПИИ КАДРОВ. ПОВТОРИТЕ ВВОД."_cp;
    case place_not_empty: return "КАТАЛОГ ДЛЯ СОХРАНЕНИЯ НЕ ПУСТ. ПОВТОРИТЕ ВВОД."_cp;
    case place_is_file: return "ТАКОЕ ИМЯ УЖЕ ЗАНЯТО ФАЙЛОМ. ПОВТОРИТЕ ВВОД."_cp;
    }
    return nullptr;
}

PathCheck validate_path(std::span<char> path) {
    PathCheck result = check_path(path);
    if (result != path_accepted) show_line_message(path_message(result));
    return result;
}
