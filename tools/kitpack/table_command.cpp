// kitpack table TEXT FILE: makes a dBASE III table from its text form (see
// table_text.h), the form that kitpack dbf prints. A line that does not fit
// the form is refused with its number (exit 1) and nothing is written. The
// table is made in a scratch directory and put in place under FILE whole.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/fs/fs_internal.h"
#include "kitpack/commands.h"
#include "kitpack/replace_file.h"
#include "kitpack/table_text.h"

namespace fs = std::filesystem;

int kitpack_table(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kitpack table TEXT FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kitpack table: %s: cannot be read\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    TableText table;
    std::string error;
    if (!parse_table_text(text.str(), table, error)) {
        std::fprintf(stderr, "kitpack table: %s\n", error.c_str());
        return 1;
    }

    char scratch_template[] = "/tmp/kitpack-table-XXXXXX";
    if (!mkdtemp(scratch_template)) {
        std::fprintf(stderr, "kitpack table: cannot make a scratch directory\n");
        return 1;
    }
    const fs::path scratch = scratch_template;
    int status = 1;
    if (!make_table_file(table, scratch, error)) {
        std::fprintf(stderr, "kitpack table: %s\n", error.c_str());
    } else {
        std::ifstream made(scratch / "T.DBF", std::ios::binary);
        std::stringstream bytes;
        bytes << made.rdbuf();
        const std::string table_bytes = bytes.str();
        bool written = replace_file_atomically("kitpack table", argv[2], [&](int fd) {
            if (fs_write_all(fd, table_bytes.data(), table_bytes.size()) == table_bytes.size()) return true;
            std::fprintf(stderr, "kitpack table: %s: cannot be written\n", argv[2]);
            return false;
        });
        if (written) status = 0;
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return status;
}
