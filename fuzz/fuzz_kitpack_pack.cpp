// Fuzz target: the text form of kitpack pack / unpack (a kit's description
// and scen.set). The first byte picks the direction, the rest is the input.
//
// Even: a text to pack. A refused text is refused in one line that names a
// line of it (or, for the size, says so). A taken text packs to a file that
// unpacks to the same text ("\r\n" read as "\n", "⌂" as byte 0x7F, its
// form in the file), and that text packs to the same bytes again.
//
// Odd: an unscrambled kit file, as an old kit may hold it. When unpack takes
// it, packing its text again gives what the installer made of the file: the
// same refusal, or a file its parser reads into the same record, with the
// same warnings.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/kit_format.h"
#include "kitpack/kit_file_check.h"
#include "kitpack/text_form.h"
#include "run/description.h"
#include "run/variants.h"

namespace {

// What the installer makes of an unscrambled file: the first bad line (0
// when sound) and the record its parser fills, as bytes.
struct Reading {
    int bad = 0;
    std::string record;
    bool operator==(const Reading&) const = default;
};

Reading installer_reading(const std::string& plain) {
    Reading r;
    if (is_variants_text(plain)) {
        static VariantList list;
        r.bad = parse_variants(plain.data(), plain.size(), list);
        r.record.assign(reinterpret_cast<const char*>(&list), sizeof list);
    } else {
        static InstallDescription description;
        r.bad = parse_description(plain.data(), plain.size(), description);
        r.record.assign(reinterpret_cast<const char*>(&description), sizeof description);
    }
    return r;
}

std::string unscrambled(std::string file) {
    scramble_bytes(file.data(), file.size());
    return file;
}

int line_count(const std::string& text) {
    int lines = 1;
    for (char c : text) lines += c == '\n' || c == '\r';
    return lines;
}

// "line N: why" on one line, with N a line of the text or the one after its
// last; the size of a text beyond the installer's limit is said without one.
void check_refusal(const std::string& text, const std::string& error) {
    if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
    if (error.find("larger than") != std::string::npos) return;
    if (error.compare(0, 5, "line ") != 0) __builtin_trap();
    char* end = nullptr;
    long line = std::strtol(error.c_str() + 5, &end, 10);
    if (line < 1 || line > line_count(text) + 1 || std::strncmp(end, ": ", 2) != 0 || !end[2]) __builtin_trap();
}

// The text unpack gives for a packed text: "\r\n" is "\n", and "⌂" comes
// back as the byte it stands for in the file.
std::string as_unpacked(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text.compare(i, 3, "\xe2\x8c\x82") == 0) {
            out += '\x7f';
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

void check_text(const std::string& text) {
    std::string file, error;
    std::vector<std::string> warnings;
    if (!pack_kit_text(text, file, error, warnings)) {
        check_refusal(text, error);
        return;
    }
    std::string back;
    if (!unpack_kit_file(file, back, error)) __builtin_trap();
    if (back != as_unpacked(text)) __builtin_trap();
    std::string again;
    std::vector<std::string> warnings_again;
    if (!pack_kit_text(back, again, error, warnings_again)) __builtin_trap();
    if (again != file || warnings_again != warnings) __builtin_trap();
    if (installer_reading(unscrambled(file)).bad != 0) __builtin_trap();
}

void check_file(const std::string& plain) {
    std::string scrambled = plain, text, error;
    scramble_bytes(scrambled.data(), scrambled.size());
    if (!unpack_kit_file(scrambled, text, error)) {
        if (is_kit_text(plain)) check_refusal(plain, error);
        return;
    }
    const Reading first = installer_reading(plain);
    const std::string refusal = check_kit_text(plain);
    if ((first.bad != 0) != !refusal.empty()) __builtin_trap();

    std::string file;
    std::vector<std::string> warnings;
    if (!pack_kit_text(text, file, error, warnings)) {
        if (error != refusal) __builtin_trap();
        return;
    }
    if (!refusal.empty()) __builtin_trap();
    const std::string packed = unscrambled(file);
    if (installer_reading(packed) != first || warnings != display_warnings(plain)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        check_text(input);
    else
        check_file(input);
    return 0;
}
