// Fuzz target: the scen.set parser on arbitrary unscrambled bytes, against
// a reference written here from the format: lines end with a carriage
// return and one more byte that is skipped; the signature line; the number
// of variants (1 to 32767, as "%d" reads it); then a label (at most 79
// characters) and a file name (at most 39) for each of the first four
// variants. The parser takes the text exactly when the reference does, and
// then gives the reference's labels and names; a refusal names the line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/kit_format.h"
#include "run/variants.h"

namespace {

std::vector<std::string> reference_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t cr = text.find('\r', pos);
        if (cr == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, cr - pos));
        pos = cr + 2;
    }
    return lines;
}

// What a C string holds of a line.
std::string as_c_string(const std::string& line) { return line.substr(0, std::strlen(line.c_str())); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char> text(data, data + size);
    VariantList out;
    const char* problem = nullptr;
    int bad = parse_variants(text.data(), text.size(), out, &problem);
    if (bad && (!problem || bad < 1)) __builtin_trap();
    if (out.count < 0 || out.count > 4) __builtin_trap();
    for (int i = 0; i < out.count; ++i)
        if (!std::memchr(out.files[i], 0, 40) || !std::memchr(out.labels[i], 0, 80)) __builtin_trap();

    std::vector<std::string> lines = reference_lines(std::string(data, data + size));
    bool sound = !lines.empty() && lines[0] == variants_signature && lines.size() >= 2 && lines[1].size() <= 79;
    long count = 0;
    if (sound) {
        std::string number = as_c_string(lines[1]);
        char* end = nullptr;
        count = std::strtol(number.c_str(), &end, 10);
        sound = end != number.c_str() && count >= 1 && count <= 32767;
    }
    for (long i = 0; sound && i < count && i < 4; ++i) {
        std::size_t label = 2 + 2 * static_cast<std::size_t>(i);
        sound = lines.size() > label + 1 && lines[label].size() <= 79 && lines[label + 1].size() <= 39;
    }
    if (sound != (bad == 0)) __builtin_trap();
    if (!sound) {
        if (static_cast<std::size_t>(bad) > lines.size() + 1) __builtin_trap();
        return 0;
    }
    if (out.count != (count < 4 ? count : 4)) __builtin_trap();
    for (int i = 0; i < out.count; ++i)
        if (out.labels[i] != as_c_string(lines[2 + 2 * i]) || out.files[i] != as_c_string(lines[3 + 2 * i]))
            __builtin_trap();
    return 0;
}
