// kitpack dbf FILE: lists a dBASE table's fields and records, read through
// the installer's own table module (CP866 texts shown as UTF-8).
//
//   fields N
//        1 NAME       C    20   0      number, name, type, length, decimals
//   records M
//        1  |field 1|field 2|          number, deletion flag, field texts
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"
#include "host/cp866.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "kitpack/commands.h"

namespace fs = std::filesystem;

namespace {

const char* error_text(int code) {
    static const char* const texts[] = {
        "success", "cannot be opened for reading and writing", "has a memo file (version 0x83)",
        "not enough memory", "read, write or seek error, or a damaged header", "already exists",
        "cannot be created", "field definition", "a table is already open",
        "no table open", "record beyond the last", "conversion code",
    };
    return code >= 0 && code <= 11 ? texts[code] : "unknown";
}

// Deletion flag of a record, read from the file itself (the table module
// never looks at it).
char deletion_flag(std::ifstream& in, long header_length, long record_length, long record) {
    in.clear();
    in.seekg(header_length + (record - 1) * record_length);
    char flag = '?';
    in.get(flag);
    return flag;
}

int list_table(const char* shown_name, const fs::path& copy) {
    if (dbf_open("X:\\T.DBF") != 0) {
        std::fprintf(stderr, "kitpack dbf: %s: cannot open the table (dbf_error %d: %s)\n", shown_name,
                     dbf_error, error_text(dbf_error));
        return 1;
    }
    std::ifstream raw(copy, std::ios::binary);
    unsigned char h[12] = {};
    raw.read(reinterpret_cast<char*>(h), sizeof h);
    const long header_length = h[8] | h[9] << 8;
    const long record_length = h[10] | h[11] << 8;

    const int fields = dbf_field_count();
    std::printf("fields %d\n", fields);
    int widest = 0;
    for (int f = 1; f <= fields; ++f) {
        std::printf("%6d %-10s %c %5d %3d\n", f, cp866::to_utf8(dbf_field_name(f)).c_str(),
                    dbf_field_type(f), dbf_field_length(f), dbf_field_decimals(f));
        if (dbf_field_length(f) > widest) widest = dbf_field_length(f);
    }
    const std::int32_t records = dbf_record_count();
    std::printf("records %ld\n", static_cast<long>(records));
    std::vector<char> text(widest + 1);
    int status = 0;
    for (std::int32_t r = 1; r <= records; ++r) {
        std::string line;
        for (int f = 1; f <= fields; ++f) {
            if (dbf_read_field(r, f, 'S', text.data()) != 0) {
                std::fprintf(stderr, "kitpack dbf: record %ld field %d: dbf_error %d\n",
                             static_cast<long>(r), f, dbf_error);
                status = 1;
                text[0] = 0;
            }
            line += cp866::to_utf8(text.data());
            line += '|';
        }
        std::printf("%6ld %c|%s\n", static_cast<long>(r),
                    deletion_flag(raw, header_length, record_length, r), line.c_str());
    }
    dbf_close();
    return status;
}

}  // namespace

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
        if (!host_add_medium('X', scratch.string(), error))
            std::fprintf(stderr, "kitpack dbf: %s\n", error.c_str());
        else
            status = list_table(argv[1], scratch / "T.DBF");
    }
    fs::remove_all(scratch, ec);
    return status;
}
