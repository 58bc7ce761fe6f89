// kitpack's outputs are written whole or not at all: a temporary file
// beside the output, renamed over it once complete.
#pragma once

#include <string>

// Writes bytes to path through a temporary file in the same directory;
// false with a message (and path as it was) when that cannot be done.
bool write_output_file(const std::string& path, const std::string& bytes, std::string& error);
