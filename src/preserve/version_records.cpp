// The version records of an installed package: the version tables
// stand55*.dbf, read through a plain temporary copy "vers.cdx" because the
// package may keep them scrambled, and the check for a started installation.
#include "preserve/version_records.h"

#include <cstdio>
#include <cstring>

#include "dbf/dbf_lookup.h"
#include "host/dos.h"
#include "host/dos_number.h"
#include "host/dos_paths.h"
#include "host/kit_format.h"

namespace {

constexpr char temporary_copy[] = "vers.cdx";

// The value of a record lands here. A version needs 20 characters, but the
// field's width comes from the table itself (up to 65535 characters), so the
// buffer holds any field a table can declare.
char record_value[65536 + 1];

bool any_file_matches(const char* pattern) {
    DosFind found{};
    if (dos_findfirst(pattern, &found, FA_NORMAL) != 0) return false;
    dos_findclose(&found);
    return true;
}

// Writes the table into out, unscrambled when its first byte says it is
// stored scrambled. false when a byte cannot be read or written.
bool copy_plain(std::FILE* in, std::FILE* out) {
    int first = std::fgetc(in);
    if (first == EOF) return !std::ferror(in);
    // A dBASE III table starts with 3; stored scrambled, with 3 ^ key.
    const bool scrambled = first == (3 ^ kit_scramble_key);
    if (std::fseek(in, 0, SEEK_SET) != 0) return false;
    char block[4096];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0) {
        if (scrambled) scramble_bytes(block, n);
        if (std::fwrite(block, 1, n, out) != n) return false;
    }
    return !std::ferror(in);
}

// Reads the value field 4 of the record with key in the table named by the
// first match of pattern, through the temporary copy in the current
// directory, which never remains afterwards. 0, 63 or -1.
int read_version_record(const char* pattern, const char* key) {
    DosFind found{};
    if (dos_findfirst(pattern, &found, FA_NORMAL) != 0) return version_no_table;
    dos_findclose(&found);

    // The match is a bare name; a pattern that names a directory keeps it.
    char table[160];
    const char* slash = std::strrchr(pattern, '\\');
    const char* colon = std::strchr(pattern, ':');
    const char* name_start = slash ? slash + 1 : colon ? colon + 1 : pattern;
    int n = std::snprintf(table, sizeof table, "%.*s%s", static_cast<int>(name_start - pattern),
                          pattern, found.name);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof table) return version_unreadable;

    std::FILE* in = dos_fopen(table, "rb");
    if (!in) return version_unreadable;
    std::FILE* out = dos_fopen(temporary_copy, "wb");
    if (!out) {
        std::fclose(in);
        return version_unreadable;
    }
    bool copied = copy_plain(in, out);
    std::fclose(in);
    if (std::fclose(out) != 0) copied = false;

    std::memset(record_value, 0, sizeof record_value);
    int looked_up = copied ? dbf_lookup_read(temporary_copy, record_value, key, 1, 4) : -1;
    dos_unlink(temporary_copy);
    return looked_up == 0 ? 0 : version_unreadable;
}

}  // namespace

int version_number(const char* text) {
    // The digits before and after the point: characters 1 and 3, read after
    // any spaces as one number without a sign; none gives 0.
    char digits[3] = {text[0], text[0] && text[1] ? text[2] : '\0', '\0'};
    NumberSyntax syntax;
    syntax.blanks = LeadingBlanks::spaces;
    syntax.sign = false;
    return static_cast<int>(number_clamped(scan_dos_number(digits, syntax), 99));
}

int read_installed_version(const char* pattern, const char* key) {
    int read = read_version_record(pattern, key);
    if (read != 0) return read;
    return version_number(record_value);
}

InstallationCheck check_installation(int drive, const char* directory, const char* key_table) {
    dos_setdisk(drive);
    if (dos_getdisk() != drive || enter_path(directory) != 0) return installation_unreachable;
    // Without index files the package has never been started here.
    if (!any_file_matches("*.ntx") && !any_file_matches("*.cdx")) return installation_never_started;
    if (!any_file_matches("stand55*.*")) return installation_without_tables;
    if (!any_file_matches(key_table)) return installation_without_key_table;
    // The record is read as the package would see it; what it holds does
    // not change the answer.
    static_cast<void>(read_version_record(key_table, "2  "));
    return installation_found;
}
