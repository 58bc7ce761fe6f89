// kitpack verify: the tables of a kit that the installer itself reads or
// writes, looked at as the installer will: where the network mark falls in
// the key table, the version record read with the description's version
// key, and the rows of paths.dbf that year and month directories need.
// Tables are read through the installer's own modules from a scratch
// directory of drive C:, which must be mapped.
#pragma once

#include <filesystem>
#include <string>

// Where the installer's network mark ("CRC" or "CSC" at bytes 169-171 of
// the key table) falls in a table's bytes.
enum class MarkPlace {
    kept_field,     // in a field of a record that holds only blanks: fine
    header,         // in the header: the table's structure changes
    data,           // in a field holding data: the data changes
    deletion_flag,  // on a record's deletion flag
    after_records,  // after the last record
    too_short,      // the table is shorter than 172 bytes: the installer leaves it unmarked
};

struct MarkFinding {
    MarkPlace place;
    std::string text;  // one line for the report, UTF-8
};

class TableDesk {
public:
    // scratch: the host directory of drive C:.
    explicit TableDesk(std::filesystem::path scratch) : scratch_(std::move(scratch)) {}

    MarkFinding network_mark(const std::string& bytes);
    // The version number in field 4 of the record with key (as the
    // installer pads it) of a table named name; -1 when unreadable.
    int version(const std::string& name, const std::string& bytes, const char* key);
    // The number in field 2 of the record with key in field 1 (paths.dbf);
    // false when the table or the record cannot be read.
    bool number(const std::string& bytes, const char* key, int& value);

private:
    std::filesystem::path scratch_;
    // The table as NAME in C:\TABLES, which becomes the current directory.
    bool put(const std::string& name, const std::string& bytes);
    void clear();
};
