// The table module on small tables in a temporary drive C:.
#include <cstring>
#include <functional>

#include "dbf/dbf_table.h"
#include "dbf_fixture.h"
#include "host/bios.h"
#include "host/dos.h"

using namespace dbf_test;

namespace {

// The package's settings table: a 20-character key and a 40-character value.
TableBytes paths_table() {
    TableBytes t;
    t.fields = {{"KEY", 'C', 20}, {"VALUE", 'C', 40}};
    // The keys go through _cp, and the searches below pass the same _cp literals, so they compare
    // byte for byte. The third record's value is all spaces, which is read back later as 40
    // blanks.
    t.records = {pad("ТЕКУЩИЙ ГОД"_cp, 20) + pad("1999", 40),
                 pad("ДИСК СЕРВЕРА"_cp, 20) + pad("F:\\DATA\\", 40),
                 pad("ПУТЬ К КОВРА-КАДРАМ"_cp, 20) + pad("", 40)};
    return t;
}

// Reads with code 'S' into a zeroed 400-byte buffer, which holds the 300-character field read
// below plus its terminator. On failure the expectation reports dbf_error, and the result is the
// text before the first zero byte.
std::string read_text(std::int32_t record, int field) {
    char buf[400] = {};
    EXPECT_EQ(dbf_read_field(record, field, 'S', buf), 0) << "dbf_error " << dbf_error;
    return buf;
}

}  // namespace

TEST_F(DbfTest, ReadsFieldsWithEachConversion) {
    TableBytes t;
    // Records hold only the field bytes; with flagged unset the fixture puts a flag byte in front
    // of them, as the bytes checked in WriteConversions show.
    t.fields = {{"NAME", 'C', 6}, {"NUM", 'N', 5}, {"HX", 'C', 4}};
    t.records = {"ABCDEF" + pad("  -42", 5) + "ff  ", pad("", 6) + pad("7", 5) + "1A2B"};
    ASSERT_EQ(dbf_open(put(t.bytes()).c_str()), 0) << dbf_error;
    EXPECT_EQ(dbf_field_count(), 3);
    EXPECT_EQ(dbf_record_count(), 2);
    // Offsets count the flag byte: field 2 starts after 1 flag byte and the 6 bytes of NAME, at 7.
    EXPECT_EQ(dbf_field_offset(2), 7);
    EXPECT_EQ(dbf_field_length(3), 4);
    EXPECT_EQ(read_text(1, 1), "ABCDEF");
    EXPECT_EQ(read_text(2, 1), "      ");
    char c = 0;
    EXPECT_EQ(dbf_read_field(1, 1, 'C', &c), 0);
    EXPECT_EQ(c, 'A');
    std::int16_t d = 0;
    EXPECT_EQ(dbf_read_field(1, 2, 'D', &d), 0);
    EXPECT_EQ(d, -42);
    std::uint16_t x = 0;
    // Hexadecimal text is read from the left up to its padding, in either case: "ff  " gives 0xFF
    // and "1A2B" gives 0x1A2B.
    EXPECT_EQ(dbf_read_field(1, 3, 'X', &x), 0);
    EXPECT_EQ(x, 0xFF);
    EXPECT_EQ(dbf_read_field(2, 3, 'X', &x), 0);
    EXPECT_EQ(x, 0x1A2B);
    // A code outside CDXS and a blank field read as a number: error 7, the
    // value untouched.
    d = 5;
    EXPECT_EQ(dbf_read_field(2, 1, 'D', &d), -1);
    EXPECT_EQ(dbf_error, 7);
    EXPECT_EQ(d, 5);
    EXPECT_EQ(dbf_read_field(1, 1, 'Q', &d), -1);
    EXPECT_EQ(dbf_error, 7);
    // Positions: record beyond the last 10, field beyond the count 7.
    EXPECT_EQ(dbf_read_field(3, 1, 'S', &d), -1);
    EXPECT_EQ(dbf_error, 10);
    EXPECT_EQ(dbf_read_field(1, 4, 'S', &d), -1);
    EXPECT_EQ(dbf_error, 7);
    // Name, type and length must agree, and the same field fails when the last argument is 1
    // instead of 0; names compare case-sensitively, so "name" does not match NAME.
    EXPECT_EQ(dbf_check_field(2, "NUM", 'N', 5, 0), 0);
    EXPECT_EQ(dbf_check_field(2, "NUM", 'N', 5, 1), -1);
    EXPECT_EQ(dbf_check_field(1, "name", 'C', 6, 0), -1);
    EXPECT_EQ(dbf_error, 7);
}

