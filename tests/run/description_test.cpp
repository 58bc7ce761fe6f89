// The description parser, the line reader and the reader of the scrambled
// file, in process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/cp866.h"
#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "host/kit_format.h"
#include "run/description.h"
#include "run/run_context.h"
#include "run/text_lines.h"
#include "support/kit_files.h"

namespace {

using kit_test::kit_text;
using kit_test::Lines;

// The example kit: one line per field, UTF-8.
Lines example() {
    // By index the fields are: 0 signature, 1 title, 2 and 3 the two sizes, 4 kit flags, 5 key
    // table, 6 disk-1 count and 7 its file, 8 entry count, 9 to 12 entry names, 13 to 16 their
    // flags, 17 obsolete count, 18 mode line, 19 server file, 20 keyword and 21 key. A reported
    // bad line is its index plus one.
    return {description_signature, "Бухгалтерия КОВРА 5.5", "900", "600", "4", "stand55b.dbf", "1",
            "start.exe", "4", "\\KOVRA", "\\DBF", "data.let", "\\KOVRA", "1", "66", "16384", "1",
            "0", "any text", "kovra.srv", "version", "1"};
}

int parse(const Lines& lines, InstallDescription& d) {
    std::string text = kit_text(lines);
    // Returns 0 when every line parses, otherwise the one-based number of the first bad line.
    return parse_description(text.data(), text.size(), d);
}

// A description with the given counts of disk-1 files, entries and obsolete
// files (the counts written as they are, the lists as long as they say).
Lines with_counts(int disk1, int entries, int obsolete) {
    // Each list follows its count, and the entry names come before as many flag lines. The closing
    // keyword "other" needs no key line after it.
    Lines l = {description_signature, "T", "1", "1", "0", "stand55b.dbf", std::to_string(disk1)};
    for (int i = 0; i < disk1; ++i) l.push_back("f" + std::to_string(i) + ".dat");
    l.push_back(std::to_string(entries));
    for (int i = 0; i < entries; ++i) l.push_back("\\E" + std::to_string(i));
    for (int i = 0; i < entries; ++i) l.push_back("1");
    l.push_back(std::to_string(obsolete));
    for (int i = 0; i < obsolete; ++i) l.push_back("\\KOVRA\\OLD" + std::to_string(i) + ".EXE");
    l.insert(l.end(), {"m", "s", "other"});
    return l;
}

TEST(Description, ExampleIsReadFieldByField) {
    InstallDescription d;
    // Each list ends with an empty name after its last item, which is why disk1_files[1] and
    // entry_names[4] read as empty.
    ASSERT_EQ(parse(example(), d), 0);
    EXPECT_STREQ(d.title, "Бухгалтерия КОВРА 5.5"_cp);
    EXPECT_EQ(d.new_install_kb, 900);
    EXPECT_EQ(d.update_kb, 600);
    EXPECT_EQ(d.kit_flags, kit_overlay_allowed);
    EXPECT_STREQ(d.key_table, "stand55b.dbf");
    EXPECT_STREQ(d.disk1_files[0], "start.exe");
    EXPECT_STREQ(d.disk1_files[1], "");
    const char* names[] = {"\\KOVRA", "\\DBF", "data.let", "\\KOVRA", ""};
    const std::uint16_t flags[] = {1, 66, 16384, 1};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(d.entry_names[i], names[i]) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.entry_flags[i], flags[i]) << i;
    EXPECT_STREQ(d.obsolete_files[0], "");
    EXPECT_STREQ(d.mode_line, "any text");
    EXPECT_STREQ(d.server_obsolete_file, "kovra.srv");
    EXPECT_STREQ(d.version_keyword, "version");
    EXPECT_STREQ(d.version_key, "1  ");
}

TEST(Description, VersionKeyAlwaysHasThreeCharacters) {
    struct Case { const char* keyword; const char* key_line; const char* key; };
    // The keyword matches as a whole word in any case. After it, the key keeps at most two
    // characters and is padded with blanks to three, so "123" gives "12 ". An empty key line stays
    // empty, and any other keyword gives three blanks.
    const Case cases[] = {
        {"version", "2", "2  "},    {"version", "17", "17 "},  {"VERSION", "1", "1  "},
        {"Version", "123", "12 "},  {"version", "", ""},       {"other", "9", "   "},
        {"", nullptr, "   "},       {"versions", "1", "   "},
    };
    for (const Case& c : cases) {
        Lines l = example();
        l[20] = c.keyword;
        // With no key line, the text simply ends after the keyword line.
        if (c.key_line) l[21] = c.key_line; else l.pop_back();
        InstallDescription d;
        ASSERT_EQ(parse(l, d), 0) << c.keyword;
        EXPECT_STREQ(d.version_key, c.key) << c.keyword << " / " << (c.key_line ? c.key_line : "-");
    }
}

