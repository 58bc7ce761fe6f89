// The tables the installer reads or writes, looked at through its own
// table module and version reader in a scratch directory of drive C:.
#include "kitpack/verify_tables.h"

#include <cstdint>
#include <fstream>
#include <set>
#include <utility>

#include "dbf/dbf_table.h"
#include "host/cp866.h"
#include "host/dos.h"
#include "host/kit_format.h"
#include "preserve/number_field.h"
#include "preserve/version_records.h"

namespace fs = std::filesystem;

namespace {

constexpr char desk_dir[] = "C:\\TABLES";
constexpr char mark_table[] = "MARK.DBF";
constexpr std::size_t mark_offset = 169, mark_length = 3;
constexpr std::uint8_t plain_version_byte = 3;

std::uint32_t get16(const std::string& b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8;
}
std::uint32_t get32(const std::string& b, std::size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }

std::string where_mark() { return "the network mark (bytes 169-171)"; }

// The name in a field descriptor of the header (up to its NUL).
std::string descriptor_name(const std::string& plain, std::size_t descriptor) {
    std::string name = plain.substr(32 + 32 * descriptor, 11);
    return cp866::to_utf8(name.substr(0, name.find('\0')));
}

}  // namespace

// Writes the bytes as NAME under scratch_/TABLES, then makes drive C: and C:\TABLES current so the
// installer's modules can open the table by its bare name; false when the write, flush or chdir
// fails, and a failure to create the directory surfaces as a failed write.
bool TableDesk::put(const std::string& name, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(scratch_ / "TABLES", ec);
    std::ofstream out(scratch_ / "TABLES" / cp866::to_utf8(name), std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) return false;
    out.close();
    dos_setdisk('C' - 'A');
    return dos_chdir(desk_dir) == 0;
}

// Moves to the root before removing the directory, so the DOS current directory is not left inside
// the removed tree.
void TableDesk::clear() {
    dos_chdir("\\");
    std::error_code ec;
    fs::remove_all(scratch_ / "TABLES", ec);
}

