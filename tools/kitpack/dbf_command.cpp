// kitpack dbf FILE: lists a dBASE table in its text form (see table_text.h),
// read through the installer's own table module (CP866 texts shown as UTF-8).
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/host.h"
#include "host/host_internal.h"
#include "kitpack/commands.h"
#include "kitpack/table_text.h"

namespace fs = std::filesystem;

int kitpack_dbf(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kitpack dbf FILE\n");
        return 2;
    }
    std::error_code ec;
    if (!fs::is_regular_file(argv[1], ec)) {
        std::fprintf(stderr, "kitpack dbf: %s: no such file\n", argv[1]);
        return 1;
    }
    // The table module opens for writing and marks the end on close, so it
    // works on a copy in a scratch directory mapped as drive X: the listed
    // file is never changed, and a write-protected one can be listed too.
    char scratch_template[] = "/tmp/kitpack-dbf-XXXXXX";
    if (!mkdtemp(scratch_template)) {
        std::fprintf(stderr, "kitpack dbf: cannot make a scratch directory\n");
        return 1;
    }
    const fs::path scratch = scratch_template;
    int status = 1;
    std::string error;
    fs::copy_file(argv[1], scratch / "T.DBF", ec);
    if (ec) {
        std::fprintf(stderr, "kitpack dbf: %s: cannot be read\n", argv[1]);
    } else {
        host_reset_for_tests();
        std::string listing, problems;
        if (!host_add_medium('X', scratch.string(), error)) {
            std::fprintf(stderr, "kitpack dbf: %s\n", error.c_str());
        } else if (!list_table_file(scratch, listing, problems)) {
            std::fprintf(stderr, "kitpack dbf: %s: %s\n", argv[1], problems.c_str());
        } else {
            status = problems.empty() ? 0 : 1;
            for (std::size_t start = 0, end; (end = problems.find('\n', start)) != std::string::npos; start = end + 1)
                std::fprintf(stderr, "kitpack dbf: %s\n", problems.substr(start, end - start).c_str());
            if (std::fputs(listing.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
                std::fprintf(stderr, "kitpack dbf: the listing cannot be written\n");
                status = 1;
            }
        }
    }
    fs::remove_all(scratch, ec);
    return status;
}
