// Fuzz target: the table module and the one-shot lookup on an arbitrary
// file. The input becomes C:\T.DBF on a drive mapped onto a temporary
// directory. A read-only pass (open, every read code on the first records,
// the searches, close) must leave every byte the file had unchanged: the
// only change allowed is an end marker added at the end. The one-shot
// lookup must then find what a plain field-by-field scan finds. A second
// pass writes and appends, and the lookups read and write.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dbf/dbf_lookup.h"
#include "dbf/dbf_table.h"
#include "host/cp866.h"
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

// The lookup as the plain field-by-field scan does it, on the file's bytes:
// the same checks of the header and the descriptors, each record's key
// field read and compared as text, the first match's value. -1 or 0.
int reference_lookup(const std::vector<char>& file, const std::string& key, int key_field, int value_field,
                     std::string& value) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(file[at]); };
    auto u16 = [&](std::size_t at) { return static_cast<long long>(byte(at) | byte(at + 1) << 8); };
    const long long size = static_cast<long long>(file.size());
    if (size < 32) return -1;
    const long long records = u16(4) | u16(6) << 16;
    const long long header_length = u16(8), record_length = u16(10);
    if (header_length > size || record_length == 0) return -1;
    auto locate = [&](int k, long long& offset, long long& length) {
        if (k < 1) return false;
        offset = 1;
        for (int i = 1; i <= k; ++i) {
            const long long at = 32LL * i;
            if (at + 33 > header_length || at + 32 > size) return false;
            length = file[at + 11] == 'N' ? byte(at + 16) : u16(at + 16);
            if (i == k) return offset + length <= record_length;
            offset += length;
        }
        return false;
    };
    long long key_offset, key_length, value_offset, value_length;
    if (!locate(value_field, value_offset, value_length) || !locate(key_field, key_offset, key_length)) return -1;
    if (key_length > 255) return -1;
    for (long long r = 0; r < records; ++r) {
        const long long at = header_length + key_offset + r * record_length;
        if (at + key_length > size) return -1;
        const std::string field(file.data() + at, static_cast<std::size_t>(key_length));
        if (std::strcmp(field.c_str(), key.c_str()) != 0) continue;
        const long long value_at = header_length + value_offset + r * record_length;
        if (value_at + value_length > size) return -1;
        value.assign(file.data() + value_at, static_cast<std::size_t>(value_length));
        return 0;
    }
    return -1;
}

// dbf_lookup_read must give what the reference gives, value included (up
// to its first zero byte, as a caller reads it).
void check_lookup(const std::vector<char>& file, const std::string& key, int key_field, int value_field) {
    static char value[70000];
    std::string expected;
    const int want = reference_lookup(file, key, key_field, value_field, expected);
    const int got = dbf_lookup_read("C:\\T.DBF", value, key.c_str(), key_field, value_field);
    if (got != want) __builtin_trap();
    if (got == 0 && std::strcmp(value, expected.c_str()) != 0) __builtin_trap();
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

    // The lookup against the plain scan: fixed keys short and long, and keys
    // cut from the file itself so that some are found.
    check_lookup(after, "1  ", 1, 2);
    check_lookup(after, "", 2, 1);
    check_lookup(after, "ТЕКУЩИЙ ГОД         "_cp, 1, 2);
    for (std::size_t at : {size / 2, size * 3 / 4, size > 40 ? size - 40 : 0}) {
        for (std::size_t n : {1, 3, 9, 12}) {
            if (at >= after.size()) break;
            const std::string key(after.data() + at, std::min(n, after.size() - at));
            check_lookup(after, key.c_str(), 1, 2);
            check_lookup(after, key.c_str(), 2, 3);
        }
    }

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
