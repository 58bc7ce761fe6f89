// Fuzz target: the table module and the one-shot lookup on an arbitrary
// file. The input becomes C:\T.DBF on a drive mapped onto a temporary
// directory. A read-only pass (open, every read code on the first records,
// the searches, close) must leave every byte the file had unchanged: the
// only change allowed is an end marker added at the end. A second pass
// writes and appends, and the lookups read and write.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dbf/dbf_lookup.h"
#include "dbf/dbf_table.h"
#include "host/host.h"
#include "host/host_internal.h"

namespace {

std::string table_dir;

std::vector<char> read_host_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void read_pass() {
    if (dbf_open("C:\\T.DBF") != 0) return;
    const int fields = dbf_field_count();
    const std::int32_t records = dbf_record_count();
    std::vector<char> text(70000);
    for (std::int32_t r = 0; r <= 3 && r <= records + 1; ++r) {
        for (int f = 0; f <= fields + 1; ++f) {
            dbf_read_field(r, f, 'S', text.data());
            char c;
            std::int16_t d;
            std::uint16_t x;
            dbf_read_field(r, f, 'C', &c);
            dbf_read_field(r, f, 'D', &d);
            dbf_read_field(r, f, 'X', &x);
            dbf_read_field(r, f, 'Q', &x);
            dbf_field_offset(f);
            dbf_field_length(f);
            dbf_check_field(f, "NAME", 'C', 10, 0);
        }
    }
    for (int f = 1; f <= fields && f <= 3; ++f) {
        dbf_find_string(f, 'S', "A");
        dbf_find_next();
        dbf_find_char(f, 'C', ' ');
        dbf_find_next();
        dbf_find_number(f, 'D', 1);
        dbf_find_next();
        dbf_find_number(f, 'X', 0x1A);
        dbf_find_reset();
        dbf_find_next();
    }
    dbf_close();
}

void write_pass() {
    if (dbf_open("C:\\T.DBF") != 0) return;
    const std::int32_t records = dbf_record_count();
    dbf_write_field(1, 1, 'S', "FUZZ");
    dbf_write_value(1, 1, 'D', -1);
    if (records < 1000) {
        dbf_write_value(records + 2, 1, 'X', 0xBEEF);
        dbf_append();
    }
    dbf_write_header();
    dbf_close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/fuzz-dbf-XXXXXX";
    table_dir = mkdtemp(tmpl);
    host_reset_for_tests();
    std::string error;
    if (!host_add_medium('C', table_dir, error)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = table_dir + "/T.DBF";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    read_pass();
    const std::vector<char> after = read_host_file(path);
    // Nothing the file held may change; at most one marker byte is added.
    if (after.size() < size || after.size() > size + 1) __builtin_trap();
    if (!std::equal(data, data + size, reinterpret_cast<const std::uint8_t*>(after.data())))
        __builtin_trap();
    if (after.size() == size + 1 && after.back() != 0x1A) __builtin_trap();

    write_pass();

    char value[70000];
    static_cast<void>(dbf_lookup_read("C:\\T.DBF", value, "1  ", 1, 2));
    static_cast<void>(dbf_lookup_read("C:\\T.DBF", value, "", 2, 1));
    // The caller supplies the value field's full width.
    static std::string wide_value(70000, '9');
    static_cast<void>(dbf_lookup_write("C:\\T.DBF", wide_value.c_str(), "FUZZ", 1, 2));
    static_cast<void>(dbf_lookup(0, "C:\\T.DBF", value, "A", 1, 3));
    return 0;
}