TEST_F(DbfTest, CloseAddsEndMarkerOnlyAfterTheLastRecord) {
    TableBytes t = paths_table();
    // The file is built without its closing 0x1A, and only a read follows, so close adds the
    // marker even when nothing was written.
    t.end_marker = false;
    const std::string path = put(t.bytes());
    ASSERT_EQ(dbf_open(path.c_str()), 0);
    read_text(1, 2);
    dbf_close();
    EXPECT_EQ(dbf_error, 0);
    // Exactly one 0x1A is added after the last record; every other byte is unchanged.
    EXPECT_EQ(host_bytes(), t.bytes() + "\x1A");
    // A file that has its marker stays as it is.
    ASSERT_EQ(dbf_open(path.c_str()), 0);
    dbf_close();
    EXPECT_EQ(host_bytes(), t.bytes() + "\x1A");
}

TEST_F(DbfTest, OpenFailures) {
    TableBytes good = paths_table();
    std::string memo = good.bytes();
    // Version byte 0x83 marks a dBASE III table with a memo file, which open refuses with 2.
    memo[0] = '\x83';
    std::string no_fields = good.bytes();
    // The first field descriptor begins at byte 32, after the 32-byte header; a 0x0D there leaves
    // no fields, which is refused with 4.
    no_fields[32] = 0x0D;
    struct Case {
        const char* what;
        std::string content;
        int error;
    } cases[] = {
        {"dBASE III with memo file", memo, 2},
        {"first descriptor is the terminator", no_fields, 4},
        {"file shorter than a header", good.bytes().substr(0, 20), 4},
        {"empty file", "", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dbf_open(put(c.content).c_str()), -1);
        EXPECT_EQ(dbf_error, c.error);
        // A failed open leaves the file's bytes as they were.
        EXPECT_EQ(host_bytes(), c.content);
        // A null buffer is passed because the call must fail on the closed table with 9 before
        // writing anywhere.
        EXPECT_EQ(dbf_read_field(1, 1, 'S', nullptr), -1);
        EXPECT_EQ(dbf_error, 9);  // left closed
    }
    EXPECT_EQ(dbf_open("C:\\MISSING.DBF"), -1);
    EXPECT_EQ(dbf_error, 1);
}

TEST_F(DbfTest, WriteProtectedTableCannotBeOpened) {
    const std::string path = put(paths_table().bytes());
    // A read-only file is refused with 1, the code of a missing file, so open needs write access
    // even for reading.
    ASSERT_EQ(dos_setfileattr(path.c_str(), FA_RDONLY), 0);
    EXPECT_EQ(dbf_open(path.c_str()), -1);
    EXPECT_EQ(dbf_error, 1);
    EXPECT_EQ(host_bytes(), paths_table().bytes());
}

TEST_F(DbfTest, OneCharacterFieldNameEndsTheDescriptorList) {
    TableBytes t;
    // V stops the descriptor list, so only KEY counts, while each record still carries all seven
    // bytes.
    t.fields = {{"KEY", 'C', 3}, {"V", 'C', 2}, {"LAST", 'C', 2}};
    t.records = {"abcdefg"};
    ASSERT_EQ(dbf_open(put(t.bytes()).c_str()), 0);
    EXPECT_EQ(dbf_field_count(), 1);
    EXPECT_EQ(read_text(1, 1), "abc");
}

TEST_F(DbfTest, LongCharacterFieldUsesBothLengthBytes) {
    TableBytes t;
    // 300 is 1 × 256 + 44, so the first length byte alone would give 44. TAIL then starts at 1 +
    // 300 and reads as ZZ.
    t.fields = {{"TEXT", 'C', 300}, {"TAIL", 'C', 2}};
    t.records = {std::string(299, 'x') + "yZZ"};
    ASSERT_EQ(dbf_open(put(t.bytes()).c_str()), 0);
    EXPECT_EQ(dbf_field_length(1), 300);
    EXPECT_EQ(read_text(1, 1), std::string(299, 'x') + "y");
    EXPECT_EQ(read_text(1, 2), "ZZ");
}

