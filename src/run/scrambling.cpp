// The kit's one-byte scrambling of the description, scen.set and the
// scrambled version tables. XOR is its own inverse.
#include "run/description.h"
#include "run/kit_format.h"

void scramble_bytes(char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ kit_scramble_key);
}
