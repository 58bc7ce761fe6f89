// The one-shot keyed lookup.
#include "dbf/dbf_lookup.h"
#include "dbf/dbf_table.h"
#include "dbf_fixture.h"
#include "host/dos.h"

using namespace dbf_test;

namespace {

// A version table: field 1 a 3-character key, field 4 the version.
TableBytes version_table() {
    TableBytes t;
    t.fields = {{"KOD", 'C', 3}, {"NAME", 'C', 6}, {"NN", 'N', 2}, {"VER", 'C', 5}};
    t.flagged = true;
    t.records = {" 1  ZARP  109.2  ", "*17 KADR  119.6  ", " 1  COPY  126.4  "};
    return t;
}

}  // namespace

TEST_F(DbfTest, LookupReadFindsTheFirstRecordWithTheWholeKey) {
    const std::string path = put(version_table().bytes());
    struct Case {
        const char* what;
        const char* key;
        int key_field;
        int value_field;
        int result;
        const char* value;
    } cases[] = {
        {"first of two equal keys, trailing spaces kept", "1  ", 1, 4, 0, "9.2  "},
        {"deleted record compared like any other", "17 ", 1, 4, 0, "9.6  "},
        {"key without its trailing spaces", "1", 1, 4, -1, ""},
        {"value before the key field", "KADR  ", 2, 1, 0, "17 "},
        {"numeric field length from byte 16", "12", 3, 2, 0, "COPY  "},
        {"field number 0", "1  ", 0, 4, -1, ""},
        {"field number beyond the descriptors", "1  ", 1, 5, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char value[64] = {};
        EXPECT_EQ(dbf_lookup_read(path.c_str(), value, c.key, c.key_field, c.value_field), c.result);
        EXPECT_STREQ(value, c.value);
    }
    EXPECT_EQ(host_bytes(), version_table().bytes());
}

TEST_F(DbfTest, LookupWriteAndModes) {
    const std::string path = put(version_table().bytes());
    EXPECT_EQ(dbf_lookup_write(path.c_str(), "9.7  ", "17 ", 1, 4), 0);
    char value[16] = {};
    EXPECT_EQ(dbf_lookup(0, path.c_str(), value, "17 ", 1, 4), 0);
    EXPECT_STREQ(value, "9.7  ");
    char other[] = "0.1  ";
    EXPECT_EQ(dbf_lookup(1, path.c_str(), other, "1  ", 1, 4), 0);
    const std::string before = host_bytes();
    EXPECT_EQ(dbf_lookup(2, path.c_str(), other, "1  ", 1, 4), -1);
    EXPECT_EQ(dbf_lookup(1, path.c_str(), other, "99 ", 1, 4), -1);
    EXPECT_EQ(host_bytes(), before);
    std::string expected = version_table().bytes();
    const std::size_t records = version_table().header_length();
    expected.replace(records + 12, 5, "0.1  ");
    expected.replace(records + 17 + 12, 5, "9.7  ");
    EXPECT_EQ(before, expected);
}

TEST_F(DbfTest, LookupWithoutRecordsOrOnAWriteProtectedTable) {
    TableBytes empty = version_table();
    empty.records.clear();
    char value[16] = {};
    EXPECT_EQ(dbf_lookup_read(put(empty.bytes(), "EMPTY.DBF").c_str(), value, "1  ", 1, 4), -1);

    const std::string path = put(version_table().bytes());
    ASSERT_EQ(dos_setfileattr(path.c_str(), FA_RDONLY), 0);
    EXPECT_EQ(dbf_lookup_read(path.c_str(), value, "17 ", 1, 4), 0);
    EXPECT_STREQ(value, "9.6  ");
    EXPECT_EQ(dbf_lookup_write(path.c_str(), "1.0  ", "17 ", 1, 4), -1);
    EXPECT_EQ(dbf_lookup(0, path.c_str(), value, "17 ", 1, 4), -1);
    EXPECT_EQ(host_bytes(), version_table().bytes());
    EXPECT_EQ(dbf_lookup_read("C:\\MISSING.DBF", value, "17 ", 1, 4), -1);
}

TEST_F(DbfTest, LookupIsIndependentOfTheOpenTable) {
    const std::string path = put(version_table().bytes());
    ASSERT_EQ(dbf_open(path.c_str()), 0);
    char value[16] = {};
    EXPECT_EQ(dbf_lookup_read(path.c_str(), value, "1  ", 1, 2), 0);
    EXPECT_STREQ(value, "ZARP  ");
    EXPECT_EQ(dbf_read_field(2, 2, 'S', value), 0);
    EXPECT_STREQ(value, "KADR  ");
}

TEST_F(DbfTest, LookupScanEndsWithTheFileWhateverTheCountClaims) {
    // An empty key field and a count near 2^32: the scan must stop at the
    // end of the file instead of stepping through four billion records.
    TableBytes t;
    t.fields = {{"KEY", 'C', 0}, {"VAL", 'C', 2}};
    t.records = {"ab"};
    std::string content = t.bytes();
    put32(content, 4, 0xFFFFFFFFu);
    const std::string path = put(content);
    char value[8] = {};
    EXPECT_EQ(dbf_lookup_read(path.c_str(), value, "zz", 1, 2), -1);
    EXPECT_EQ(dbf_lookup_read(path.c_str(), value, "", 1, 2), 0);
    EXPECT_STREQ(value, "ab");
}

TEST_F(DbfTest, LookupFindsKeysAcrossReadBlocks) {
    // 4000 records of 44 bytes after a 130-byte header: the scan reads
    // several 64 KiB blocks, and every key is asked for. The first block
    // ends 22 bytes into record 1486: with the key first, that record's
    // value lies beyond the block; with the key after a 14-byte name, its
    // key field is cut by the block's end.
    for (bool key_first : {true, false}) {
        SCOPED_TRACE(key_first ? "key first" : "key after the name");
        TableBytes t;
        const int key_field = key_first ? 1 : 2;
        if (key_first) t.fields = {{"KEY", 'C', 8}, {"NAME", 'C', 30}, {"VER", 'C', 5}};
        else t.fields = {{"NAME", 'C', 14}, {"KEY", 'C', 8}, {"VER", 'C', 21}};
        for (int i = 0; i < 4000; ++i) {
            const std::string k = std::to_string(i), v = std::to_string(i % 97);
            if (key_first) t.add({k, "P", v});
            else t.add({"P", k, v});
        }
        ASSERT_EQ(t.header_length(), 130u);
        const std::string path = put(t.bytes());
        for (int i = 0; i < 4000; ++i) {
            char value[32] = {};
            ASSERT_EQ(dbf_lookup_read(path.c_str(), value, pad(std::to_string(i), 8).c_str(), key_field, 3), 0) << i;
            ASSERT_EQ(std::string(value), pad(std::to_string(i % 97), key_first ? 5 : 21)) << i;
        }
        char value[32] = {};
        EXPECT_EQ(dbf_lookup_read(path.c_str(), value, pad("4000", 8).c_str(), key_field, 3), -1);
    }
    // A file cut inside its last record: that record is not found.
    TableBytes t;
    t.fields = {{"KEY", 'C', 8}, {"NAME", 'C', 30}, {"VER", 'C', 5}};
    for (int i = 0; i < 4000; ++i) t.add({std::to_string(i), "P", "V"});
    const std::string path = put(t.bytes().substr(0, t.header_length() + 3999 * 44 + 5));
    char value[8] = {};
    EXPECT_EQ(dbf_lookup_read(path.c_str(), value, pad("3999", 8).c_str(), 1, 3), -1);
    EXPECT_EQ(dbf_lookup_read(path.c_str(), value, pad("3998", 8).c_str(), 1, 3), 0);
    // Cut after the key field of the last record but inside its value.
    put(t.bytes().substr(0, t.header_length() + 3999 * 44 + 12));
    EXPECT_EQ(dbf_lookup_read(path.c_str(), value, pad("3999", 8).c_str(), 1, 3), -1);
}

TEST_F(DbfTest, LookupInRecordsAsLongAsAReadBlock) {
    // Records of 30,000 and 65,000 bytes, the key at either end of the
    // record: few records a block, a key field far from the next record's
    // start, and values on the other side of a block's end.
    for (std::size_t filler : {29990u, 64990u}) {
        TableBytes t;
        t.fields = {{"KEY", 'C', 4}, {"FILL", 'C', static_cast<int>(filler)}, {"VAL", 'C', 5}};
        for (int i = 0; i < 9; ++i)
            t.records.push_back(pad("K" + std::to_string(i), 4) + std::string(filler, 'K') + pad("V" + std::to_string(i), 5));
        const std::string path = put(t.bytes());
        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE(std::to_string(filler) + " bytes between key and value, record " + std::to_string(i));
            char value[8] = {};
            ASSERT_EQ(dbf_lookup_read(path.c_str(), value, pad("K" + std::to_string(i), 4).c_str(), 1, 3), 0);
            EXPECT_EQ(std::string(value), pad("V" + std::to_string(i), 5));
            ASSERT_EQ(dbf_lookup_read(path.c_str(), value, pad("V" + std::to_string(i), 5).c_str(), 3, 1), 0);
            EXPECT_EQ(std::string(value), pad("K" + std::to_string(i), 4));
        }
        EXPECT_EQ(dbf_lookup_write(path.c_str(), "W8   ", "K8  ", 1, 3), 0);
        std::string expected = t.bytes();
        expected.replace(t.header_length() + 8 * (filler + 10) + 5 + filler, 5, "W8   ");
        EXPECT_EQ(host_bytes(), expected);
    }
}

