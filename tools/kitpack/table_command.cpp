// kitpack table TEXT FILE: makes a dBASE III table from its text form, the
// form that kitpack dbf prints, through the installer's own table module
// (so the installer reads whatever this writes):
//
//   fields N
//        1 NAME       C    20   0      number, name, type, length, decimals
//   records M
//        1  |field 1|field 2|          number, deletion flag, field texts
//
// Texts are UTF-8 and stored in CP866; a field's text is cut to its length
// and padded with blanks. A line that does not fit the form is refused with
// its number (exit 1) and nothing is written. The table is made in a
// scratch directory and put in place under FILE whole.
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"
#include "host/cp866.h"
#include "host/host.h"
#include "host/fs/fs_internal.h"
#include "host/host_internal.h"
#include "kitpack/commands.h"
#include "kitpack/replace_file.h"

namespace fs = std::filesystem;

namespace {

struct Field {
    std::string name;  // CP866
    char type;
    int length, decimals;
};

struct Record {
    bool deleted;
    std::vector<std::string> values;  // CP866
};

struct Table {
    std::vector<Field> fields;
    std::vector<Record> records;
};

struct Reader {
    std::istringstream in;
    int line_number = 0;
    std::string line;
    bool next() {
        if (!std::getline(in, line)) return false;
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }
};

bool fail(const Reader& r, const char* why) {
    std::fprintf(stderr, "kitpack table: line %d: %s\n", r.line_number, why);
    return false;
}

// "WORD N": the count after the word.
bool read_count(Reader& r, const char* word, long& count) {
    if (!r.next()) return fail(r, "the text ends too early");
    std::istringstream line(r.line);
    std::string w;
    if (!(line >> w >> count) || w != word || count < 0) {
        std::string why = std::string("expected \"") + word + " N\"";
        return fail(r, why.c_str());
    }
    return true;
}

bool parse(const std::string& text, Table& table) {
    Reader r;
    r.in.str(text);
    long fields = 0, records = 0;
    if (!read_count(r, "fields", fields)) return false;
    if (fields < 1 || fields > 255) return fail(r, "a table has 1 to 255 fields");
    for (long f = 1; f <= fields; ++f) {
        if (!r.next()) return fail(r, "the text ends too early");
        std::istringstream line(r.line);
        long number = 0;
        Field field{};
        std::string type;
        if (!(line >> number >> field.name >> type >> field.length >> field.decimals) || number != f ||
            type.size() != 1)
            return fail(r, "expected \"NUMBER NAME TYPE LENGTH DECIMALS\" in field order");
        field.type = type[0];
        field.name = cp866::from_utf8(field.name);
        if (field.name.size() > 10) return fail(r, "a field name has at most 10 characters");
        if (!std::strchr("CNDLM", field.type)) return fail(r, "the type is one of C N D L M");
        if (field.length < 1 || field.length > (field.type == 'N' ? 255 : 65535))
            return fail(r, "the length does not fit the type");
        table.fields.push_back(field);
    }
    if (!read_count(r, "records", records)) return false;
    for (long n = 1; n <= records; ++n) {
        if (!r.next()) return fail(r, "the text ends too early");
        // "NUMBER FLAG|text|text|": the flag is a blank or "*".
        std::size_t bar = r.line.find('|');
        std::istringstream head(r.line.substr(0, bar == std::string::npos ? 0 : bar));
        long number = 0;
        if (bar == std::string::npos || !(head >> number) || number != n || bar < 2)
            return fail(r, "expected \"NUMBER FLAG|text|...|\" in record order");
        char flag = r.line[bar - 1];
        if (flag != ' ' && flag != '*') return fail(r, "the deletion flag is a blank or \"*\"");
        Record record{flag == '*', {}};
        std::size_t start = bar + 1;
        for (std::size_t end; (end = r.line.find('|', start)) != std::string::npos; start = end + 1)
            record.values.push_back(cp866::from_utf8(r.line.substr(start, end - start)));
        if (start != r.line.size() || record.values.size() != table.fields.size())
            return fail(r, "the record does not have one text for each field, each ended by \"|\"");
        table.records.push_back(std::move(record));
    }
    if (r.next()) return fail(r, "text after the last record");
    return true;
}

// Makes the table as X:\T.DBF in scratch through the table module.
bool make_table(const Table& table, const fs::path& scratch) {
    std::string error;
    host_reset_for_tests();
    if (!host_add_medium('X', scratch.string(), error)) {
        std::fprintf(stderr, "kitpack table: %s\n", error.c_str());
        return false;
    }
    bool ok = dbf_define_begin(static_cast<int>(table.fields.size())) == 0;
    for (std::size_t f = 0; ok && f < table.fields.size(); ++f) {
        const Field& field = table.fields[f];
        ok = dbf_define_field(static_cast<int>(f + 1), field.name.c_str(), field.type, field.length,
                              field.decimals) == 0;
    }
    ok = ok && dbf_create("X:\\T.DBF") == 0 && dbf_open("X:\\T.DBF") == 0;
    for (std::size_t n = 0; ok && n < table.records.size(); ++n) {
        ok = dbf_append() >= 0;
        for (std::size_t f = 0; ok && f < table.fields.size(); ++f)
            ok = dbf_write_field(static_cast<std::int32_t>(n + 1), static_cast<int>(f + 1), 'S',
                                 table.records[n].values[f].c_str()) == 0;
    }
    if (!ok) {
        std::fprintf(stderr, "kitpack table: the table module refused it (dbf_error %d)\n", dbf_error);
        dbf_close();
        return false;
    }
    dbf_close();
    return true;
}

// The deletion flags, which the table module never writes.
bool mark_deleted(const Table& table, const fs::path& file) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char h[12] = {};
    if (!f.read(reinterpret_cast<char*>(h), sizeof h)) return false;
    long header_length = h[8] | h[9] << 8, record_length = h[10] | h[11] << 8;
    for (std::size_t n = 0; n < table.records.size(); ++n) {
        if (!table.records[n].deleted) continue;
        f.seekp(header_length + static_cast<long>(n) * record_length);
        f.put('*');
    }
    return static_cast<bool>(f.flush());
}

}  // namespace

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
    Table table;
    if (!parse(text.str(), table)) return 1;

    char scratch_template[] = "/tmp/kitpack-table-XXXXXX";
    if (!mkdtemp(scratch_template)) {
        std::fprintf(stderr, "kitpack table: cannot make a scratch directory\n");
        return 1;
    }
    const fs::path scratch = scratch_template;
    int status = 1;
    if (make_table(table, scratch) && mark_deleted(table, scratch / "T.DBF")) {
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
