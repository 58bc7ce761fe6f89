// kitpack's input files, read whole.
#include "kitpack/input_file.h"

#include <cstdio>

bool read_whole(const char* path, std::string& out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    out.clear();
    char block[65536];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) out.append(block, n);
    // A directory opens but fails its first read (EISDIR): that is no empty file.
    const bool read = !std::ferror(f);
    std::fclose(f);
    return read;
}
