// kitpack table, run as the real tool: the text form kitpack dbf prints
// makes the same table again, deleted records keep their flag, and a line
// that does not fit the form is refused with its number.
#include <gtest/gtest.h>

#include <string>

#include "host/cp866.h"
#include "support/installer_run.h"

namespace {

using namespace kit_test;

RunResult kitpack(const std::vector<std::string>& args, const TempDir& dir) {
    return run_program(KIT_KITPACK_BINARY, args, dir.path, dir.path / "work");
}

const std::string paths_text =
    "fields 2\n"
    "     1 NAME       C    20   0\n"
    "     2 VALUE      C    40   0\n"
    "records 3\n"
    "     1  |ТЕКУЩИЙ ГОД         |1999                                    |\n"
    "     2  |ТЕКУЩИЙ МЕСЯЦ РАБОТЫ|3                                       |\n"
    "     3 *|ДИСК СЕРВЕРА        |C:\\DATA                                 |\n";

TEST(KitpackTable, TheTextFormOfKitpackDbfMakesTheTableAgain) {
    TempDir dir;
    write_file(dir / "paths.txt", paths_text);
    ASSERT_EQ(kitpack({"table", "paths.txt", "PATHS.DBF"}, dir).status, 0);
    RunResult listed = kitpack({"dbf", "PATHS.DBF"}, dir);
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, paths_text);
    // dBASE III: version 3, three records of 61 bytes, CP866 texts, the
    // deletion flag of the third record.
    std::string table = read_file(dir / "PATHS.DBF");
    ASSERT_GT(table.size(), 32u);
    EXPECT_EQ(table[0], 3);
    EXPECT_EQ(static_cast<unsigned char>(table[4]), 3u);
    EXPECT_EQ(static_cast<unsigned char>(table[10]), 61u);
    std::size_t header = static_cast<unsigned char>(table[8]) | static_cast<unsigned char>(table[9]) << 8;
    EXPECT_EQ(table[header + 2 * 61], '*');
    EXPECT_EQ(table.substr(header + 1, 5), cp866::from_utf8("ТЕКУЩ"));
    // Shorter texts are padded, and a short line form is accepted too.
    write_file(dir / "short.txt", "fields 1\n1 KEY C 3 0\nrecords 1\n1  |1|\n");
    ASSERT_EQ(kitpack({"table", "short.txt", "S.DBF"}, dir).status, 0);
    EXPECT_EQ(kitpack({"dbf", "S.DBF"}, dir).out,
              "fields 1\n     1 KEY        C     3   0\nrecords 1\n     1  |1  |\n");
}

TEST(KitpackTable, RefusesWhatDoesNotFitWithItsLineAndWritesNothing) {
    const struct {
        std::string text;
        const char* line;
    } cases[] = {
        {"fields 1\n1 KEY C 3 0\nrecords 1\n1  |1|2|\n", "line 4: "},     // two texts for one field
        {"fields 1\n1 KEY Q 3 0\nrecords 0\n", "line 2: "},                // no such type
        {"fields 1\n1 LONGFIELDNAME C 3 0\nrecords 0\n", "line 2: "},
        {"fields 2\n1 KEY C 3 0\nrecords 0\n", "line 3: "},                // the second field is missing
        {"records 0\n", "line 1: "},
        {"fields 1\n1 KEY C 3 0\nrecords 1\n1  |1|\nmore\n", "line 5: "},
        {"", "line 1: "},                                                  // ends before its first line
        {"fields 2\n1 KEY C 3 0\n", "line 3: "},                          // ends where field 2 is due
        {"fields 1\n1 KEY C 3 0\nrecords 2\n1  |1|", "line 5: "},         // ends where record 2 is due
        {std::string("fields 1\n1 KE\0Y C 3 0\nrecords 0\n", 32), "line 2: "},  // a NUL would cut the name
        {std::string("fields 1\n1 KEY C 3 0\nrecords 1\n1  |A\0B|\n", 40), "line 4: "},
        {"fields 1\n1 A C 5 0\nrecords 0\n", "line 2: "},                  // one letter ends the field list
        {"fields 2\n1 KEY C 3 0\n2 K*Y C 3 0\nrecords 0\n", "line 3: "},  // so does a "*" second
    };
    TempDir dir;
    for (const auto& c : cases) {
        write_file(dir / "bad.txt", c.text);
        RunResult r = kitpack({"table", "bad.txt", "BAD.DBF"}, dir);
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "BAD.DBF"));
    }
}

}  // namespace
