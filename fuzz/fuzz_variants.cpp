// Fuzz target: the scen.set parser on arbitrary unscrambled bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "run/variants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char> text(data, data + size);
    VariantList out;
    const char* problem = nullptr;
    int bad = parse_variants(text.data(), text.size(), out, &problem);
    if (bad && (!problem || bad < 1)) __builtin_trap();
    if (out.count < 0 || out.count > 4) __builtin_trap();
    for (int i = 0; i < out.count; ++i)
        if (!std::memchr(out.files[i], 0, 40) || !std::memchr(out.labels[i], 0, 80)) __builtin_trap();
    return 0;
}
