// kitpack screens DUMP-DIR OUT.html: every screen a run dumped
// (--dump-screens) on one self-contained HTML page, as the operator saw it:
// the CGA palette, the box characters as drawn, blinking text blinking,
// each screen titled with its number and the key that followed it
// (screen-NNNN.key), the screen at the end of the run last.
//
// The page's layout is fixed, so that a picture of it can be read cell by
// cell: a 40-pixel heading, then one 490-pixel section per screen (8 pixels
// of padding, a 24-pixel title, 25 rows of 18 pixels, 8 pixels), each cell
// 10 pixels wide starting 8 pixels from the left.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/cp866.h"
#include "kitpack/commands.h"
#include "kitpack/input_file.h"
#include "kitpack/replace_file.h"

namespace fs = std::filesystem;

namespace {

// The size every dump must have. read_screen refuses any other size, and the page style is built
// on it: 25 rows of 18 pixels make the 450-pixel .s box, and 80 cells of 10 pixels make its
// 800-pixel width.
constexpr int rows = 25, cols = 80;

// The CGA palette, by colour number.
const char* const cga_colours[16] = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

// The section is 24 pixels of title plus 450 pixels of screen, which gives 474. Adding 8 pixels of
// padding above and below gives the 490-pixel step per screen. Keyframe k makes text transparent
// for the second half of each cycle. attribute_styles appends the per-attribute classes that use
// it after this text.
const char* const page_style =
    "body{margin:0;padding:0;background:#202020;color:#E0E0E0;font-family:sans-serif}"
    "h1{margin:0;padding:0 8px;height:40px;line-height:40px;font-size:20px;font-weight:normal;"
    "overflow:hidden;white-space:nowrap}"
    "section{margin:0;padding:8px;height:474px;overflow:hidden}"
    "h2{margin:0;height:24px;line-height:24px;font-size:16px;font-weight:normal;overflow:hidden;"
    "white-space:nowrap}"
    ".s{width:800px;height:450px;overflow:hidden;white-space:pre;"
    "font-family:'DejaVu Sans Mono','Liberation Mono',monospace;font-size:16.6px}"
    ".s div{height:18px;line-height:18px}"
    ".s i{display:inline-block;width:10px;height:18px;overflow:visible;font-style:normal;vertical-align:top}"
    "@keyframes k{50%{color:transparent}}";

// glyphs and attrs are parallel grids of 25 rows by 80 cells, filled a row at a time by
// read_screen. kitpack_screens sets the title only after both files have been read.
struct Screen {
    std::string title;
    std::vector<std::vector<std::string>> glyphs;   // rows of cells, each one character in UTF-8
    // Each value comes from two hex digits, so it is 0 to 255; attribute_styles uses it as an
    // index into a 256-entry array.
    std::vector<std::vector<int>> attrs;
};

// The four characters that would break element text or a double-quoted attribute are escaped.
// Every other byte, UTF-8 included, is copied unchanged.
std::string html_escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// A text from outside (a directory name) as one line of text.
std::string one_line(std::string text) {
    // Bytes below 0x20 and DEL become '?', so a newline in the directory name cannot split the
    // heading. Bytes from 0x80 up pass through, so UTF-8 names are kept.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

// A final '\n' adds no empty line, so "a\nb\n" gives two lines while "a\n\nb" gives three.
// Carriage returns stay in the lines, and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The cells of one dumped screen; false with why.
bool read_screen(const fs::path& text_file, const fs::path& attr_file, Screen& screen, std::string& why) {
    std::string text, attrs;
    if (!read_whole(text_file.c_str(), text)) {
        why = text_file.string() + ": cannot be read";
        return false;
    }
    if (!read_whole(attr_file.c_str(), attrs)) {
        why = attr_file.string() + ": cannot be read";
        return false;
    }
    std::vector<std::string> text_lines = lines_of(text), attr_lines = lines_of(attrs);
    // The text file is checked first: when both files are wrong, the message names the text file
    // and its line count.
    if (text_lines.size() != rows || attr_lines.size() != rows) {
        why = (text_lines.size() != rows ? text_file : attr_file).string() + ": not a screen dump (" +
              std::to_string(text_lines.size() != rows ? text_lines.size() : attr_lines.size()) + " lines, not 25)";
        return false;
    }
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> row;
        const std::string& line = text_lines[r];
        // decode_utf8 moves i past one character. The substring from start to i keeps that
        // character's own bytes, so a cell holding a box character keeps all its UTF-8 bytes.
        for (std::size_t i = 0; i < line.size();) {
            std::size_t start = i;
            char32_t ch = cp866::decode_utf8(line.data(), line.size(), i);
            // A decode failure is taken from U+FFFD, so a dump that really holds U+FFFD is refused
            // too, along with control characters.
            if (ch == 0xFFFD || ch < 0x20) {
                why = text_file.string() + ": line " + std::to_string(r + 1) + " is not UTF-8 text";
                return false;
            }
            row.push_back(line.substr(start, i - start));
        }
        // Characters are counted, not bytes: a line of 80 box characters is 240 bytes but still 80
        // cells.
        if (row.size() != cols) {
            why = text_file.string() + ": line " + std::to_string(r + 1) + " has " + std::to_string(row.size()) +
                  " characters, not 80";
            return false;
        }
        std::vector<int> attr_row;
        const std::string& hex = attr_lines[r];
        // Two hex digits per cell means exactly 160 characters. The digit check runs first, so
        // stoi below never sees a non-hex pair; "1F" becomes 31.
        if (hex.size() != 2 * cols || hex.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
            why = attr_file.string() + ": line " + std::to_string(r + 1) + " is not 80 attributes in hexadecimal";
            return false;
        }
        for (int c = 0; c < cols; ++c) attr_row.push_back(std::stoi(hex.substr(2 * c, 2), nullptr, 16));
        screen.glyphs.push_back(std::move(row));
        screen.attrs.push_back(std::move(attr_row));
    }
    return true;
}

// The keys of a .key file, as its tokens ("Swap, Enter"); "" when none.
std::string keys_of(const fs::path& key_file) {
    std::string text, keys;
    if (!read_whole(key_file.c_str(), text)) return {};
    for (std::string line : lines_of(text)) {
        if (line.empty()) continue;
        // A quoted text may hold '#'; the comment starts after it.
        std::size_t quote_end = line[0] == '"' ? line.find('"', 1) : 0;
        std::size_t hash = line.find('#', quote_end == std::string::npos ? 0 : quote_end);
        if (hash != std::string::npos) line.resize(hash);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        keys += (keys.empty() ? "" : ", ") + line;
    }
    return keys;
}

// A run of cells with the same attribute shares one span, which is reopened only when the
// attribute changes. open starts at -1 so every row opens a span at column 0, and the "</span>" at
// the end of the row always has one to close. Each cell is its own fixed-width <i>, so the glyphs
// line up whatever the font.
void append_screen(std::string& page, const Screen& screen) {
    page += "<section><h2>" + html_escaped(screen.title) + "</h2><div class=s>";
    for (int r = 0; r < rows; ++r) {
        page += "<div>";
        int open = -1;
        for (int c = 0; c < cols; ++c) {
            int attr = screen.attrs[r][c];
            if (attr != open) {
                if (open >= 0) page += "</span>";
                char span[24];
                // The class name is "a" followed by two upper-case hex digits, the same name
                // attribute_styles writes.
                std::snprintf(span, sizeof span, "<span class=a%02X>", attr);
                page += span;
                open = attr;
            }
            const std::string& glyph = screen.glyphs[r][c];
            page += "<i>" + (glyph == " " ? std::string(" ") : html_escaped(glyph)) + "</i>";
        }
        page += "</span></div>";
    }
    page += "</div></section>\n";
}

// One class per attribute used: foreground, background (bits 4-6), and
// blinking text for bit 7.
std::string attribute_styles(const std::vector<Screen>& screens) {
    // Rules are written only for attributes that occur. The low nibble picks one of 16 foreground
    // colours and bits 4 to 6 one of 8 backgrounds. Example: 0x9E gives #FFFF55 on #0000AA, and
    // bit 7 makes it blink.
    bool used[256] = {};
    for (const Screen& s : screens)
        for (const auto& row : s.attrs)
            for (int a : row) used[a] = true;
    std::string css;
    for (int a = 0; a < 256; ++a) {
        if (!used[a]) continue;
        char rule[96];
        std::snprintf(rule, sizeof rule, ".a%02X i{color:%s;background:%s}", a, cga_colours[a & 0x0F],
                      cga_colours[(a >> 4) & 0x07]);
        css += rule;
        if (a & 0x80) {
            // steps(1) turns the 50% keyframe into an on/off switch: the text is shown for half a
            // second, then hidden.
            std::snprintf(rule, sizeof rule, ".a%02X i{animation:k 1s steps(1) infinite}", a);
            css += rule;
        }
    }
    return css;
}

}  // namespace

