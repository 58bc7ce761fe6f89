// Version tables read through the temporary copy, the installation check and
// the numeric settings that end the run when a table is damaged.
#include <cstring>

#include "host/cp866.h"
#include "host/kit_format.h"
#include "preserve/number_field.h"
#include "preserve/version_records.h"
#include "preserve_fixture.h"

namespace preserve_test {
namespace {

// Two records with the wanted one second, so a lookup must pass over a record whose KOD differs.
// The key is matched against the whole three-character KOD field, blanks included.
std::string version_table(const std::string& key, const std::string& version) {
    return dbf_bytes({{"KOD", 'C', 3}, {"NAME", 'C', 10}, {"DATA", 'D', 8}, {"VERS", 'C', 4}},
                     {{"5  ", "other", "19990101", "1.1"}, {key, "main", "19990101", version}});
}

class VersionRecords : public DrivesTest {
protected:
    // The temporary copy is looked for under both letter cases, so the check holds whichever case
    // the reader gives it.
    bool temporary_copy_left() { return fs::exists(c_dir / "VERS.CDX") || fs::exists(c_dir / "vers.cdx"); }
};

TEST_F(VersionRecords, VersionTextBecomesTwoDigitNumber) {
    // "9.2" gives 92 and "9" gives 9, while a leading blank, a leading letter or an empty text
    // gives 0, and "10.1" gives only 1.
    struct Case { const char* value; int expected; } cases[] = {
        {"9.2", 92}, {"6.4", 64}, {"9.6", 96},
        {" 9.2", 0},    // a blank and the point
        {"10.1", 1},    // the digit one and the point
        {"9", 9}, {"", 0}, {"x.2", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(version_number(c.value), c.expected) << '"' << c.value << '"';
        // Each value is also stored in a table and read back, so the direct parse and the table
        // path must agree, and no copy may outlive the read.
        write_file(c_dir / "STAND55B.DBF", version_table("1  ", c.value));
        EXPECT_EQ(read_installed_version("stand55b.dbf", "1  "), c.expected) << '"' << c.value << '"';
        EXPECT_FALSE(temporary_copy_left());
    }
}

TEST_F(VersionRecords, ScrambledAndPlainTablesGiveTheSameNumber) {
    std::string plain = version_table("17 ", "9.6");
    write_file(c_dir / "STAND55A.DBF", plain);
    EXPECT_EQ(read_installed_version("stand55a.dbf", "17 "), 96);
    // The same bytes, scrambled, must still give 96.
    write_file(c_dir / "STAND55A.DBF", scrambled(plain));
    EXPECT_EQ(read_installed_version("stand55a.dbf", "17 "), 96);
    EXPECT_FALSE(temporary_copy_left());
    // The stored table itself stays scrambled.
    EXPECT_EQ(read_file(c_dir / "STAND55A.DBF"), scrambled(plain));
}

TEST_F(VersionRecords, FailuresGiveCodesAndNeverLeaveTheCopy) {
    write_file(c_dir / "STAND55B.DBF", version_table("1  ", "9.2"));
    // A missing table gives 63. A table that is present but yields no record gives -1, whether the
    // key lacks its padding, the key is absent, or the header is cut to two bytes.
    EXPECT_EQ(read_installed_version("stand55z.dbf", "2  "), 63);       // no table
    EXPECT_FALSE(temporary_copy_left());
    EXPECT_EQ(read_installed_version("stand55b.dbf", "1"), -1);         // key without its blanks
    EXPECT_EQ(read_installed_version("stand55b.dbf", "2  "), -1);       // no such record
    write_file(c_dir / "STAND55N.DBF", std::string("\x03\x01", 2));    // cut short
    EXPECT_EQ(read_installed_version("stand55n.dbf", "1  "), -1);
    EXPECT_FALSE(temporary_copy_left());
    // A stale copy from an earlier run is replaced, and removed too.
    write_file(c_dir / "VERS.CDX", "stale");
    EXPECT_EQ(read_installed_version("stand55b.dbf", "1  "), 92);
    EXPECT_FALSE(temporary_copy_left());
}

TEST_F(VersionRecords, PatternTakesTheFirstMatch) {
    write_file(c_dir / "STAND55B.DBF", version_table("1  ", "6.4"));
    // STAND55B.DBF is the only file here that the wildcard name matches.
    EXPECT_EQ(read_installed_version("stand55?.dbf", "1  "), 64);
}

TEST_F(VersionRecords, InstallationCheckCodesInOrder) {
    fs::path dir = c_dir / "KOVRA";
    fs::create_directories(dir);
    // The code depends on what is present. No directory gives -1. A table without an index gives
    // 267. An .NTX index without STAND55B.DBF gives 16. A .CDX index with STAND55B.DBF but no
    // STAND55K.DBF gives 32. Once STAND55K.DBF exists, the code is 48.
    EXPECT_EQ(check_installation(2, "\\NOPE\\", "stand55k.dbf"), -1);
    write_file(dir / "STAND55B.DBF", version_table("1  ", "9.2"));
    EXPECT_EQ(check_installation(2, "\\KOVRA\\", "stand55k.dbf"), 267);   // the index test comes first
    write_file(dir / "ACCOUNTS.NTX", "x");
    fs::remove(dir / "STAND55B.DBF");
    EXPECT_EQ(check_installation(2, "\\KOVRA\\", "stand55k.dbf"), 16);
    fs::remove(dir / "ACCOUNTS.NTX");
    write_file(dir / "ACCOUNTS.CDX", "x");
    write_file(dir / "STAND55B.DBF", version_table("1  ", "9.2"));
    EXPECT_EQ(check_installation(2, "\\KOVRA\\", "stand55k.dbf"), 32);
    // 48 whatever the record holds: readable, missing, or a damaged table.
    write_file(dir / "STAND55K.DBF", scrambled(version_table("2  ", "9.2")));
    EXPECT_EQ(check_installation(2, "\\KOVRA\\", "stand55k.dbf"), 48);
    write_file(dir / "STAND55K.DBF", "garbage");
    EXPECT_EQ(check_installation(2, "\\KOVRA\\", "stand55k.dbf"), 48);
    // The check leaves no temporary copy behind and returns with the installation directory as the
    // current one.
    EXPECT_FALSE(fs::exists(dir / "VERS.CDX"));
    char cwd[80] = "";
    ASSERT_NE(dos_getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_STREQ(cwd, "C:\\KOVRA");
}

// KLUCH keys are CP866 text padded to the 20-character field, so every key passed to
// read_number_field carries the same padding.
std::string paths_table(const std::string& year) {
    return dbf_bytes({{"KLUCH", 'C', 20}, {"ZNACH", 'C', 60}},
                     {{"ТЕКУЩИЙ МЕСЯЦ РАБОТЫ"_cp, "  3"}, {"ТЕКУЩИЙ ГОД         "_cp, year}});
}

TEST_F(VersionRecords, NumberFieldReadsDecimalValues) {
    // Leading blanks and a sign are accepted, and reading stops at the first non-digit. 65537
    // wraps to 1, which is 65537 - 65536.
    struct Case { const char* value; int expected; } cases[] = {
        {"1999", 1999}, {"  1998  ", 1998}, {"-12", -12}, {"+7x", 7}, {"65537", 1},
    };
    for (const Case& c : cases) {
        write_file(c_dir / "PATHS.DBF", paths_table(c.value));
        EXPECT_EQ(read_number_field("KOVRA", "paths.dbf", "ТЕКУЩИЙ ГОД         "_cp, 1, 2), c.expected)
            << c.value;
    }
    EXPECT_EQ(read_number_field("KOVRA", "paths.dbf", "ТЕКУЩИЙ МЕСЯЦ РАБОТЫ"_cp, 1, 2), 3);
}

// The run ends through the error dialog after one key; the log keeps the
// context line and the error record.
class NumberFieldFailure : public VersionRecords,
                           public ::testing::WithParamInterface<const char*> {};

// EXPECT_EXIT runs the body in a child process, which must end with code 0 through the error
// dialog answered by the scripted Enter key; reaching exit(99) fails the test. The child writes
// its log into the L: host directory, so the parent can read it afterwards.
TEST_P(NumberFieldFailure, EndsTheRunWithCodeOne) {
    const std::string year = GetParam();
    // In the "no table" case no PATHS.DBF is written, but the directory is still made so the child
    // can change into it.
    if (year != "no table") write_file(c_dir / "KOVRA" / "PATHS.DBF", paths_table(year));
    fs::create_directories(c_dir / "KOVRA");
    EXPECT_EXIT(
        {
            std::string error;
            host_set_key_script("Enter", error);
            dos_chdir("C:\\KOVRA");
            open_log();
            static_cast<void>(read_number_field("KOVRA", "paths.dbf", "ТЕКУЩИЙ ГОД         "_cp, 1, 2));
            std::exit(99);  // must not be reached
        },
        ::testing::ExitedWithCode(0), "");
    std::string log = log_text();
    EXPECT_NE(log.find("Испорчен файл KOVRA\\paths.dbf\n"_cp), std::string::npos) << log;
    EXPECT_NE(log.find("Error! Type=   1"), std::string::npos) << log;
}

// A blank year, a zero, letters and a missing table each end the run, although "-12" and "+7x" are
// accepted as numbers above.
INSTANTIATE_TEST_SUITE_P(DamagedPaths, NumberFieldFailure,
                         ::testing::Values("    ", "0", "abc", "no table"));

}  // namespace
}  // namespace preserve_test
