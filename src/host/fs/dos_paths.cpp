// The path routines every layer shares. They use the DOS services of dos.h
// alone and know nothing of the host; they live with the file system side
// because that is what they call.
#include "host/dos_paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/dos.h"

namespace {

// Work buffer size of the directory walks: a DOS path has at most 63
// characters. A longer path is refused before anything is walked or made:
// cut short it would name another directory.
constexpr std::size_t path_work_size = 64;

bool copy_path(char (&work)[path_work_size], const char* path) {
    int length = std::snprintf(work, sizeof work, "%s", path ? path : "");
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof work) return true;
    dos_errno = DOS_ENOPATH;
    return false;
}

// The next component of a path split at backslashes, empty components
// skipped; the backslash after it is overwritten with the end mark.
// Returns nullptr when no component is left.
char* next_component(char*& cursor) {
    while (*cursor == '\\') ++cursor;
    if (*cursor == 0) return nullptr;
    char* component = cursor;
    while (*cursor && *cursor != '\\') ++cursor;
    if (*cursor) *cursor++ = 0;
    return component;
}

// Goes to the root of the current drive and down the directories of path;
// with create, a directory that cannot be entered is made first. On a
// failure the walk stays where it stopped.
int walk_from_root(const char* path, bool create) {
    // A root that cannot be entered (a drive without a medium) is a failure,
    // not an empty walk.
    int result = dos_chdir("\\");
    if (result != 0) return result;
    char work[path_work_size];
    if (!copy_path(work, path)) return -1;
    char* cursor = work;
    while (char* component = next_component(cursor)) {
        result = dos_chdir(component);
        if (result == 0) continue;
        if (!create) return result;
        result = dos_mkdir(component);
        if (result != 0) return result;
        result = dos_chdir(component);
        if (result != 0) return result;
    }
    return 0;
}

}  // namespace

int enter_path(const char* path) { return walk_from_root(path, false); }

int make_path(const char* path) {
    int result = walk_from_root(path, true);
    if (result != 0) return result;
    dos_chdir("\\");
    return 0;
}

bool search_file(const char* name) {
    // What a search along PATH gives while PATH is ";": the current
    // directory, then the root of the current drive. Only files count.
    unsigned attrib = 0;
    if (dos_getfileattr(name, &attrib) == 0 && !(attrib & FA_DIREC)) return true;
    char in_root[path_work_size + 16];
    int length = std::snprintf(in_root, sizeof in_root, "\\%s", name);
    // A cut name could match some other file: not found.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof in_root) return false;
    return dos_getfileattr(in_root, &attrib) == 0 && !(attrib & FA_DIREC);
}

bool is_command_safe(const char* path) {
    for (const char* p = path; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c <= ' ' || c == '<' || c == '>' || c == '|' || c == '"') return false;
    }
    return true;
}

bool insert_text(const char* text, std::span<char> destination, int position) {
    // The held text ends at its terminator, or at the end of the buffer
    // when it has none (then nothing fits).
    std::size_t length = static_cast<std::size_t>(
        std::find(destination.begin(), destination.end(), '\0') - destination.begin());
    std::size_t insert_length = std::strlen(text);
    if (position < 0) position = 0;
    std::size_t at = static_cast<std::size_t>(position);
    if (at > length) at = length;
    if (length + insert_length + 1 > destination.size()) return false;
    char* held = destination.data();
    std::memmove(held + at + insert_length, held + at, length - at + 1);
    std::memcpy(held + at, text, insert_length);
    return true;
}

bool patch_trailing_digits(char* name, long number) {
    char digits[16];
    int count = std::snprintf(digits, sizeof digits, "%ld", number);
    if (count <= 0 || count > 6) return false;  // at most six characters
    std::size_t length = std::strlen(name);
    if (length < static_cast<std::size_t>(count)) return false;
    std::memcpy(name + length - count, digits, static_cast<std::size_t>(count));
    return true;
}
