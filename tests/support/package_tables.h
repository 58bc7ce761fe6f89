// The package's own tables for test installations, written by the
// project's table module (src/dbf) through a scratch DOS drive of the test
// process: version tables stand55*.dbf, plain or scrambled, and paths.dbf.
// The test process's drives are replaced while a table is written.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf/dbf_table.h"
#include "host/cp866.h"
#include "host/host_internal.h"
#include "support/kit_files.h"

namespace kit_test {

struct TableField {
    std::string name;
    char type;
    int length;
};
// Field values as UTF-8 text, in field order.
using TableRecords = std::vector<std::vector<std::string>>;

// Writes host_file (an upper-case 8.3 name) as a dBASE III table.
inline void write_table(const fs::path& host_file, const std::vector<TableField>& fields,
                        const TableRecords& records) {
    fs::create_directories(host_file.parent_path());
    fs::remove(host_file);
    host_fs_reset();
    std::string error;
    ASSERT_TRUE(host_add_medium('T', host_file.parent_path().string(), error)) << error;
    const std::string dos_path = "T:\\" + host_file.filename().string();
    ASSERT_EQ(dbf_define_begin(static_cast<int>(fields.size())), 0);
    for (std::size_t i = 0; i < fields.size(); ++i)
        ASSERT_EQ(dbf_define_field(static_cast<int>(i + 1), fields[i].name.c_str(), fields[i].type,
                                   fields[i].length, 0),
                  0);
    ASSERT_EQ(dbf_create(dos_path.c_str()), 0) << dbf_error;
    ASSERT_EQ(dbf_open(dos_path.c_str()), 0) << dbf_error;
    for (const auto& record : records) {
        std::int32_t number = dbf_append();
        ASSERT_GT(number, 0) << dbf_error;
        for (std::size_t i = 0; i < record.size(); ++i)
            ASSERT_EQ(dbf_write_field(number, static_cast<int>(i + 1), 'S',
                                      cp866::from_utf8(record[i]).c_str()),
                      0)
                << dbf_error;
    }
    dbf_close();
    host_fs_reset();
}

// A version table: records of a 3-character key and a version text "9.5"
// in field 4; stored scrambled when asked, as the package may keep it.
struct VersionRecord {
    std::string key;
    std::string version;
};
inline void write_version_table(const fs::path& host_file, const std::vector<VersionRecord>& records,
                                bool stored_scrambled = false) {
    TableRecords rows;
    for (const auto& r : records) rows.push_back({r.key, "program", "19990301", r.version});
    write_table(host_file, {{"KOD", 'C', 3}, {"NAME", 'C', 10}, {"DATA", 'D', 8}, {"VERS", 'C', 4}},
                rows);
    if (stored_scrambled) write_file(host_file, scrambled(read_file(host_file)));
}

// paths.dbf: the current year and month, the server data path and the
// personnel path (empty: blank values).
struct PathsSettings {
    std::string year = "1999";
    std::string server;
    std::string personnel;
};
inline void write_paths_table(const fs::path& host_file, const PathsSettings& s) {
    write_table(host_file, {{"NAME", 'C', 20}, {"VALUE", 'C', 60}},
                {{"ТЕКУЩИЙ ГОД", s.year},
                 {"ТЕКУЩИЙ МЕСЯЦ РАБОТЫ", "3"},
                 {"ДИСК СЕРВЕРА", s.server},
                 {"ПУТЬ К КОВРА-КАДРАМ", s.personnel}});
}

// Field 2 of the record whose key begins with key_prefix (UTF-8), without
// its trailing blanks; read straight from the file's bytes.
inline std::string paths_value(const fs::path& host_file, const std::string& key_prefix) {
    std::string bytes = read_file(host_file);
    const std::string key = cp866::from_utf8(key_prefix);
    const std::size_t header = std::uint8_t(bytes[8]) | std::uint8_t(bytes[9]) << 8;
    const std::size_t length = std::uint8_t(bytes[10]) | std::uint8_t(bytes[11]) << 8;
    for (std::size_t at = header; at + length <= bytes.size(); at += length) {
        if (bytes.compare(at + 1, key.size(), key) != 0) continue;
        std::string value = bytes.substr(at + 21, length - 21);
        value.erase(value.find_last_not_of(' ') + 1);
        return cp866::to_utf8(value);
    }
    return "(no record)";
}

}  // namespace kit_test
