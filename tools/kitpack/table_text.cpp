// The text form of a dBASE III table: reading it, making the table from it
// and listing a table in it, all through the installer's table module.
#include "kitpack/table_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "dbf/dbf_table.h"
#include "host/cp866.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "kitpack/line_message.h"

namespace fs = std::filesystem;

namespace {

// line_number counts the lines read so far, so after a failure it is the number of the offending
// line. Dropping a trailing CR lets CR LF text read the same as LF text.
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

// Returns false so that callers can return its result directly.
bool fail(const Reader& r, std::string& error, const std::string& why) {
    error = at_line(r.line_number, why);
    return false;
}

// The text ended where another line was due: named by the line it lacks.
bool fail_at_end(const Reader& r, std::string& error) {
    error = at_line(r.line_number + 1, "the text ends too early");
    return false;
}

// "WORD N": the count after the word.
bool read_count(Reader& r, const char* word, long& count, std::string& error) {
    if (!r.next()) return fail_at_end(r, error);
    std::istringstream line(r.line);
    std::string w;
    if (!(line >> w >> count) || w != word || count < 0)
        return fail(r, error, std::string("expected \"") + word + " N\"");
    return true;
}

// Codes 0 to 11 index the table; any other code gives "unknown".
const char* dbf_error_text(int code) {
    static const char* const texts[] = {
        "success", "cannot be opened for reading and writing", "has a memo file (version 0x83)",
        "not enough memory", "read, write or seek error, or a damaged header", "already exists",
        "cannot be created", "field definition", "a table is already open",
        "no table open", "record beyond the last", "conversion code",
    };
    return code >= 0 && code <= 11 ? texts[code] : "unknown";
}

// The deletion flags, which the table module never writes.
bool mark_deleted(const TableText& table, const fs::path& file) {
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

// Deletion flag of a record, read from the file itself (the table module
// never looks at it).
char deletion_flag(std::ifstream& in, long header_length, long record_length, long record) {
    // clear() resets an end-of-file left by an earlier read so that the seek works. Records are
    // counted from 1 here, hence record - 1. The result is '?' when the byte cannot be read.
    in.clear();
    in.seekg(header_length + (record - 1) * record_length);
    char flag = '?';
    in.get(flag);
    return flag;
}

}  // namespace

bool parse_table_text(const std::string& text, TableText& table, std::string& error) {
    // The table is reset first so a reused table does not gather fields from an earlier parse.
    // After a failure it holds what was read up to that line.
    table = TableText{};
    // The table module takes C strings: a NUL would cut a name or a text
    // short without a word.
    if (std::size_t nul = text.find('\0'); nul != std::string::npos) {
        long line = 1 + static_cast<long>(std::count(text.begin(), text.begin() + static_cast<long>(nul), '\n'));
        error = at_line(line, "a NUL byte, which no name or text holds");
        return false;
    }
    Reader r;
    r.in.str(text);
    long fields = 0, records = 0;
    if (!read_count(r, "fields", fields, error)) return false;
    if (fields < 1 || fields > 255) return fail(r, error, "a table has 1 to 255 fields");
    for (long f = 1; f <= fields; ++f) {
        if (!r.next()) return fail_at_end(r, error);
        std::istringstream line(r.line);
        long number = 0;
        TableTextField field{};
        std::string type;
        // The number must equal f, so fields must be listed in order from 1. Because the name is
        // one whitespace-separated token, it cannot hold blanks.
        if (!(line >> number >> field.name >> type >> field.length >> field.decimals) || number != f ||
            type.size() != 1)
            return fail(r, error, "expected \"NUMBER NAME TYPE LENGTH DECIMALS\" in field order");
        field.type = type[0];
        // The conversion comes before the length check, so the limit of 10 applies to the
        // converted bytes.
        field.name = cp866::from_utf8(field.name);
        if (field.name.size() > 10) return fail(r, error, "a field name has at most 10 characters");
        // A descriptor whose name's second byte is NUL, a blank or "*" ends the
        // field list for every reader of the installer's tables, so such a field
        // would be lost from the table: refuse one-character names and "X*...".
        if (field.name.size() < 2 || field.name[1] == '*')
            return fail(r, error, "a field name has 2 to 10 characters, the second not \"*\"");
        if (!std::strchr("CNDLM", field.type)) return fail(r, error, "the type is one of C N D L M");
        // N fields may be up to 255 long, all other types up to 65535. Decimals are not checked
        // here.
        if (field.length < 1 || field.length > (field.type == 'N' ? 255 : 65535))
            return fail(r, error, "the length does not fit the type");
        table.fields.push_back(field);
    }
    if (!read_count(r, "records", records, error)) return false;
    for (long n = 1; n <= records; ++n) {
        if (!r.next()) return fail_at_end(r, error);
        // "NUMBER FLAG|text|text|": the flag is a blank or "*".
        std::size_t bar = r.line.find('|');
        // The number is read from the text before the first bar, and the flag is the character
        // just before that bar. bar < 2 leaves no room for both. Example: "     3 *|a|b|" gives
        // number 3, flag '*'.
        std::istringstream head(r.line.substr(0, bar == std::string::npos ? 0 : bar));
        long number = 0;
        if (bar == std::string::npos || !(head >> number) || number != n || bar < 2)
            return fail(r, error, "expected \"NUMBER FLAG|text|...|\" in record order");
        char flag = r.line[bar - 1];
        if (flag != ' ' && flag != '*') return fail(r, error, "the deletion flag is a blank or \"*\"");
        TableTextRecord record{flag == '*', {}};
        std::size_t start = bar + 1;
        // Each value is the text up to the next bar. The line must end right after the last bar,
        // so "1 |a|b" is refused. An empty value such as "||" gives "".
        for (std::size_t end; (end = r.line.find('|', start)) != std::string::npos; start = end + 1)
            record.values.push_back(cp866::from_utf8(r.line.substr(start, end - start)));
        if (start != r.line.size() || record.values.size() != table.fields.size())
            return fail(r, error, "the record does not have one text for each field, each ended by \"|\"");
        table.records.push_back(std::move(record));
    }
    // Even an empty line after the last record is refused; a single final newline is not, since
    // getline then finds nothing.
    if (r.next()) return fail(r, error, "text after the last record");
    return true;
}

// The steps run in order: reset the host, map X: onto scratch, define fields numbered from 1,
// create, open, then append each record and write its fields as text. The first failure stops all
// later steps. The deletion flags are written straight into the file after the table is closed.
bool make_table_file(const TableText& table, const fs::path& scratch, std::string& error) {
    host_reset_for_tests();
    if (!host_add_medium('X', scratch.string(), error)) return false;
    bool ok = dbf_define_begin(static_cast<int>(table.fields.size())) == 0;
    for (std::size_t f = 0; ok && f < table.fields.size(); ++f) {
        const TableTextField& field = table.fields[f];
        ok = dbf_define_field(static_cast<int>(f + 1), field.name.c_str(), field.type, field.length,
                              field.decimals) == 0;
    }
    ok = ok && dbf_create("X:\\T.DBF") == 0 && dbf_open("X:\\T.DBF") == 0;
    for (std::size_t n = 0; ok && n < table.records.size(); ++n) {
        // Writing to record n + 1 assumes that the table was empty and that each append adds the
        // next number.
        ok = dbf_append() >= 0;
        for (std::size_t f = 0; ok && f < table.fields.size(); ++f)
            ok = dbf_write_field(static_cast<std::int32_t>(n + 1), static_cast<int>(f + 1), 'S',
                                 table.records[n].values[f].c_str()) == 0;
    }
    if (!ok) {
        error = "the table module refused it (dbf_error " + std::to_string(dbf_error) + ")";
        // The table is closed on failure too; error was built first, while dbf_error still held
        // the failing code.
        dbf_close();
        return false;
    }
    dbf_close();
    if (!mark_deleted(table, scratch / "T.DBF")) {
        error = "the deletion flags cannot be written";
        return false;
    }
    return true;
}

// Drive X: must already be mapped onto scratch, as make_table_file leaves it. Fields are read
// through the module, but deletion flags come from a separate raw stream, since the module never
// looks at them.
bool list_table_file(const fs::path& scratch, std::string& listing, std::string& problems) {
    listing.clear();
    problems.clear();
    if (dbf_open("X:\\T.DBF") != 0) {
        problems = "cannot open the table (dbf_error " + std::to_string(dbf_error) + ": " +
                   dbf_error_text(dbf_error) + ")";
        return false;
    }
    std::ifstream raw(scratch / "T.DBF", std::ios::binary);
    unsigned char h[12] = {};
    raw.read(reinterpret_cast<char*>(h), sizeof h);
    const long header_length = h[8] | h[9] << 8;
    const long record_length = h[10] | h[11] << 8;

    char line[128];
    const int fields = dbf_field_count();
    listing += "fields " + std::to_string(fields) + "\n";
    int widest = 0;
    for (int f = 1; f <= fields; ++f) {
        std::snprintf(line, sizeof line, "%6d %-10s %c %5d %3d\n", f, cp866::to_utf8(dbf_field_name(f)).c_str(),
                      dbf_field_type(f), dbf_field_length(f), dbf_field_decimals(f));
        listing += line;
        if (dbf_field_length(f) > widest) widest = dbf_field_length(f);
    }
    const std::int32_t records = dbf_record_count();
    listing += "records " + std::to_string(records) + "\n";
    // The buffer is one byte longer than the widest field, so any field and its terminating NUL
    // fit.
    std::vector<char> text(widest + 1);
    for (std::int32_t r = 1; r <= records; ++r) {
        std::snprintf(line, sizeof line, "%6ld %c|", static_cast<long>(r),
                      deletion_flag(raw, header_length, record_length, r));
        listing += line;
        for (int f = 1; f <= fields; ++f) {
            // A field that fails is listed empty, so the line keeps one text per field and can
            // still be read back.
            if (dbf_read_field(r, f, 'S', text.data()) != 0) {
                problems += "record " + std::to_string(r) + " field " + std::to_string(f) + ": dbf_error " +
                            std::to_string(dbf_error) + "\n";
                text[0] = 0;
            }
            listing += cp866::to_utf8(text.data());
            listing += '|';
        }
        listing += '\n';
    }
    dbf_close();
    return true;
}
