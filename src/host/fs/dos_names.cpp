// DOS file names: case, the 8.3 cut, listing names of host entries and
// wildcard patterns.
#include <cstring>

#include "host/cp866.h"
#include "host/fs/fs_internal.h"

char dos_upper_char(char c) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z') return static_cast<char>(b - 'a' + 'A');
    if (b >= 0xA0 && b <= 0xAF) return static_cast<char>(b - 0x20);  // а-п
    if (b >= 0xE0 && b <= 0xEF) return static_cast<char>(b - 0x50);  // р-я
    if (b == 0xF1) return static_cast<char>(0xF0);                    // ё
    return c;
}

std::string dos_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = dos_upper_char(c);
    return out;
}

// As DOS cuts a name: the part before the first dot to 8 characters, the
// part after it (up to a further dot) to 3.
std::string dos_cut_83(std::string_view name) {
    auto dot = name.find('.');
    std::string base(name.substr(0, dot == std::string_view::npos ? name.size() : dot));
    if (base.size() > 8) base.resize(8);
    if (dot == std::string_view::npos) return base;
    std::string_view rest = name.substr(dot + 1);
    rest = rest.substr(0, rest.find('.'));
    std::string ext(rest.substr(0, 3));
    return ext.empty() ? base : base + "." + ext;
}

std::string dos_listing_name(std::string_view host_name) {
    std::string name = dos_upper(cp866::from_utf8(host_name));
    if (name.size() <= 12) return name;
    std::string cut = dos_cut_83(name);
    if (cut.empty() || cut[0] == '.') return name.substr(0, 12);
    return cut;
}

bool dos_name_creatable(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name[0] == '.') return false;
    for (char c : name) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || std::strchr("*?\"/\\[]:|<>+=;, ", c)) return false;
    }
    return true;
}

bool dos_has_wildcards(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

// The 11 characters of a name as a DOS directory entry holds them: 8 for the
// name, 3 for the extension, blank padded; "*" becomes "?" to the end of its
// part.
static void fcb_form(std::string_view s, char out[11]) {
    std::memset(out, ' ', 11);
    if (s == "." || s == "..") {
        std::memcpy(out, s.data(), s.size());
        return;
    }
    auto fill = [](std::string_view part, char* dst, int width) {
        for (int i = 0; i < width && i < static_cast<int>(part.size()); ++i) {
            if (part[i] == '*') {
                for (int k = i; k < width; ++k) dst[k] = '?';
                return;
            }
            dst[i] = dos_upper_char(part[i]);
        }
    };
    auto dot = s.find('.');
    fill(s.substr(0, dot), out, 8);
    if (dot != std::string_view::npos) {
        std::string_view ext = s.substr(dot + 1);
        fill(ext.substr(0, ext.find('.')), out + 8, 3);
    }
}

std::string dos_fcb_key(std::string_view name) {
    char key[11];
    fcb_form(name, key);
    return std::string(key, sizeof key);
}

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
    char p[11], n[11];
    fcb_form(pattern, p);
    fcb_form(name, n);
    for (int i = 0; i < 11; ++i)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
}