TEST_F(DbfTest, LookupStepsOverWhatTheHeaderHoldsAfterItsDescriptors) {
    // Headers longer than their descriptors (a backlink area, padding): the
    // records begin where the header length says, whatever the fields
    // asked for, with padding shorter and longer than a read block.
    TableBytes t;
    t.fields = {{"KEY", 'C', 8}, {"NAME", 'C', 30}, {"VER", 'C', 5}};
    for (int i = 0; i < 3000; ++i) t.records.push_back(pad(std::to_string(i), 8) + pad("P" + std::to_string(i), 30) + pad(std::to_string(i % 97), 5));
    const std::string plain = t.bytes();
    for (std::size_t extra : {0u, 1u, 263u, 65000u}) {
        std::string bytes = plain;
        bytes.insert(t.header_length(), std::string(extra, 'x'));
        const std::size_t length = t.header_length() + extra;
        bytes[8] = static_cast<char>(length & 0xFF);
        bytes[9] = static_cast<char>(length >> 8);
        const std::string path = put(bytes);
        for (int i : {0, 1488, 1489, 2999}) {
            SCOPED_TRACE(std::to_string(extra) + " bytes after the descriptors, record " + std::to_string(i));
            char value[40] = {};
            ASSERT_EQ(dbf_lookup_read(path.c_str(), value, pad(std::to_string(i), 8).c_str(), 1, 3), 0);
            EXPECT_EQ(std::string(value), pad(std::to_string(i % 97), 5));
            ASSERT_EQ(dbf_lookup_read(path.c_str(), value, pad(std::to_string(i), 8).c_str(), 1, 2), 0);
            EXPECT_EQ(std::string(value), pad("P" + std::to_string(i), 30));
            ASSERT_EQ(dbf_lookup_read(path.c_str(), value, pad("P" + std::to_string(i), 30).c_str(), 2, 1), 0);
            EXPECT_EQ(std::string(value), pad(std::to_string(i), 8));
        }
    }
}