// Exits 2 on wrong usage and 1 on any other failure, including when no dumps are found.
int kitpack_screens(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kitpack screens DUMP-DIR OUT.html\n");
        return 2;
    }
    const fs::path dir = argv[1];
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        std::fprintf(stderr, "kitpack screens: %s: no such directory\n", argv[1]);
        return 1;
    }
    std::vector<Screen> screens;
    std::string why;
    // Screens are read from number 1 until the first missing .txt file, so a gap ends the run.
    // With 0001, 0002 and 0004 present, two screens are shown.
    for (int n = 1;; ++n) {
        char base[32];
        std::snprintf(base, sizeof base, "screen-%04d", n);
        fs::path text = dir / (std::string(base) + ".txt");
        // When exists fails, ec is set and the result is false, so the loop ends just as it does
        // for a missing file.
        if (!fs::exists(text, ec)) break;
        Screen screen;
        if (!read_screen(text, dir / (std::string(base) + ".attr"), screen, why)) {
            std::fprintf(stderr, "kitpack screens: %s\n", why.c_str());
            return 1;
        }
        // The key file is optional; when it is missing or unreadable, the title says that no key
        // followed.
        std::string keys = keys_of(dir / (std::string(base) + ".key"));
        screen.title = "Screen " + std::to_string(n) + (keys.empty() ? ", no key followed" : ", then " + keys);
        screens.push_back(std::move(screen));
    }
    if (fs::exists(dir / "exit.txt", ec)) {
        Screen screen;
        if (!read_screen(dir / "exit.txt", dir / "exit.attr", screen, why)) {
            std::fprintf(stderr, "kitpack screens: %s\n", why.c_str());
            return 1;
        }
        screen.title = "At the end of the run";
        screens.push_back(std::move(screen));
    }
    if (screens.empty()) {
        std::fprintf(stderr, "kitpack screens: %s holds no screen dumps (screen-0001.txt, exit.txt)\n", argv[1]);
        return 1;
    }

    // The count in the heading includes the end-of-run screen.
    std::string heading = "Screens of " + one_line(dir.string()) + " (" + std::to_string(screens.size()) + ")";
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + html_escaped(heading) +
                       "</title>\n<style>" + page_style + attribute_styles(screens) + "</style></head>\n<body><h1>" +
                       html_escaped(heading) + "</h1>\n";
    for (const Screen& screen : screens) append_screen(page, screen);
    page += "</body></html>\n";

    std::string error;
    // write_output_file writes the whole page or leaves any earlier file as it was. Its error
    // already begins with the path.
    if (!write_output_file(argv[2], page, error)) {
        std::fprintf(stderr, "kitpack screens: cannot write %s\n", error.c_str());
        return 1;
    }
    return 0;
}
