// The installation description: its parser, shared with kitpack, and the
// reader of the scrambled file on disk 1.
#include "run/description.h"

#include <cstdio>
#include <cstring>

#include "host/dos.h"
#include "host/dos_string.h"
#include "host/kit_format.h"
#include "run/kit_file.h"
#include "run/run_context.h"
#include "run/text_lines.h"
#include "ui/error_dialog.h"

// Set at start-up from the first "*.###" found, or by the variant choice; read_description opens
// the file by this name.
char description_file_name[40];
// The size from the directory search; it is both the length read from disk and the length parsed.
std::uint32_t description_file_size;

// The word is split into 4, 6 and 6 bits: 0x4285 gives kind 4 (bit 14 set, a file entry), parent
// 10 and own identifier 5.
EntryFlags decode_entry_flags(std::uint16_t word) {
    return EntryFlags{(word & 0xF000) >> 12, (word & 0x0FC0) >> 6, word & 0x003F};
}

namespace {

// Every field read so far fits its storage; the parse stops at the first
// line that does not.
struct Parse {
    // Lines are taken from here in the fixed order parse_lines follows.
    TextLines in;
    const char* problem = nullptr;
    // Records the reason and returns the reader's current line number, which the callers pass up
    // unchanged as the parse result.
    int fail(const char* why) {
        problem = why;
        return in.line;
    }
};

// Work buffer of a line that is scanned rather than stored.
constexpr std::size_t scan_line_size = 80;

// Reads a decimal line into *value, within [low, high]; 0 or the bad line.
int read_decimal(Parse& p, long low, long high, long* value, const char* what_not_number,
                 const char* what_out_of_range) {
    char line[scan_line_size];
    if (!next_line(p.in, line, sizeof line, "the line is longer than 79 characters"))
        return p.fail(p.in.problem);
    // An empty line and a line holding no number get different reasons; only a number goes on to
    // the range check.
    switch (scan_line_number(line, 10, value)) {
        case NumberFound::empty: return p.fail("the line is empty where a number belongs");
        case NumberFound::no_number: return p.fail(what_not_number);
        case NumberFound::number: break;
    }
    // The range is checked after scanning: 40000 for a 16-bit size fails with what_out_of_range.
    if (*value < low || *value > high) return p.fail(what_out_of_range);
    return 0;
}

// Each step returns at its first bad line, so every later field keeps the zero that
// parse_description cleared it to.
int parse_lines(Parse& p, InstallDescription& out) {
    char line[scan_line_size];
    long value = 0;
    int bad = 0;

    // The length must match too, so a line with extra characters after the signature is refused.
    if (!next_line(p.in, line, sizeof line, "the signature is wrong") ||
        p.in.length != sizeof description_signature - 1 ||
        std::memcmp(line, description_signature, sizeof description_signature - 1) != 0)
        return p.fail("the signature is wrong");

    if (!next_line(p.in, out.title, sizeof out.title, "the title is longer than 77 characters"))
        return p.fail(p.in.problem);

    if ((bad = read_decimal(p, -32768, 32767, &value, "the new-installation size is not a number",
                            "the new-installation size does not fit 16 bits")))
        return bad;
    out.new_install_kb = static_cast<std::int16_t>(value);
    if ((bad = read_decimal(p, -32768, 32767, &value, "the update size is not a number",
                            "the update size does not fit 16 bits")))
        return bad;
    out.update_kb = static_cast<std::int16_t>(value);

    // Kit flags: a line that is not hexadecimal leaves them clear.
    if (!next_line(p.in, line, sizeof line, "the line is longer than 79 characters"))
        return p.fail(p.in.problem);
    // An empty or non-hexadecimal line leaves kit_flags at 0; a hexadecimal value below 0 or above
    // 0xFFFF fails.
    if (scan_line_number(line, 16, &value) == NumberFound::number) {
        if (value < 0 || value > 0xFFFF) return p.fail("the kit flags do not fit 16 bits");
        out.kit_flags = static_cast<std::uint16_t>(value);
    }

    // Key table: the first word of the line.
    if (!next_line(p.in, line, sizeof line, "the line is longer than 79 characters"))
        return p.fail(p.in.problem);
    // "  KEYS.TBL  note" gives "KEYS.TBL": leading blanks and tabs are skipped and the word ends
    // at the next blank or tab.
    const char* word = line;
    while (*word == ' ' || *word == '\t') ++word;
    std::size_t word_length = 0;
    while (word[word_length] && word[word_length] != ' ' && word[word_length] != '\t')
        ++word_length;
    if (word_length == 0) return p.fail("the key table name is missing");
    // The array holds 13 characters and the end mark.
    if (word_length >= sizeof out.key_table)
        return p.fail("the key table name is longer than 13 characters");
    std::memcpy(out.key_table, word, word_length);
    out.key_table[word_length] = 0;

    // At most 79 names fill 80 slots, so at least the last slot stays empty and ends the list.
    if ((bad = read_decimal(p, 0, max_disk1_files, &value,
                            "the number of disk-1 files is not a number",
                            "the number of disk-1 files is not 0 to 79")))
        return bad;
    for (long i = 0; i < value; ++i)
        if (!next_line(p.in, out.disk1_files[i], sizeof out.disk1_files[i],
                       "the disk-1 file name is longer than 13 characters"))
            return p.fail(p.in.problem);

    if ((bad = read_decimal(p, 0, max_entries, &value, "the number of entries is not a number",
                            "the number of entries is not 0 to 40")))
        return bad;
    const long entry_count = value;
    // Only the first 40 of the 80 name slots can be filled; the next one stays empty and ends the
    // list.
    for (long i = 0; i < entry_count; ++i)
        if (!next_line(p.in, out.entry_names[i], sizeof out.entry_names[i],
                       "the entry name is longer than 59 characters"))
            return p.fail(p.in.problem);
    // Flag words are 16-bit; a negative number is taken as its 16-bit form.
    for (long i = 0; i < entry_count; ++i) {
        // -1 becomes 0xFFFF and 49152 stays 49152; both give the same stored word as their 16-bit
        // form.
        if ((bad = read_decimal(p, -32768, 65535, &value, "the entry flag word is not a number",
                                "the entry flag word does not fit 16 bits")))
            return bad;
        out.entry_flags[i] = static_cast<std::uint16_t>(value & 0xFFFF);
    }

    // Up to 4 paths in 5 slots; the slot after the last stays empty.
    if ((bad = read_decimal(p, 0, max_obsolete_files, &value,
                            "the number of obsolete files is not a number",
                            "the number of obsolete files is not 0 to 4")))
        return bad;
    for (long i = 0; i < value; ++i)
        if (!next_line(p.in, out.obsolete_files[i], sizeof out.obsolete_files[i],
                       "the obsolete file path is longer than 79 characters"))
            return p.fail(p.in.problem);

    // These three lines are always present; the first that is missing or too long ends the parse
    // at its line.
    if (!next_line(p.in, out.mode_line, sizeof out.mode_line,
                   "the mode line is longer than 13 characters") ||
        !next_line(p.in, out.server_obsolete_file, sizeof out.server_obsolete_file,
                   "the server file name is longer than 13 characters") ||
        !next_line(p.in, out.version_keyword, sizeof out.version_keyword,
                   "the version keyword is longer than 19 characters"))
        return p.fail(p.in.problem);
    // The key line follows only when the keyword is "version" in any letter case; otherwise
    // version_key keeps its preset blanks.
    if (dos_stricmp(out.version_keyword, "version") == 0 &&
        !next_line(p.in, out.version_key, sizeof out.version_key,
                   "the version key is longer than 4 characters"))
        return p.fail(p.in.problem);

    // The key always has three characters: "2" gives "2  ", "17" gives "17 ",
    // no key line leaves three blanks; an empty key line stays empty.
    if (out.version_key[1] == 0) out.version_key[1] = ' ';
    out.version_key[2] = ' ';
    out.version_key[3] = 0;
    return 0;
}

}  // namespace

int parse_description(const char* text, std::size_t size, InstallDescription& out,
                      const char** problem) {
    // Clearing the record first lets every list end at an empty slot and every absent field read
    // as zero.
    std::memset(&out, 0, sizeof out);
    std::memcpy(out.version_key, "    ", sizeof out.version_key);
    Parse p{text_lines(text, size)};
    int bad = parse_lines(p, out);
    // problem is written only on failure, as the header promises.
    if (bad && problem) *problem = p.problem;
    return bad;
}

int parse_description(const char* text, std::size_t size, InstallDescription& out) {
    return parse_description(text, size, out, nullptr);
}

// The text is read whole within max_description_size, then parsed straight into the run context's
// record.
void read_description() {
    char* text = read_kit_file(description_file_name, static_cast<long>(description_file_size),
                               max_description_size, 10);
    run_context.description_text = text;
    const int bad = parse_description(text, description_file_size, run_context.description);
    // The buffer is freed and its pointer cleared before any report, so only the parsed record
    // outlives this call.
    dos_free(text);
    run_context.description_text = nullptr;
    if (bad) report_fatal(msg_damaged_description);
}
