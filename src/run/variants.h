// Installation variants (scen.set): its parser, shared with kitpack, and
// the list from which the operator picks the description to install.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct VariantList {
    int count;
    char labels[4][80];
    char files[4][80];
};
// Parses an unscrambled scen.set; 0 when sound, otherwise the number of the
// first bad line. Shared with kitpack.
[[nodiscard]] int parse_variants(const char* text, std::size_t size, VariantList& out);
// The same parse, also naming what is wrong with the first bad line.
[[nodiscard]] int parse_variants(const char* text, std::size_t size, VariantList& out,
                                 const char** problem);
// 0 with name and size unchanged (no scen.set) or replaced by the chosen
// variant's (a name longer than the buffer is cut); -1 when the operator
// left the list. A damaged scen.set or a chosen file that is missing ends
// the run.
[[nodiscard]] int choose_variant(std::span<char> name, std::uint32_t* size);
// The largest scen.set the installer reads (its size fits in 16 bits).
inline constexpr std::uint32_t max_variants_size = 65535;
