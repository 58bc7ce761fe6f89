// Small dBASE III files built byte by byte for the tests, and a drive C:
// mapped onto a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"
#include "host/cp866.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "support/installer_run.h"

namespace dbf_test {

struct Field {
    std::string name;
    char type;
    int length;
    int decimals = 0;
};

inline void put16(std::string& s, std::size_t at, unsigned v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}

inline void put32(std::string& s, std::size_t at, std::uint32_t v) {
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}

// A table as a careful writer makes it; records are given without their
// deletion flag (a space is put in front) unless flagged is set.
struct TableBytes {
    std::vector<Field> fields;
    std::vector<std::string> records;
    bool flagged = false;     // records carry their own deletion flag
    bool end_marker = true;

    std::size_t header_length() const { return 32 * fields.size() + 34; }
    std::size_t record_length() const {
        std::size_t n = 1;
        for (const Field& f : fields) n += f.length;
        return n;
    }
    std::string bytes() const {
        std::string s(32, '\0');
        s[0] = 3;
        s[1] = 99;
        s[2] = 3;
        s[3] = 5;
        put32(s, 4, static_cast<std::uint32_t>(records.size()));
        put16(s, 8, static_cast<unsigned>(header_length()));
        put16(s, 10, static_cast<unsigned>(record_length()));
        for (const Field& f : fields) {
            std::string d(32, '\0');
            d.replace(0, f.name.size(), f.name);
            d[11] = f.type;
            if (f.type == 'N') {
                d[16] = static_cast<char>(f.length);
                d[17] = static_cast<char>(f.decimals);
            } else {
                put16(d, 16, f.length);
            }
            s += d;
        }
        s += std::string("\x0D\x00", 2);
        for (const std::string& r : records) {
            std::string rec = flagged ? r : " " + r;
            rec.resize(record_length(), ' ');
            s += rec;
        }
        if (end_marker) s += '\x1A';
        return s;
    }
};

// A field text padded with spaces to its width.
inline std::string pad(const std::string& text, std::size_t width) {
    std::string s = text;
    s.resize(width, ' ');
    return s;
}

class DbfTest : public ::testing::Test {
protected:
    kit_test::TempDir dir;
    void SetUp() override {
        host_reset_for_tests();
        std::string error;
        ASSERT_TRUE(host_add_medium('C', dir.path.string(), error)) << error;
    }
    void TearDown() override { dbf_close(); }
    // Writes a host file T.DBF (or name) and returns its DOS path.
    std::string put(const std::string& content, const std::string& name = "T.DBF") {
        kit_test::write_file(dir / name, content);
        return "C:\\" + name;
    }
    std::string host_bytes(const std::string& name = "T.DBF") { return kit_test::read_file(dir / name); }
};

}  // namespace dbf_test
