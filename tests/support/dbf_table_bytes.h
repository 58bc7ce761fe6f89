// dBASE III tables built byte by byte for tests and benchmarks, the way a
// careful writer makes them (and dbf_create writes them): a 32-byte header,
// 32-byte field descriptors, the terminator 0x0D and a 0x00, the records
// each with its deletion flag, and the end marker 0x1A.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit_test {

struct DbfField {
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

// A field text padded with spaces to its width.
inline std::string pad(const std::string& text, std::size_t width) {
    std::string s = text;
    s.resize(width, ' ');
    return s;
}

// Records are given without their deletion flag (a space is put in front)
// unless flagged is set.
struct TableBytes {
    std::vector<DbfField> fields;
    std::vector<std::string> records;
    bool flagged = false;     // records carry their own deletion flag
    bool end_marker = true;

    std::size_t header_length() const { return 32 * fields.size() + 34; }
    std::size_t record_length() const {
        std::size_t n = 1;
        for (const DbfField& f : fields) n += f.length;
        return n;
    }
    // Adds a record from its field values, each padded to its field's width.
    TableBytes& add(const std::vector<std::string>& values) {
        std::string record;
        for (std::size_t i = 0; i < fields.size(); ++i)
            record += pad(i < values.size() ? values[i] : "", static_cast<std::size_t>(fields[i].length));
        records.push_back(record);
        return *this;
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
        for (const DbfField& f : fields) {
            std::string d(32, '\0');
            const std::string name = f.name.substr(0, 10);  // the 11th byte ends it
            d.replace(0, name.size(), name);
            d[11] = f.type;
            if (f.type == 'N') {
                d[16] = static_cast<char>(f.length);
                d[17] = static_cast<char>(f.decimals);
            } else {
                put16(d, 16, static_cast<unsigned>(f.length));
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

// A table from its fields and its records' field values.
inline std::string dbf_bytes(const std::vector<DbfField>& fields,
                             const std::vector<std::vector<std::string>>& records) {
    TableBytes t;
    t.fields = fields;
    for (const auto& r : records) t.add(r);
    return t.bytes();
}

}  // namespace kit_test
