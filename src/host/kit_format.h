// The fixed points of the kit format, shared by the installer (the
// description and the variant file it reads, the version tables of an
// installed package that may be stored scrambled) and by kitpack: the
// one-byte scrambling key and the signatures of the first two files.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t kit_scramble_key = 0x5A;
inline constexpr char description_signature[] = "KOVRA-KIT-DESCR-V1";    // 18 characters
inline constexpr char variants_signature[] = "KOVRA-KIT-VARIANTS-V1";    // 21 characters
static_assert(sizeof(description_signature) == 19);
static_assert(sizeof(variants_signature) == 22);

// XORs every byte with kit_scramble_key: scrambles and unscrambles alike.
inline void scramble_bytes(char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ kit_scramble_key);
}
