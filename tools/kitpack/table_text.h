// The text form of a dBASE III table, the one kitpack dbf prints and
// kitpack table reads:
//
//   fields N
//        1 NAME       C    20   0      number, name, type, length, decimals
//   records M
//        1  |field 1|field 2|          number, deletion flag, field texts
//
// Texts are UTF-8 in the form and CP866 in the table. Both directions go
// through the installer's own table module, so the installer reads whatever
// is made here, and what is listed here is what the installer sees.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct TableTextField {
    std::string name;  // CP866
    char type;
    int length, decimals;
};

struct TableTextRecord {
    bool deleted;
    std::vector<std::string> values;  // CP866
};

struct TableText {
    std::vector<TableTextField> fields;
    std::vector<TableTextRecord> records;
};

// Reads the text form; false with "line N: why" for the first line that
// does not fit it.
bool parse_table_text(const std::string& text, TableText& table, std::string& error);

// Makes the table as scratch/T.DBF (scratch an existing empty directory)
// through the table module: texts cut to their field's length and padded
// with blanks, the deletion flags set. The host layer is reset and drive X:
// left mapped onto scratch. false with a message when the module refuses.
bool make_table_file(const TableText& table, const std::filesystem::path& scratch, std::string& error);

// Lists scratch/T.DBF in the text form, reading it through the table module
// with drive X: mapped onto scratch (the module marks the end on close, so
// scratch holds a copy). false with a message when the table cannot be
// opened; a field that cannot be read is listed empty and said in problems,
// one line each.
bool list_table_file(const std::filesystem::path& scratch, std::string& listing, std::string& problems);