// Tests run from cheapest to costliest: length, header, past the last record, and only then
// opening the table to find the fields under each mark byte; the scratch table is cleared on every
// path that put it.
MarkFinding TableDesk::network_mark(const std::string& bytes) {
    if (bytes.size() < mark_offset + mark_length)
        return {MarkPlace::too_short, "the table is " + std::to_string(bytes.size()) +
                                          " bytes, shorter than the 172 the network mark at bytes 169-171 "
                                          "needs; the installer leaves it unmarked"};
    // Works on a copy so that, when scrambled, the unscrambled bytes are what the header is read
    // from and what put writes for the table module.
    std::string plain = bytes;
    const bool scrambled = static_cast<std::uint8_t>(plain[0]) == (plain_version_byte ^ kit_scramble_key);
    if (scrambled) scramble_bytes(plain.data(), plain.size());
    // dBase header layout: the record count is at byte 4, the header length at 8 and the record
    // length at 10, all little-endian.
    const std::uint32_t header = get16(plain, 8), record_length = get16(plain, 10), records = get32(plain, 4);
    if (mark_offset < header) {
        // Descriptors start at byte 32, 32 bytes each, so (169-32)/32 = 4, reported as descriptor
        // 5; the field count drops the 32-byte prefix and the 1-byte terminator, e.g. header 193
        // gives 5 fields, so descriptor 5 is a field rather than the end.
        const std::size_t descriptor = (mark_offset - 32) / 32;
        const std::size_t fields = header > 33 ? (header - 33) / 32 : 0;
        std::string place = descriptor < fields ? "field descriptor " + std::to_string(descriptor + 1) + " (" +
                                                      descriptor_name(plain, descriptor) + ")"
                                                : "its end";
        return {MarkPlace::header, where_mark() + " falls in the table's header, in " + place +
                                       ": writing it changes the table's structure; a table of at most four "
                                       "fields has its first record there, with a field kept blank for the mark"};
    }
    // The widening avoids overflow in records times record length; e.g. header 161, record length
    // 8 and one record end the data at 169, before the 172 the mark needs.
    if (record_length == 0 || mark_offset + mark_length > header + std::uint64_t{records} * record_length)
        return {MarkPlace::after_records, where_mark() + " falls after the table's last record (it has " +
                                              std::to_string(records) + "): writing it changes the end of the file"};

    // The fields the three bytes fall in, through the table module.
    if (!put(mark_table, plain) || dbf_open(mark_table) != 0) {
        clear();
        return {MarkPlace::data, where_mark() + ": the table cannot be opened to see where it falls"};
    }
    // Ordered by record, then field, with no duplicates when two mark bytes share a field.
    std::set<std::pair<std::uint32_t, int>> touched;   // record from 0, field
    MarkFinding finding{MarkPlace::kept_field, ""};
    for (std::size_t b = mark_offset; b < mark_offset + mark_length; ++b) {
        // Offsets count from the record start, where byte 0 is the deletion flag; e.g. header 161
        // and record length 20 put byte 169 in record 0 at offset 8.
        const std::uint32_t record = static_cast<std::uint32_t>((b - header) / record_length);
        const int at = static_cast<int>((b - header) % record_length);
        if (at == 0) {
            finding = {MarkPlace::deletion_flag, where_mark() + " falls on the deletion flag of record " +
                                                     std::to_string(record + 1) + ": writing it changes the record"};
            break;
        }
        // Fields are numbered from 1, and their offsets are compared against at, which is counted
        // the same way.
        for (int f = 1; f <= dbf_field_count(); ++f)
            if (at >= dbf_field_offset(f) && at < dbf_field_offset(f) + dbf_field_length(f)) touched.insert({record, f});
    }
    // A table taken from a marked installation holds a mark already.
    const std::string mark = bytes.substr(mark_offset, mark_length);
    // An existing mark is blanked out of each value below, so a table taken from a marked
    // installation still reports its field as kept blank.
    const bool marked = mark == "CRC" || mark == "CSC";
    std::string kept;
    for (const auto& [record, f] : touched) {
        // Stops once a deletion flag or a field holding data has been found, so the first such
        // field is the one reported.
        if (finding.place != MarkPlace::kept_field) break;
        const std::size_t start = header + std::size_t{record} * record_length + static_cast<std::size_t>(dbf_field_offset(f));
        std::string value = plain.substr(start, static_cast<std::size_t>(dbf_field_length(f)));
        if (marked)
            for (std::size_t b = mark_offset; b < mark_offset + mark_length; ++b)
                if (b >= start && b < start + value.size()) value[b - start] = ' ';
        const std::string name = cp866::to_utf8(dbf_field_name(f));
        if (value.find_first_not_of(' ') != std::string::npos) {
            std::string shown = value.substr(0, value.find_last_not_of(' ') + 1);
            finding = {MarkPlace::data, where_mark() + " falls in field " + name + " of record " +
                                            std::to_string(record + 1) + ", which holds \"" + cp866::to_utf8(shown) +
                                            "\": writing it changes the data"};
        } else {
            // Blank fields gather into one list joined with " and ", which becomes the text only
            // if every touched field is blank.
            kept += (kept.empty() ? "" : " and ") + name + " of record " + std::to_string(record + 1);
        }
    }
    dbf_close();
    clear();
    if (finding.place == MarkPlace::kept_field)
        finding.text = where_mark() + " falls in field " + kept + ", kept blank for it";
    return finding;
}

// The table is put under its own name, read with the installer's version reader, and cleared
// whether or not the put succeeds.
int TableDesk::version(const std::string& name, const std::string& bytes, const char* key) {
    if (!put(name, bytes)) {
        clear();
        return version_unreadable;
    }
    int v = read_installed_version(name.c_str(), key);
    clear();
    return v;
}

// Always written as PATHS.DBF; the key is matched in field 1 and the number is taken from field 2.
bool TableDesk::number(const std::string& bytes, const char* key, int& value) {
    if (!put("PATHS.DBF", bytes)) {
        clear();
        return false;
    }
    bool ok = read_number_value("PATHS.DBF", key, 1, 2, &value);
    clear();
    return ok;
}
