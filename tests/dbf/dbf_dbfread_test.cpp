// A table made by dbf_create and filled by dbf_write_field is read back by
// python3-dbfread with the same fields and values.
#include <cstdio>

#include "dbf/dbf_table.h"
#include "dbf_fixture.h"

using namespace dbf_test;

namespace {

// Runs a python script on the table and returns its output.
std::string run_python(const std::string& script, const std::string& table) {
    // The Debian packages live in the system interpreter's dist-packages.
    const char* python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string command = "PYTHONIOENCODING=utf-8 " + std::string(python) + " -c '" + script + "' " + table + " 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

}  // namespace

TEST_F(DbfTest, CreatedTableReadsBackInDbfread) {
    ASSERT_EQ(dbf_define_begin(4), 0);
    ASSERT_EQ(dbf_define_field(1, "KEY", 'C', 20, 0), 0);
    ASSERT_EQ(dbf_define_field(2, "YEAR", 'N', 5, 0), 0);
    ASSERT_EQ(dbf_define_field(3, "CODE", 'C', 4, 0), 0);
    ASSERT_EQ(dbf_define_field(4, "NOTE", 'C', 300, 0), 0);
    ASSERT_EQ(dbf_create("C:\\MADE.DBF"), 0) << dbf_error;
    ASSERT_EQ(dbf_open("C:\\MADE.DBF"), 0) << dbf_error;
    EXPECT_EQ(dbf_write_field(1, 1, 'S', "ТЕКУЩИЙ ГОД"_cp), 0);
    EXPECT_EQ(dbf_write_value(1, 2, 'D', 1999), 0);
    EXPECT_EQ(dbf_write_value(1, 3, 'X', 0xBEEF), 0);
    EXPECT_EQ(dbf_write_field(1, 4, 'S', std::string(300, 'n').c_str()), 0);
    // Record 3 first: record 2 is appended blank on the way.
    EXPECT_EQ(dbf_write_field(3, 1, 'S', "ДИСК СЕРВЕРА"_cp), 0);
    EXPECT_EQ(dbf_write_value(3, 2, 'D', -42), 0);
    dbf_close();

    const std::string script =
        "import sys, dbfread\n"
        "t = dbfread.DBF(sys.argv[1], encoding=\"cp866\", char_decode_errors=\"strict\")\n"
        "print([(f.name, f.type, f.length, f.decimal_count) for f in t.fields])\n"
        "for r in t: print(repr(list(r.values())))\n";
    const std::string out = run_python(script, (dir / "MADE.DBF").string());
    const std::string note(300, 'n');
    EXPECT_EQ(out,
              "[('KEY', 'C', 20, 0), ('YEAR', 'N', 5, 0), ('CODE', 'C', 4, 0), ('NOTE', 'C', 300, 0)]\n"
              "['ТЕКУЩИЙ ГОД', 1999, 'BEEF', '" + note + "']\n"
              "['', None, '', '']\n"
              "['ДИСК СЕРВЕРА', -42, '', '']\n");
}