TEST_F(DbfTest, LookupComparesTheKeyFieldAsText) {
    // The field's text ends at its first zero byte; only the key field of a
    // record counts, wherever else the key's bytes stand.
    TableBytes t;
    t.fields = {{"NAME", 'C', 20}, {"VAL", 'C', 6}, {"CODE", 'C', 4}};
    t.records = {
        pad("ТЕКУЩИЙ МЕСЯЦ РАБОТЫ"_cp, 20) + "ABCD03" + "AB  ",
        pad("ТЕКУЩИЙ ГОД"_cp, 20) + "1999  " + std::string("AB\0\0", 4),
        pad("AB", 20) + "ABCD  " + "ABCD",
        pad("ТЕКУЩИЙ ГОД"_cp, 20) + "2000  " + "Z   ",
    };
    const std::string path = put(t.bytes());
    struct Case {
        const char* what;
        std::string key;
        int key_field;
        int value_field;
        int result;
        std::string value;
    } cases[] = {
        {"keys alike in their first eight bytes, first of two", pad("ТЕКУЩИЙ ГОД"_cp, 20), 1, 2, 0, "1999  "},
        {"a field text ended by zero bytes", "AB", 3, 2, 0, "1999  "},
        {"the key's bytes in another field of an earlier record", "ABCD", 3, 2, 0, "ABCD  "},
        {"a key that fills the field", "Z   ", 3, 2, 0, "2000  "},
        {"a key longer than the field", "ABCD ", 3, 2, -1, ""},
        {"a key that is the start of a field's text", "ТЕКУЩИЙ"_cp, 1, 2, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char value[64] = {};
        EXPECT_EQ(dbf_lookup_read(path.c_str(), value, c.key.c_str(), c.key_field, c.value_field), c.result);
        EXPECT_EQ(std::string(value), c.value);
    }
}