TEST(Description, KitFlagsAreHexadecimalAndOptional) {
    struct Case { const char* line; std::uint16_t flags; };
    // Hexadecimal, read after leading blanks and an optional 0x. An empty line, a lone minus or
    // text with no hex digits gives 0 instead of an error.
    const Case cases[] = {{"4", 4}, {"46", 0x46}, {"  0x4a", 0x4A}, {"FFFF", 0xFFFF},
                          {"zz", 0}, {"", 0}, {"-", 0}};
    for (const Case& c : cases) {
        Lines l = example();
        l[4] = c.line;
        InstallDescription d;
        ASSERT_EQ(parse(l, d), 0) << c.line;
        EXPECT_EQ(d.kit_flags, c.flags) << c.line;
    }
}

TEST(Description, ScansNumbersAndTheKeyTableWord) {
    Lines l = example();
    // Numbers are read up to the first non-digit, and the key table takes the first word after the
    // blanks.
    l[2] = "  32767 KB";
    l[3] = "+12abc";
    l[5] = "  dok   forms";
    l[13] = "-16384";  // a negative flag word is its 16-bit form
    InstallDescription d;
    ASSERT_EQ(parse(l, d), 0);
    EXPECT_EQ(d.new_install_kb, 32767);
    EXPECT_EQ(d.update_kb, 12);
    EXPECT_STREQ(d.key_table, "dok");
    // 65536 - 16384 = 49152, which is 0xC000.
    EXPECT_EQ(d.entry_flags[0], 0xC000);
}

TEST(Description, EmptyListsAndTheLimitsThatFit) {
    InstallDescription d;
    ASSERT_EQ(parse(with_counts(0, 0, 0), d), 0);
    EXPECT_STREQ(d.disk1_files[0], "");
    EXPECT_STREQ(d.entry_names[0], "");
    // 79 disk-1 files, 40 entries and 4 obsolete files are the most that parse. One more of any of
    // them is refused in the damaged cases below.
    ASSERT_EQ(parse(with_counts(79, 40, 4), d), 0);
    EXPECT_STREQ(d.disk1_files[78], "f78.dat");
    EXPECT_STREQ(d.disk1_files[79], "");
    EXPECT_STREQ(d.entry_names[39], "\\E39");
    EXPECT_STREQ(d.entry_names[40], "");
    EXPECT_STREQ(d.obsolete_files[3], "\\KOVRA\\OLD3.EXE");
    EXPECT_STREQ(d.obsolete_files[4], "");

    Lines l = example();
    l[1] = std::string(77, 'T');  // the longest title
    l[10] = std::string(59, 'N');
    // These are the longest that fit: a 77-character title, a 59-character entry name and a
    // 13-character key table word. One character more makes the line bad.
    l[5] = std::string(13, 'k');
    ASSERT_EQ(parse(l, d), 0);
    EXPECT_EQ(std::strlen(d.title), 77u);
    EXPECT_EQ(std::strlen(d.entry_names[1]), 59u);
}

// Each case changes the example and names the first bad line.
TEST(Description, DamagedDescriptionsNameTheirFirstBadLine) {
    struct Case { const char* what; int line; Lines lines; };
    auto edit = [](int index, std::string value) {
        Lines l = example();
        l[index] = std::move(value);
        return l;
    };
    Lines five_entries = {description_signature, "T", "1", "1", "0", "stand55b.dbf", "0", "5",
                          "\\A", "\\B", "\\C", "\\D", "\\E", "1", "abc", "1", "1", "1", "0", "m", "s", "x"};
    Lines ends_early = example();
    ends_early.resize(15);
    // Sizes stop at 32767, kit flags at FFFF hex, so "10000" is over, and entry flags at 65535. A
    // count that is too large fails on its own count line, before any name is read.
    const Case cases[] = {
        {"wrong signature", 1, edit(0, "KOVRA-KIT-DESCR-V2")},
        {"signature in other case", 1, edit(0, "kovra-kit-descr-v1")},
        {"signature with a tail", 1, edit(0, std::string(description_signature) + " ")},
        {"title of 78 characters", 2, edit(1, std::string(78, 'T'))},
        {"size not a number", 3, edit(2, "abc")},
        {"empty size line", 4, edit(3, "")},
        {"size outside 16 bits", 3, edit(2, "32768")},
        {"kit flags outside 16 bits", 5, edit(4, "10000")},
        {"no key table word", 6, edit(5, "   ")},
        {"key table of 14 characters", 6, edit(5, std::string(14, 'k'))},
        {"disk-1 count not a number", 7, edit(6, "x")},
        {"negative disk-1 count", 7, edit(6, "-1")},
        {"disk-1 name of 14 characters", 8, edit(7, std::string(14, 'n'))},
        {"entry name of 60 characters", 11, edit(10, std::string(60, 'n'))},
        {"entry flags outside 16 bits", 15, edit(14, "65536")},
        {"letters in the second of five flag lines", 15, five_entries},
        {"obsolete count not a number", 18, edit(17, "")},
        {"mode line of 14 characters", 19, edit(18, std::string(14, 'm'))},
        {"keyword of 20 characters", 21, edit(20, std::string(20, 'v'))},
        {"key of 5 characters", 22, edit(21, "12345")},
        {"80 disk-1 files", 7, with_counts(80, 1, 0)},
        {"41 entries", 8, with_counts(0, 41, 0)},
        {"5 obsolete files", 11, with_counts(0, 1, 5)},
        {"text ends within the flags", 16, ends_early},
    };
    for (const Case& c : cases) {
        InstallDescription d;
        EXPECT_EQ(parse(c.lines, d), c.line) << c.what;
    }
}

