// Reading a scrambled kit file (the description, scen.set) whole into
// memory, for the parsers of description.cpp and variants.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads the file name of size bytes (-1: its size could not be had) whole
// and unscrambles it. The text lies in a block of dos_malloc with spare
// bytes beyond it; the caller frees it. Ends the run on failure: message 1
// when the file cannot be opened or read whole, 263 when it is larger than
// max_size, 257 when memory is short.
[[nodiscard]] char* read_kit_file(const char* name, long size, std::uint32_t max_size,
                                  std::size_t spare);
