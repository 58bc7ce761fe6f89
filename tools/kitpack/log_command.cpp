// kitpack log FILE: the installation log in UTF-8, every error record
// spelled out (log_listing.h).
#include <cstdio>
#include <string>

#include "kitpack/commands.h"
#include "kitpack/input_file.h"
#include "kitpack/log_listing.h"

int kitpack_log(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kitpack log FILE\n");
        return 2;
    }
    std::string raw;
    if (!read_whole(argv[1], raw)) {
        std::fprintf(stderr, "kitpack log: %s: cannot be read\n", argv[1]);
        return 1;
    }
    const std::string out = log_listing(raw);
    if (std::fputs(out.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "kitpack log: the listing cannot be written\n");
        return 1;
    }
    return 0;
}