TEST(Description, EveryTruncationIsDamagedAndReadsNothingPastTheEnd) {
    // Each prefix is copied into a buffer of exactly its size, so a read past
    // the end shows under the sanitizers and as garbage otherwise.
    std::string full = kit_text(example());
    const std::size_t keyword = full.rfind("version\r\n");
    for (std::size_t n = 0; n < full.size(); ++n) {
        std::vector<char> text(full.begin(), full.begin() + n);
        InstallDescription d;
        // A cut exactly at keyword ends before the keyword line and fails. A cut 1 to 6 bytes in
        // leaves a shorter word that needs no key. Cuts 7, 8 and 9 bytes in end after "version",
        // its CR and its LF, with no key line.
        int bad = parse_description(text.data(), n, d);
        // Cut inside the keyword, "versio" is just another word and needs no
        // key line; after the keyword the key line must be there (the last
        // line needs no carriage return).
        if (n <= keyword || (n >= keyword + 7 && n <= keyword + 9))
            EXPECT_GT(bad, 0) << n;
        else
            EXPECT_EQ(bad, 0) << n;
    }
}

TEST(Description, LineReaderIsBoundedAndSkipsTheByteAfterTheCarriageReturn) {
    const char text[] = {'a', 'b', 'c', '\r', '\n', 'd', 'e'};
    char dest[3];
    bool overflow = false;
    // The result counts the bytes through the carriage return, 4 for "abc\r", and the next line
    // starts one byte further on, at 5. The 3-byte buffer holds "ab" and its terminator and sets
    // overflow.
    EXPECT_EQ(read_text_line(text, sizeof text, 0, dest, sizeof dest, &overflow), 4);
    EXPECT_STREQ(dest, "ab");
    EXPECT_TRUE(overflow);
    char line[8];
    EXPECT_EQ(read_text_line(text, sizeof text, 5, line, sizeof line, &overflow), 2);
    EXPECT_STREQ(line, "de");  // the last line needs no carriage return
    EXPECT_FALSE(overflow);
    // At position 7, the end of the text, nothing is read and the destination comes back empty.
    EXPECT_EQ(read_text_line(text, sizeof text, 7, line, sizeof line, &overflow), 0);
    EXPECT_STREQ(line, "");
}

TEST(Description, EntryFlagWordsDecode) {
    struct Case { std::uint16_t word; int kind, parent, own; };
    // The top four bits give the kind, the next six the parent id and the low six the own id. For
    // example, 24576 is 0x6000, kind 6, and 66 is 1*64 + 2, parent 1 and own 2.
    const Case cases[] = {{16384, 4, 0, 0}, {24576, 6, 0, 0}, {8192, 2, 0, 0},
                          {66, 0, 1, 2},    {0, 0, 0, 0},     {0xFFFF, 15, 63, 63}};
    for (const Case& c : cases) {
        EntryFlags f = decode_entry_flags(c.word);
        EXPECT_EQ(f.kind, c.kind) << c.word;
        EXPECT_EQ(f.parent_id, c.parent) << c.word;
        EXPECT_EQ(f.own_id, c.own) << c.word;
    }
    EXPECT_TRUE(decode_entry_flags(24576).kind & 4);   // a file entry
    EXPECT_FALSE(decode_entry_flags(8192).kind & 4);   // a month directory
}

TEST(Description, ReadDescriptionUnscramblesTheFileOnTheCurrentDrive) {
    kit_test::TempDir disk;
    std::string text = kit_text(example());
    // read_description takes its file from the current drive, here A: after dos_setdisk(0).
    // description_file_name and description_file_size must be set before it runs.
    scramble_bytes(text.data(), text.size());
    kit_test::write_file(disk / "KOVRA.###", text);
    host_reset_for_tests();
    std::string error;
    ASSERT_TRUE(host_add_medium('A', disk.path.string(), error)) << error;
    dos_setdisk(0);
    // The name is given in lower case, yet the file written in upper case is still found.
    std::snprintf(description_file_name, sizeof description_file_name, "kovra.###");
    description_file_size = static_cast<std::uint32_t>(text.size());
    read_description();
    EXPECT_STREQ(run_context.description.title, "Бухгалтерия КОВРА 5.5"_cp);
    EXPECT_STREQ(run_context.description.version_key, "1  ");
    EXPECT_EQ(run_context.description_text, nullptr);  // the text is released
}

}  // namespace
