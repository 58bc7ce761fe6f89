// Installation variants (scen.set).
#pragma once

#include <cstddef>
#include <cstdint>

struct VariantList {
    int count;
    char labels[4][80];
    char files[4][80];
};
// Parses an unscrambled scen.set; 0 when sound, otherwise the number of the
// first bad line. Shared with kitpack.
int parse_variants(const char* text, std::size_t size, VariantList& out);
// 0 with name and size unchanged (no scen.set) or replaced by the chosen
// variant's; -1 when the operator left the list.
int choose_variant(char* name, std::uint32_t* size);
// The same parse, also naming what is wrong with the first bad line.
int parse_variants(const char* text, std::size_t size, VariantList& out, const char** problem);
// The largest scen.set the installer reads (its size fits in 16 bits).
inline constexpr std::uint32_t max_variants_size = 65535;
