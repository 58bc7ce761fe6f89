// The C runtime's case rules as the installer uses them: only the Latin
// letters a to z change case; every other byte, CP866 Cyrillic included,
// stays as it is (names and keywords from the description are compared
// "ignoring the case of ASCII letters").
#pragma once

#include <cstddef>

inline char dos_toupper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline char* dos_strupr(char* text) {
    for (char* p = text; *p; ++p) *p = dos_toupper(*p);
    return text;
}

// 0 when the first n characters are equal ignoring ASCII case (shorter texts
// compare up to their end), otherwise the difference as strncmp gives it.
inline int dos_strnicmp(const char* a, const char* b, std::size_t n) {
    for (; n > 0; --n, ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(dos_toupper(*a));
        unsigned char y = static_cast<unsigned char>(dos_toupper(*b));
        if (x != y || x == 0) return x - y;
    }
    return 0;
}

inline int dos_stricmp(const char* a, const char* b) { return dos_strnicmp(a, b, static_cast<std::size_t>(-1)); }
