// Defining and creating tables, then filling them.
#include <cstring>

#include "dbf/dbf_table.h"
#include "dbf_fixture.h"
#include "host/bios.h"
#include "host/dos.h"

using namespace dbf_test;

TEST_F(DbfTest, CreateWritesAnEmptyDbaseThreeTable) {
    ASSERT_EQ(dbf_define_begin(3), 0);
    ASSERT_EQ(dbf_define_field(1, "NAME", 'C', 300, 0), 0);
    ASSERT_EQ(dbf_define_field(2, "YEAR", 'N', 4, 0), 0);
    ASSERT_EQ(dbf_define_field(3, "PRICE", 'N', 8, 2), 0);
    ASSERT_EQ(dbf_create("C:\\new.dbf"), 0) << dbf_error;
    EXPECT_EQ(dbf_error, 0);
    EXPECT_EQ(dbf_open("C:\\NEW.DBF"), 0);  // left closed by create
    dbf_close();

    const std::string bytes = host_bytes("NEW.DBF");
    ASSERT_EQ(bytes.size(), 32u * 3 + 34 + 1);
    DosDateTime now{};
    dos_gettime(&now);
    // The header's first twelve bytes: version 3, the date as year since 1900, month and day, a
    // zero record count in four bytes, then header and record lengths low byte first, so 313
    // becomes 57 + 1 * 256.
    const std::string header_start = {3, static_cast<char>(now.year - 1900), static_cast<char>(now.month),
                                      static_cast<char>(now.day), 0, 0, 0, 0, static_cast<char>(130), 0,
                                      static_cast<char>(57), 1};
    EXPECT_EQ(bytes.substr(0, 12), header_start);  // 32 * 3 + 34 = 130; 1 + 300 + 4 + 8 = 313
    EXPECT_EQ(bytes.substr(12, 20), std::string(20, '\0'));
    std::string name_desc(32, '\0');
    name_desc.replace(0, 4, "NAME");
    name_desc[11] = 'C';
    // The 300-character length takes two bytes: 300 = 0x012C, stored as 0x2C then 0x01.
    name_desc[16] = 0x2C;
    name_desc[17] = 0x01;
    EXPECT_EQ(bytes.substr(32, 32), name_desc);
    // The descriptor at offset 96 is the third one, PRICE: numeric, length 8, two decimals.
    EXPECT_EQ(bytes[96 + 11], 'N');
    EXPECT_EQ(bytes[96 + 16], 8);
    EXPECT_EQ(bytes[96 + 17], 2);
    // Offset 128 holds the descriptor terminator; the byte after it brings the header to 130, and
    // 0x1A closes the empty table.
    EXPECT_EQ(bytes.substr(128), std::string("\x0D\x00\x1A", 3));

    ASSERT_EQ(dbf_open("C:\\NEW.DBF"), 0);
    EXPECT_EQ(dbf_check_field(1, "NAME", 'C', 300, 0), 0);
    EXPECT_EQ(dbf_check_field(3, "PRICE", 'N', 8, 2), 0);
    EXPECT_EQ(dbf_write_field(1, 1, 'S', "Книга"_cp), 0);
    EXPECT_EQ(dbf_write_value(1, 2, 'D', 1999), 0);
    dbf_close();
    const std::string filled = host_bytes("NEW.DBF");
    // Writing to record 1 of an empty table appended it, so the file grows by one 313-byte record.
    EXPECT_EQ(filled.size(), 130u + 313 + 1);
    EXPECT_EQ(filled.substr(130, 6), " " + std::string("Книга"_cp));
    // Offset 431 = 130 + 1 deletion flag + 300 name bytes, where YEAR begins.
    EXPECT_EQ(filled.substr(431, 4), "1999");
    EXPECT_EQ(filled.back(), '\x1A');
}

TEST_F(DbfTest, CreateRefusals) {
    kit_test::write_file(dir / "OLD.DBF", "x");
    std::filesystem::create_directories(dir / "UTIL");
    kit_test::write_file(dir / "UTIL" / "ONPATH.DBF", "x");
    // With C:\UTIL on PATH, the bare name ONPATH.DBF resolves to the existing file and is refused
    // like it.
    ASSERT_EQ(dos_putenv("PATH=C:\\DOS;C:\\UTIL"), 0);
    struct Case {
        const char* what;
        const char* path;
        int error;
    } cases[] = {
        {"the file exists", "C:\\OLD.DBF", 5},
        {"the name exists along PATH", "ONPATH.DBF", 5},
        {"the directory is missing", "C:\\NODIR\\X.DBF", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(dbf_define_begin(1), 0);
        ASSERT_EQ(dbf_define_field(1, "KEY", 'C', 3, 0), 0);
        EXPECT_EQ(dbf_create(c.path), -1);
        EXPECT_EQ(dbf_error, c.error);
        // The definition stays in place.
        EXPECT_EQ(dbf_define_begin(1), -1);
        EXPECT_EQ(dbf_error, 8);
        // Closing drops the pending definition, so the next case's dbf_define_begin succeeds.
        dbf_close();
    }
    EXPECT_EQ(kit_test::read_file(dir / "OLD.DBF"), "x");
    // Field names of more than 10 characters, fields never defined.
    ASSERT_EQ(dbf_define_begin(2), 0);
    EXPECT_EQ(dbf_define_field(1, "ELEVENCHARS", 'C', 3, 0), -1);
    EXPECT_EQ(dbf_error, 7);
    // Ten characters is the longest name accepted; field 2 is never defined, so the create that
    // follows fails with code 7 and leaves no file.
    EXPECT_EQ(dbf_define_field(1, "TENCHARSXX", 'C', 3, 0), 0);
    EXPECT_EQ(dbf_create("C:\\HALF.DBF"), -1);
    EXPECT_EQ(dbf_error, 7);
    dbf_close();
    EXPECT_FALSE(std::filesystem::exists(dir / "HALF.DBF"));
}

TEST_F(DbfTest, CreateOnAFullDiskLeavesNoTableAndARetryWorks) {
    // The test-only hook: writes on C: stop after 100 bytes.
    setenv("KIT_TEST_DISK_FULL", "C:100", 1);
    host_fs_reset();
    std::string error;
    ASSERT_TRUE(host_add_medium('C', dir.path.string(), error)) << error;
    // The 100-byte limit stays on C: after the variable is removed, until host_fs_reset rebuilds
    // the medium.
    unsetenv("KIT_TEST_DISK_FULL");
    ASSERT_EQ(dbf_define_begin(4), 0);
    // Four descriptors make a 162-byte header (32 + 4 * 32 + 2), past the 100-byte limit.
    for (int f = 1; f <= 4; ++f) ASSERT_EQ(dbf_define_field(f, ("F" + std::to_string(f)).c_str(), 'C', 10, 0), 0);
    EXPECT_EQ(dbf_create("C:\\FULL.DBF"), -1);
    EXPECT_EQ(dbf_error, 4);  // an input or output error
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));

    host_fs_reset();
    ASSERT_TRUE(host_add_medium('C', dir.path.string(), error)) << error;
    ASSERT_EQ(dbf_define_begin(1), 0);
    ASSERT_EQ(dbf_define_field(1, "KEY", 'C', 3, 0), 0);
    EXPECT_EQ(dbf_create("C:\\FULL.DBF"), 0) << dbf_error;
    // One field gives a 66-byte header (32 + 32 + 2) plus the closing 0x1A.
    EXPECT_EQ(host_bytes("FULL.DBF").size(), 32u + 32 + 2 + 1);
}
