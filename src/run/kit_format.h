// The fixed points of the kit format, shared by the installer and kitpack:
// the one-byte scrambling key of the description, the variant file and the
// scrambled version tables, and the signatures of the first two.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t kit_scramble_key = 0x5A;
inline constexpr char description_signature[] = "KOVRA-KIT-DESCR-V1";    // 18 characters
inline constexpr char variants_signature[] = "KOVRA-KIT-VARIANTS-V1";    // 21 characters
static_assert(sizeof(description_signature) == 19);
static_assert(sizeof(variants_signature) == 22);
