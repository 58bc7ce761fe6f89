// Whether one DOS path lies inside another, compared by components.
#include <cstddef>
#include <cstring>

#include "host/dos_paths.h"
#include "host/dos_string.h"

namespace {

constexpr int max_components = 64;
constexpr std::size_t max_path = 260;

// A path split into its drive ("C:" or empty) and its components, with
// empty and "." components dropped and ".." taking the one before it away.
struct SplitPath {
    char text[max_path];
    const char* drive = "";
    const char* parts[max_components];
    int count = 0;
};

bool split(const char* path, SplitPath& out) {
    if (std::strlen(path) >= sizeof out.text) return false;
    std::memcpy(out.text, path, std::strlen(path) + 1);
    char* cursor = out.text;
    if (cursor[0] && cursor[1] == ':') {
        // "C:X" is relative to the drive's current directory: not comparable.
        if (cursor[2] != 0 && cursor[2] != '\\') return false;
        out.drive = cursor;
        const bool rooted = cursor[2] != 0;
        cursor[2] = 0;
        cursor += rooted ? 3 : 2;
    }
    while (*cursor) {
        while (*cursor == '\\') ++cursor;
        if (!*cursor) break;
        char* part = cursor;
        while (*cursor && *cursor != '\\') ++cursor;
        if (*cursor) *cursor++ = 0;
        if (!std::strcmp(part, ".")) continue;
        if (!std::strcmp(part, "..")) {
            if (out.count > 0) --out.count;
            continue;
        }
        if (out.count == max_components) return false;
        out.parts[out.count++] = part;
    }
    return true;
}

}  // namespace

bool dos_path_inside(const char* path, const char* directory) {
    SplitPath p, d;
    if (!split(path, p) || !split(directory, d)) return false;
    if (dos_stricmp(p.drive, d.drive) != 0 || p.count < d.count) return false;
    for (int i = 0; i < d.count; ++i)
        if (dos_stricmp(p.parts[i], d.parts[i]) != 0) return false;
    return true;
}
