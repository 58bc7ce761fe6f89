// The text form of kit files: conversions between the readable UTF-8 text
// and the CP866 text with CR LF line ends that is scrambled into the file.
#include "kitpack/text_form.h"

#include <cstdio>

#include "host/cp866.h"
#include "host/kit_format.h"
#include "kitpack/line_message.h"
#include "kitpack/kit_file_check.h"

namespace {

// Text form (UTF-8, "\n") to the unscrambled CP866 file text (CR LF). A
// "\r\n" in the text is taken as "\n"; a lone carriage return would split a
// field in two and the installer ends a field at a NUL byte, so both are
// refused, as are characters CP866 lacks.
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
            error = at_line(line, "carriage return inside the line");
            return false;
        }
        if (c == '\0') {
            error = at_line(line, "a NUL byte, which ends the field there for the installer");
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
            char why[80];
            std::snprintf(why, sizeof why, "character U+%04X has no CP866 form (or the text is not UTF-8)",
                          static_cast<unsigned>(cp));
            error = at_line(line, why);
            return false;
        }
        out += static_cast<char>(byte);
    }
    return true;
}

// Unscrambled CP866 file text to the text form: CR and the byte after it
// become "\n", as the installer reads lines; ASCII stays as it is, the
// upper half becomes UTF-8. A line feed inside a line would come back from
// the text as a line end, and a NUL byte is refused by pack: the text form
// holds neither, so such a file is refused with the line.
bool cp866_to_text_form(const std::string& file, std::string& out, std::string& error) {
    out.clear();
    int line = 1;
    for (std::size_t i = 0; i < file.size(); ++i) {
        auto byte = static_cast<unsigned char>(file[i]);
        if (byte == '\r') {
            out += '\n';
            ++line;
            ++i;  // the byte after the carriage return is skipped, as the installer does
        } else if (byte == '\n') {
            error = at_line(line, "a line feed inside the line, which the text form cannot hold");
            return false;
        } else if (byte == 0) {
            error = at_line(line, "a NUL byte, which the text form cannot hold");
            return false;
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else {
            cp866::append_utf8(out, byte);
        }
    }
    return true;
}

}  // namespace

bool pack_kit_text(const std::string& text, std::string& file, std::string& error,
                   std::vector<std::string>& warnings) {
    if (!text_form_to_cp866(text, file, error) || !(error = check_kit_text(file)).empty()) return false;
    warnings = display_warnings(file);
    scramble_bytes(file.data(), file.size());
    return true;
}

bool unpack_kit_file(const std::string& file, std::string& text, std::string& error) {
    std::string plain = file;
    scramble_bytes(plain.data(), plain.size());
    if (!is_kit_text(plain)) {
        error = "no scrambled description or scen.set (its first line is no signature)";
        return false;
    }
    return cp866_to_text_form(plain, text, error);
}
