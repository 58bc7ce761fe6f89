// DOS file names: case, the 8.3 cut, the DOS names of host entries
// (their own or generated) and wildcard patterns.
#include <algorithm>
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

// Characters DOS accepts in a name as it stores it (upper case): letters,
// digits, the punctuation below and every byte from 0x80 (CP866 letters).
static bool dos_name_char(unsigned char c) {
    if (c >= 0x80) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool dos_valid_83(std::string_view name) {
    auto dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string_view::npos && ext.empty()) return false;  // "NAME." is not stored so
    for (std::string_view part : {base, ext})
        for (char c : part)
            if (!dos_name_char(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string dos_component_name(std::string_view component) {
    return dos_cut_83(dos_upper(component));
}

// The CP866 form of a host name when every character has one and the form
// converts back to exactly the same bytes; false otherwise.
static bool exact_cp866(std::string_view host_name, std::string& out) {
    // Printable ASCII is its own CP866 form (most host names are so).
    bool plain = true;
    for (char c : host_name) plain = plain && c >= 0x20 && c < 0x7F;
    if (plain) {
        out.assign(host_name);
        return true;
    }
    out.clear();
    for (std::size_t i = 0; i < host_name.size();) {
        int b = cp866::from_unicode(cp866::decode_utf8(host_name.data(), host_name.size(), i));
        if (b < 0x20) return false;  // no CP866 form, or a control character
        out += static_cast<char>(b);
    }
    return cp866::to_utf8(out) == host_name;
}

std::string dos_natural_name(std::string_view host_name) {
    std::string cp;
    if (!exact_cp866(host_name, cp)) return "";
    std::string upper = dos_upper(cp);
    return dos_valid_83(upper) ? upper : "";
}

// As the short names DOSBox and Windows users know: leading dots and
// blanks dropped, the extension from after the last dot, every character
// that is not valid in a DOS name (or has no CP866 form) becoming "_".
void dos_generated_name_parts(std::string_view host_name, std::string& stem, std::string& ext) {
    std::string cp;
    for (std::size_t i = 0; i < host_name.size();) {
        int b = cp866::from_unicode(cp866::decode_utf8(host_name.data(), host_name.size(), i));
        char c = b < 0 ? '_' : dos_upper_char(static_cast<char>(b));
        if (c == ' ') continue;
        if (c != '.' && !dos_name_char(static_cast<unsigned char>(c))) c = '_';
        cp += c;
    }
    std::size_t first = cp.find_first_not_of('.');
    cp.erase(0, first == std::string::npos ? cp.size() : first);
    auto last_dot = cp.rfind('.');
    stem.clear();
    ext.clear();
    for (std::size_t i = 0; i < std::min(cp.size(), last_dot) && stem.size() < 6; ++i)
        if (cp[i] != '.') stem += cp[i];
    if (last_dot != std::string::npos) ext = cp.substr(last_dot + 1, 3);
    if (stem.empty()) stem = "_";
}

std::string dos_generated_name(const std::string& stem, const std::string& ext, unsigned number) {
    std::string tail = "~" + std::to_string(number);
    std::size_t keep = tail.size() >= 8 ? 0 : std::min(stem.size(), 8 - tail.size());
    std::string name = stem.substr(0, keep) + tail;
    return ext.empty() ? name : name + "." + ext;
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
    if (pattern == "*.*") return true;  // every name, with or without an extension
    char p[11], n[11];
    fcb_form(pattern, p);
    fcb_form(name, n);
    for (int i = 0; i < 11; ++i)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
}