TEST_F(DbfTest, WriteConversions) {
    TableBytes t;
    t.fields = {{"AA", 'C', 5}, {"HEX", 'C', 4}};
    // The fillers # and $ show which bytes each write replaces and that padding is written as
    // spaces.
    t.records = {"#####$$$$"};
    const std::string path = put(t.bytes());
    ASSERT_EQ(dbf_open(path.c_str()), 0);
    struct Case {
        const char* what;
        int field;
        char code;
        std::string text;  // for 'S'
        int value;         // for the others
        std::string stored;
    } cases[] = {
        {"long text is cut", 1, 'S', "ABCDEFGH", 0, "ABCDE"},
        {"short text is padded", 1, 'S', "ab", 0, "ab   "},
        {"empty text blanks the field", 1, 'S', "", 0, "     "},
        {"number left-aligned", 1, 'D', "", 42, "42   "},
        {"negative number", 1, 'D', "", -123, "-123 "},
        {"one character", 1, 'C', "", 'Z', "Z    "},
        {"-1 as hexadecimal", 2, 'X', "", -1, "FFFF"},
        {"hexadecimal upper case", 2, 'X', "", 0xab, "AB  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Text goes through dbf_write_field as a pointer; C, D and X go through dbf_write_value as
        // an int.
        const int result = c.code == 'S' ? dbf_write_field(1, c.field, 'S', c.text.c_str())
                                         : dbf_write_value(1, c.field, c.code, c.value);
        EXPECT_EQ(result, 0);
        // Each case reads back with 'S', so stored is the whole field with its padding; -1 as 'X'
        // gives four digits, FFFF.
        EXPECT_EQ(read_text(1, c.field), c.stored);
    }
    // A code outside CDXS writes nothing.
    EXPECT_EQ(dbf_write_field(1, 1, 'Q', "zz"), -1);
    // Writes refuse an unknown code with 11, where reads use 7.
    EXPECT_EQ(dbf_error, 11);
    dbf_close();
    // Only the field bytes changed: the deletion flag and the other field stay.
    const std::string after = host_bytes();
    // Ten bytes: the flag, then the last value of each field, Z from the one-character case and AB
    // from the last hexadecimal case.
    EXPECT_EQ(after.substr(t.header_length(), 10), std::string(" Z    AB  "));
}

TEST_F(DbfTest, WritingPastTheEndAppendsBlankRecords) {
    TableBytes t;
    t.fields = {{"KEY", 'C', 3}, {"VAL", 'C', 2}};
    t.records = {"k1 v1"};
    const std::string path = put(t.bytes());
    ASSERT_EQ(dbf_open(path.c_str()), 0);
    // Record 4 of a 1-record table: records 2 and 3 are added blank, and record 4 gets zz in VAL.
    ASSERT_EQ(dbf_write_field(4, 2, 'S', "zz"), 0) << dbf_error;
    EXPECT_EQ(dbf_record_count(), 4);
    dbf_close();
    const std::string after = host_bytes();
    DosDateTime now{};
    dos_gettime(&now);
    // Header bytes 1 to 3 hold the date of the last change, with the year counted from 1900; byte
    // 4 is the low byte of the record count.
    EXPECT_EQ(static_cast<unsigned char>(after[1]), now.year - 1900);
    EXPECT_EQ(after[2], now.month);
    EXPECT_EQ(after[3], now.day);
    EXPECT_EQ(static_cast<unsigned char>(after[4]), 4);
    const std::string records = after.substr(t.header_length());
    // Each record is 1 + 3 + 2 = 6 bytes, so the two blank records take 12 spaces; record 4 is its
    // flag, three blank KEY bytes and zz, then the end marker.
    EXPECT_EQ(records, " k1 v1" + std::string(12, ' ') + "    zz\x1A");
}

TEST_F(DbfTest, EmptyTableFindsNothingAndAppendsARecordOfSpaces) {
    TableBytes t;
    t.fields = {{"KEY", 'C', 3}, {"NUM", 'N', 4}};
    const std::string path = put(t.bytes());
    ASSERT_EQ(dbf_open(path.c_str()), 0);
    EXPECT_EQ(dbf_record_count(), 0);
    // On an empty table every find returns 0 with 10, even an empty text, which otherwise matches
    // the first record.
    EXPECT_EQ(dbf_find_string(1, 'S', ""), 0);
    EXPECT_EQ(dbf_error, 10);
    EXPECT_EQ(dbf_find_char(1, 'C', ' '), 0);
    EXPECT_EQ(dbf_error, 10);
    EXPECT_EQ(dbf_find_number(2, 'D', 0), 0);
    EXPECT_EQ(dbf_error, 10);
    // Append returns the new record's number.
    EXPECT_EQ(dbf_append(), 1);
    EXPECT_EQ(read_text(1, 1), "   ");
    dbf_close();
    // The new record is 8 spaces: the flag, 3 for KEY and 4 for NUM, the numeric field included.
    EXPECT_EQ(host_bytes().substr(t.header_length()), std::string(8, ' ') + "\x1A");
}

TEST_F(DbfTest, FindStringIsPrefixAndCaseSensitive) {
    ASSERT_EQ(dbf_open(put(paths_table().bytes()).c_str()), 0);
    // ДИСК matches the start of record 2's 20-character key.
    EXPECT_EQ(dbf_find_string(1, 'S', "ДИСК"_cp), 2);
    EXPECT_EQ(dbf_find_string(1, 'S', "диск"_cp), 0);
    EXPECT_EQ(dbf_error, 10);
    EXPECT_EQ(dbf_find_string(1, 'S', "ПУТЬ К КОВРА-КАДРАМ"_cp), 3);
    EXPECT_EQ(read_text(3, 2), std::string(40, ' '));
    // An empty text matches the first record; a wrong code is error 11.
    EXPECT_EQ(dbf_find_string(1, 'S', ""), 1);
    // Each find accepts only its own codes: 'C' is refused for a string search and 'S' for a
    // number search, both with 11.
    EXPECT_EQ(dbf_find_string(1, 'C', "Д"_cp), 0);
    EXPECT_EQ(dbf_error, 11);
    EXPECT_EQ(dbf_find_number(1, 'S', 1), 0);
    EXPECT_EQ(dbf_error, 11);
}

TEST_F(DbfTest, FindNextContinuesAfterTheLastMatchAndReadsDeletedRecords) {
    TableBytes t;
    t.fields = {{"KEY", 'C', 2}, {"NUM", 'N', 3}};
    // With flagged set, each record string begins with its own flag byte; '*' marks record 2 as
    // deleted.
    t.flagged = true;
    t.records = {" a  1", "*b  2", " a  1", " c   ", " a  1"};
    ASSERT_EQ(dbf_open(put(t.bytes()).c_str()), 0);
    EXPECT_EQ(dbf_find_char(1, 'C', 'b'), 2);  // deleted record found
    EXPECT_EQ(dbf_find_char(1, 'C', 'a'), 1);
    // find_next repeats the last search from the record after the last match: 1, then 3, then 5,
    // then 0 with 10.
    EXPECT_EQ(dbf_find_next(), 3);
    EXPECT_EQ(dbf_find_next(), 5);
    EXPECT_EQ(dbf_find_next(), 0);
    EXPECT_EQ(dbf_error, 10);
    dbf_find_reset();
    // After a reset, a char search starts over at record 1 with the same character, unlike the
    // string search at the end.
    EXPECT_EQ(dbf_find_next(), 1);
    // A number search stops at the first blank field (record 4), error 7.
    EXPECT_EQ(dbf_find_number(2, 'D', 2), 2);
    EXPECT_EQ(dbf_find_next(), 0);
    EXPECT_EQ(dbf_error, 7);
    // No field reads as 7 before the blank one in record 4, so this search also ends with 7.
    EXPECT_EQ(dbf_find_number(2, 'X', 7), 0);
    EXPECT_EQ(dbf_error, 7);
    // A search that found nothing leaves record 1 as the last match.
    EXPECT_EQ(dbf_find_string(1, 'S', "zz"), 0);
    EXPECT_EQ(dbf_find_next(), 0);
    // After a reset the text of a string search is released.
    EXPECT_EQ(dbf_find_string(1, 'S', "a"), 1);
    dbf_find_reset();
    // The reset dropped the string search's text, so find_next has nothing to repeat and fails
    // with 11.
    EXPECT_EQ(dbf_find_next(), 0);
    EXPECT_EQ(dbf_error, 11);
}

TEST_F(DbfTest, StateErrors) {
    const std::string path = put(paths_table().bytes());
    char buf[64];
    struct Case {
        const char* what;
        std::function<int()> call;
        int error;
    } closed[] = {
        {"read", [&] { return dbf_read_field(1, 1, 'S', buf); }, 9},
        {"write", [] { return dbf_write_field(1, 1, 'S', "x"); }, 9},
        {"append", [] { return static_cast<int>(dbf_append()); }, 9},
        {"write header", [] { return dbf_write_header(); }, 9},
        {"field length", [] { return dbf_field_length(1); }, 9},
        {"check field", [] { return dbf_check_field(1, "KEY", 'C', 20, 0); }, 9},
        {"define field", [] { return dbf_define_field(1, "KEY", 'C', 20, 0); }, 8},
        {"create", [] { return dbf_create("C:\\NEW.DBF"); }, 8},
    };
    // Every call here returns -1 on the closed table. Reads, writes and queries give 9, while
    // defining and creating give 8, the code the calls below get when made in the wrong state.
    for (const Case& c : closed) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(dbf_error, c.error);
    }
    // A find on a closed table returns 0, not -1, with 9.
    EXPECT_EQ(dbf_find_string(1, 'S', "x"), 0);
    EXPECT_EQ(dbf_error, 9);
    ASSERT_EQ(dbf_open(path.c_str()), 0);
    // A second open is refused with 8, and the first stays open.
    EXPECT_EQ(dbf_open(path.c_str()), -1);
    EXPECT_EQ(dbf_error, 8);
    EXPECT_EQ(dbf_define_begin(2), -1);
    EXPECT_EQ(dbf_error, 8);
    EXPECT_EQ(read_text(1, 2), pad("1999", 40));  // still open and usable
    dbf_close();
    // While a definition is begun, open is refused with 8 as well.
    ASSERT_EQ(dbf_define_begin(1), 0);
    EXPECT_EQ(dbf_open(path.c_str()), -1);
    EXPECT_EQ(dbf_error, 8);
    dbf_close();  // releases the definition
    // Close ended the definition, so define_field is again refused with 8.
    EXPECT_EQ(dbf_define_field(1, "KEY", 'C', 20, 0), -1);
    EXPECT_EQ(dbf_error, 8);
}

