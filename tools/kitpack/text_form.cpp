// The text form of kit files: conversions between the readable UTF-8 text
// and the CP866 text with CR LF line ends that is scrambled into the file.
#include "kitpack/text_form.h"

#include <cstdio>

#include "host/cp866.h"

// Text form (UTF-8, "\n") to the unscrambled CP866 file text (CR LF). A
// "\r\n" in the text is taken as "\n"; a lone carriage return would split a
// field in two, so it is refused, as are characters CP866 lacks.
bool text_form_to_cp866(const std::string& text, std::string& out, std::string& error) {
    out.clear();
    int line = 1;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (c == '\r') {
            error = "line " + std::to_string(line) + ": carriage return inside the line";
            return false;
        }
        if (c == '\n') {
            out += "\r\n";
            ++line;
            ++i;
            continue;
        }
        char32_t cp = cp866::decode_utf8(text.data(), text.size(), i);
        int byte = cp < 0x80 ? static_cast<int>(cp) : cp866::from_unicode(cp);
        if (byte < 0 || cp == 0xFFFD) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
            error = "line " + std::to_string(line) + ": character " + hex +
                    " has no CP866 form (or the text is not UTF-8)";
            return false;
        }
        out += static_cast<char>(byte);
    }
    return true;
}

// Unscrambled CP866 file text to the text form: CR and the byte after it
// become "\n"; ASCII stays as it is, the upper half becomes UTF-8.
std::string cp866_to_text_form(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\r') {
            out += '\n';
            ++i;  // the byte after the carriage return is skipped, as the installer does
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else {
            cp866::append_utf8(out, byte);
        }
    }
    return out;
}
