// Fuzz target: the description parser on arbitrary unscrambled bytes. The
// input is copied into a buffer of exactly its size so that any read past
// the end is caught.
#include <cstdint>
#include <cstring>
#include <vector>

#include "run/description.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char> text(data, data + size);
    InstallDescription out;
    const char* problem = nullptr;
    int bad = parse_description(text.data(), text.size(), out, &problem);
    if (bad && (!problem || bad < 1)) __builtin_trap();  // a bad line always has a number and a reason
    // Every stored text is terminated within its field.
    if (!std::memchr(out.title, 0, sizeof out.title) || !std::memchr(out.key_table, 0, sizeof out.key_table) ||
        !std::memchr(out.version_key, 0, sizeof out.version_key))
        __builtin_trap();
    return 0;
}