TEST_F(DbfTest, PositionCheckFindResetAndEmptyExtendKeepTheLastCode) {
    ASSERT_EQ(dbf_open(put(paths_table().bytes()).c_str()), 0);
    EXPECT_EQ(dbf_find_string(1, 'S', "НЕТ"_cp), 0);
    ASSERT_EQ(dbf_error, 10);
    // A passing check returns 0 and leaves dbf_error at 10 from the failed find.
    EXPECT_EQ(dbf_check_position(3, 2), 0);
    EXPECT_EQ(dbf_error, 10);
    dbf_find_reset();
    EXPECT_EQ(dbf_error, 10);
    // Extending to 2 records when 3 exist returns 2 and adds nothing.
    EXPECT_EQ(dbf_extend(2), 2);
    EXPECT_EQ(dbf_error, 10);
    EXPECT_EQ(dbf_record_count(), 3);
    // Failed checks set their own codes.
    EXPECT_EQ(dbf_check_position(4, 1), -1);
    EXPECT_EQ(dbf_error, 10);
    EXPECT_EQ(dbf_check_position(3, 3), -1);
    EXPECT_EQ(dbf_error, 7);
}

TEST_F(DbfTest, ShortOfMemoryGivesCodeThreeAndChangesNothing) {
    TableBytes t = paths_table();
    const std::string path = put(t.bytes());
    // With no memory, open fails with 3 and leaves the table closed.
    host_memory_reset(0);
    EXPECT_EQ(dbf_open(path.c_str()), -1);
    EXPECT_EQ(dbf_error, 3);
    EXPECT_EQ(dbf_read_field(1, 1, 'S', nullptr), -1);
    EXPECT_EQ(dbf_error, 9);  // left closed
    // define_begin also fails with 3 and leaves no definition begun, so define_field then meets
    // the closed state and gives 8.
    EXPECT_EQ(dbf_define_begin(2), -1);
    EXPECT_EQ(dbf_error, 3);
    EXPECT_EQ(dbf_define_field(1, "KEY", 'C', 3, 0), -1);
    EXPECT_EQ(dbf_error, 8);  // back to closed

    // -1 restores plenty of memory for the open; then memory is taken away again for the calls
    // that need it.
    host_memory_reset(-1);
    ASSERT_EQ(dbf_open(path.c_str()), 0);
    host_memory_reset(0);
    std::int16_t d = 5;
    EXPECT_EQ(dbf_read_field(1, 2, 'D', &d), -1);
    EXPECT_EQ(dbf_error, 3);
    EXPECT_EQ(d, 5);
    EXPECT_EQ(dbf_find_string(1, 'S', "ДИСК"_cp), 0);
    EXPECT_EQ(dbf_error, 3);
    EXPECT_EQ(dbf_append(), -1);
    EXPECT_EQ(dbf_error, 3);
    // Record 6 would need records 4 to 6 appended; failing for memory appends none, so the count
    // stays 3.
    EXPECT_EQ(dbf_write_field(6, 1, 'S', "x"), -1);
    EXPECT_EQ(dbf_error, 3);
    EXPECT_EQ(dbf_record_count(), 3);
    dbf_close();
    // Close after only failed calls writes nothing, not even the header date or an end marker.
    EXPECT_EQ(host_bytes(), t.bytes());
}
