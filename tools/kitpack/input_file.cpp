// kitpack's input files, read whole.
#include "kitpack/input_file.h"

#include <fstream>
#include <sstream>

bool read_whole(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return static_cast<bool>(in) || in.eof();
}
