// The mdir and mattrib parsers. An mdir entry line holds the short name in
// its first 12 characters (8 of name, a blank, 3 of extension), then the
// size or <DIR>, the date, the time and, for a long name, that name.
#include "host/fs/mtools_listing.h"

#include <charconv>

#include "host/cp866.h"
#include "host/dos.h"
#include "host/fs/fs_internal.h"

namespace {

// Drops trailing blanks and carriage returns, so a line ending in CR LF compares like one ending
// in LF, and padded name fields lose their padding.
std::string_view trim_right(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string_view trim_left(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// substr clamps to the text's length, so a text shorter than prefix gives false instead of
// throwing.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The byte length of the first count characters of UTF-8 text, or npos
// when the text holds fewer.
std::size_t utf8_prefix(std::string_view s, std::size_t count) {
    // Each decode_utf8 call moves i past one character, so the count is in characters while the
    // result is in bytes: a CP866 name shown in Cyrillic takes two bytes per letter.
    std::size_t i = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (i >= s.size()) return std::string_view::npos;
        cp866::decode_utf8(s.data(), s.size(), i);
    }
    return i;
}

// A decimal field of exactly the digits in text.
bool number_of(std::string_view text, int& value) {
    if (text.empty()) return false;
    // The whole field must be consumed, so "3a" or " 3" fails; from_chars skips no blanks.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// "  3 1999-03-01  12:00  long name" or "<DIR>     2026-12-13   2:31 ".
bool parse_entry_tail(std::string_view rest, ImageEntry& e) {
    rest = trim_left(rest);
    if (starts_with(rest, "<DIR>")) {
        e.directory = true;
        rest.remove_prefix(5);
    } else {
        // The size: digits, perhaps grouped with blanks, up to the date.
        std::size_t dash = rest.find('-');
        // The first dash is the one after the date's four-digit year, so the date starts at dash -
        // 4; dash < 5 leaves no room for a size and a blank before it.
        if (dash == std::string_view::npos || dash < 5) return false;
        // "3 1999-03-01  12:00" has its dash at 6, so the size is "3 ", trimmed to "3".
        std::string_view size = trim_right(rest.substr(0, dash - 4));
        if (size.empty()) return false;
        for (char c : size)
            if (!(c >= '0' && c <= '9') && c != ' ') return false;
        rest.remove_prefix(dash - 4);
    }
    rest = trim_left(rest);
    if (rest.size() < 10 || rest[4] != '-' || rest[7] != '-') return false;
    if (!number_of(rest.substr(0, 4), e.year) || !number_of(rest.substr(5, 2), e.month) ||
        !number_of(rest.substr(8, 2), e.day))
        return false;
    rest = trim_left(rest.substr(10));
    std::size_t colon = rest.find(':');
    // The hour has one or two digits: " 2:31" gives colon 1, "12:00" gives colon 2; anything after
    // the minute, such as a long name, is ignored.
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || rest.size() < colon + 3) return false;
    if (!number_of(rest.substr(0, colon), e.hour) || !number_of(rest.substr(colon + 1, 2), e.minute))
        return false;
    return e.month >= 1 && e.month <= 12 && e.day >= 1 && e.day <= 31 && e.hour <= 23 && e.minute <= 59;
}

bool parse_entry(std::string_view line, ImageEntry& e, std::string& why) {
    // The short name is 8 characters, then 4 more (the blank and 3 of extension); a line shorter
    // than 12 characters or without that blank is rejected.
    std::size_t name_end = utf8_prefix(line, 8);
    std::size_t ext_end = name_end == std::string_view::npos ? name_end : utf8_prefix(line.substr(name_end), 4);
    if (ext_end == std::string_view::npos || line[name_end] != ' ') {
        why = "unexpected line from mdir: " + std::string(line);
        return false;
    }
    std::string_view base = trim_right(line.substr(0, name_end));
    std::string_view ext = trim_right(line.substr(name_end + 1, ext_end - 1));
    // "README   TXT     3 1999-03-01  12:00" gives base "README", extension "TXT" and the tail
    // from the size on.
    if (!parse_entry_tail(line.substr(name_end + ext_end), e)) {
        why = "unexpected line from mdir: " + std::string(line);
        return false;
    }
    std::string utf8(base);
    if (!ext.empty()) utf8 += "." + std::string(ext);
    // "." and ".." are kept as they are so that the caller can drop them; dos_natural_name is not
    // asked about them.
    if (utf8 == "." || utf8 == "..") {
        e.name = utf8;
        return true;
    }
    e.name = dos_natural_name(utf8);
    if (e.name.empty()) {
        why = "a file name that DOS cannot have: " + utf8;
        return false;
    }
    return true;
}

}  // namespace

bool parse_mdir_listing(std::string_view text, ImageListing& listing, std::string& why) {
    // The listing is reset first, so a failed parse leaves no entries of an earlier one.
    listing = ImageListing{};
    constexpr std::string_view volume = " Volume in drive ";
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = trim_right(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (line.empty()) continue;
        // This test and the free-space one come before the skip of lines beginning with a blank,
        // since such lines may begin with one.
        if (starts_with(line, volume)) {
            std::size_t is = line.find(" is ", volume.size());
            if (is != std::string_view::npos) listing.label = cp866::from_utf8(line.substr(is + 4));
            continue;
        }
        if (line.size() >= 10 && line.substr(line.size() - 10) == "bytes free") {
            std::uint64_t n = 0;
            bool digits = false;
            for (char c : line.substr(0, line.size() - 10)) {
                if (c >= '0' && c <= '9') {
                    n = n * 10 + static_cast<unsigned>(c - '0');
                    digits = true;
                    // Keeping n at most 2^40 means the next n * 10 + 9 cannot overflow 64 bits; "1
                    // 457 664 bytes free" gives 1457664.
                    if (n > (std::uint64_t{1} << 40)) return why = "unexpected free space from mdir", false;
                } else if (c != ' ') {
                    why = "unexpected line from mdir: " + std::string(line);
                    return false;
                }
            }
            listing.free_known = digits;
            listing.free_bytes = n;
            continue;
        }
        // Headings and totals begin with a blank or are fixed texts.
        if (line[0] == ' ' || starts_with(line, "Directory for ") || line == "No files" ||
            starts_with(line, "Total files listed:"))
            continue;
        ImageEntry e;
        if (!parse_entry(line, e, why)) return false;
        // Dot entries are parsed, so a malformed one still fails, but never listed.
        if (e.name != "." && e.name != "..") listing.entries.push_back(std::move(e));
    }
    return true;
}

bool parse_mattrib_line(std::string_view line, unsigned& attrib, std::string& path) {
    line = trim_right(line);
    std::size_t at = line.find("::/");
    // Everything before "::/" must be attribute letters or blanks; the caller skips lines that
    // fail.
    if (at == std::string_view::npos || at > 16) return false;
    attrib = 0;
    for (char c : line.substr(0, at)) {
        switch (c) {
            case 'A': attrib |= FA_ARCH; break;
            case 'S': attrib |= FA_SYSTEM; break;
            case 'H': attrib |= FA_HIDDEN; break;
            case 'R': attrib |= FA_RDONLY; break;
            case ' ': break;
            default: return false;
        }
    }
    // The path keeps its "::/" prefix, the form of the keys the unpacker looks up.
    path = std::string(line.substr(at));
    return true;
}
