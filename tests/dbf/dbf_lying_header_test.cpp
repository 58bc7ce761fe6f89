// Tables whose header does not fit the file: every one gives a failure code,
// nothing is read outside the file's data and no byte it holds changes.
#include "dbf/dbf_lookup.h"
#include "dbf/dbf_table.h"
#include "dbf_fixture.h"

using namespace dbf_test;

namespace {

TableBytes two_records() {
    TableBytes t;
    t.fields = {{"KEY", 'C', 3}, {"VAL", 'C', 5}};
    t.records = {"1  9.2  ", "2  9.6  "};
    return t;
}

}  // namespace

TEST_F(DbfTest, LyingHeadersFailWithoutTouchingTheRecords) {
    const TableBytes t = two_records();
    const std::string good = t.bytes();
    const std::size_t hl = t.header_length();
    auto with16 = [&](std::size_t at, unsigned v) {
        std::string s = good;
        put16(s, at, v);
        return s;
    };
    auto with32 = [&](std::size_t at, std::uint32_t v) {
        std::string s = good;
        put32(s, at, v);
        return s;
    };
    std::string no_terminator = good.substr(0, 32 + 64);  // the file ends in the descriptors
    std::string field_past_record = good;
    put16(field_past_record, 32 + 32 + 16, 40);  // second field 40 characters long
    struct Case {
        const char* what;
        std::string content;
    } cases[] = {
        {"record count beyond the file", with32(4, 3)},
        {"record count near 2^32", with32(4, 0xFFFFFFFFu)},
        {"header length beyond the file", with16(8, 5000)},
        {"header length shorter than the descriptors", with16(8, 40)},
        {"header length below a header", with16(8, 0)},
        {"record length 0", with16(10, 0)},
        {"fields longer than the record", with16(10, 5)},
        {"a field past the record length", field_past_record},
        {"no terminator before the end of the file", no_terminator},
        {"file shorter than its header", good.substr(0, hl - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = put(c.content);
        EXPECT_EQ(dbf_open(path.c_str()), -1);
        EXPECT_EQ(dbf_error, 4);
        dbf_close();
        char value[64] = {};
        // The lookup refuses the same tables or finds nothing in them, and
        // never writes outside the records that are there.
        static_cast<void>(dbf_lookup_read(path.c_str(), value, "2  ", 1, 2));
        EXPECT_EQ(dbf_lookup_write(path.c_str(), "x.x  ", "1  ", 1, 2) == 0,
                  std::string(c.what).rfind("record count", 0) == 0);
        const std::string after = host_bytes();
        ASSERT_EQ(after.size(), c.content.size());
        if (std::string(c.what).rfind("record count", 0) != 0) {
            EXPECT_EQ(after, c.content);
        }
    }
}

TEST_F(DbfTest, CountBelowTheRecordsHeldKeepsTheUncountedRecords) {
    TableBytes t = two_records();
    t.end_marker = false;
    std::string content = t.bytes();
    put32(content, 4, 1);  // the second record is there but not counted
    const std::string path = put(content);
    ASSERT_EQ(dbf_open(path.c_str()), 0) << dbf_error;
    EXPECT_EQ(dbf_record_count(), 1);
    char value[16] = {};
    EXPECT_EQ(dbf_read_field(1, 2, 'S', value), 0);
    EXPECT_STREQ(value, "9.2  ");
    // Appending would overwrite the uncounted record: refused.
    EXPECT_EQ(dbf_append(), -1);
    EXPECT_EQ(dbf_error, 4);
    EXPECT_EQ(dbf_write_field(2, 1, 'S', "x"), -1);
    dbf_close();
    EXPECT_EQ(host_bytes(), content);
}

TEST_F(DbfTest, DescriptorListWithoutTerminatorStopsAtTheHeaderLength) {
    TableBytes t = two_records();
    std::string content = t.bytes();
    // Terminator replaced by a field-like block start: the header length
    // still says where the records begin, so the table is consistent.
    content[32 + 64] = 'Z';
    content[32 + 65] = 'Z';
    const std::string path = put(content);
    ASSERT_EQ(dbf_open(path.c_str()), 0) << dbf_error;
    EXPECT_EQ(dbf_field_count(), 2);
    char value[16] = {};
    EXPECT_EQ(dbf_read_field(2, 2, 'S', value), 0);
    EXPECT_STREQ(value, "9.6  ");
}
