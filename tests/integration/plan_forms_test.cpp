// The forms questions of an update through the real program: each window
// cell for cell, Escape, the chart file of question 4, and the version file
// that carries the answer to question 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/package_tables.h"
#include "support/target_drives.h"

namespace {

using namespace kit_test;

// An update installation whose key table and other tables are given.
void make_installation(TargetDrives& drives, const std::string& key_table,
                       const std::vector<std::string>& tables, const std::string& version = "9.5") {
    drives.kit.key_table = key_table;
    drives.kit.version_keyword = "version";
    drives.kit.version_key = "1";
    write_version_table(drives.install / "STAND55E.DBF", {{"1  ", version}});
    for (const std::string& t : tables) write_version_table(drives.install / t, {{"1  ", "9.6"}});
    write_file(drives.install / "ACCOUNTS.NTX", "index");
    write_paths_table(drives.install / "PATHS.DBF", {});
}

struct QuestionCase {
    int number;
    std::string key_table;
    std::string entry;
    std::string table;
    std::vector<std::pair<int, std::string>> rows;  // window rows; the heading first
};

const std::string heading = "              ВНИМАНИЕ !!!               ";
const std::string blanks(41, ' ');
const std::string renew = "   Обновлять новые формы документов:     ";

const QuestionCase question_cases[] = {
    {1, "stand55e.dbf", "eat_dy.let", "STAND0E.DBF",
     {{13, heading}, {14, blanks}, {15, "       Обновить формы документов?        "}, {16, blanks},
      {17, blanks}}},
    {2, "stand55i.dbf", "inv_dy.dat", "STAND0I.DBF",
     {{13, heading}, {14, renew}, {15, "  инвентаризационные описи основных      "},
      {16, "  средств, нематериальных активов и      "},
      {17, "   товарно-материальных ценностей ?      "}}},
    {3, "stand55e.dbf", "kovra_zz.dat", "STAND55X.DBF",
     {{14, "              ВНИМАНИЕ !!!              "},
      {15, "   Обновлять новые формы документов:    "},
      {16, "   книги  покупок,  книги  продаж,      "},
      {17, "   счета - фактуры, ?                   "}}},
    {4, "stand55e.dbf", "kovra_fy.dat", "STAND55D.DBF",
     {{13, heading}, {14, renew}, {15, "   платежного поручения, платежного      "},
      {16, "   требования, аккредитива, реестра      "},
      {17, "   платежных требований и счетов-фактур? "}}},
};

std::u32string u32(const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) out += cp866::decode_utf8(utf8.data(), utf8.size(), i);
    return out;
}

// The window on screen rows 13-21, columns 4-48, as the drawing calls make
// it over the target dialog's panel (whose left side at column 5 joins the
// new top and bottom lines).
void expect_question_window(const std::string& screen, const std::string& attrs,
                            const QuestionCase& c) {
    std::u32string top = U"╔╦" + std::u32string(41, U'═') + U"╗";
    std::u32string bottom = U"╚╩" + std::u32string(41, U'═') + U"╝";
    EXPECT_EQ(u32(dump_cells(screen, 13, 4, 44)), top);
    EXPECT_EQ(u32(dump_cells(screen, 21, 4, 44)), bottom);
    for (int col = 4; col <= 47; ++col) {
        EXPECT_EQ(dump_attr(attrs, 13, col), 0x13) << col;
        EXPECT_EQ(dump_attr(attrs, 21, col), col <= 5 ? 0x13 : 0x03) << col;  // the shadow row
    }
    for (int row = 14; row <= 21; ++row) {
        EXPECT_EQ(dump_cells(screen, row, 48, 1), " ") << row;
        EXPECT_EQ(dump_attr(attrs, row, 48), 0x07) << row;  // the shadow column
    }
    for (int row = 14; row <= 20; ++row) {
        EXPECT_EQ(dump_cells(screen, row, 4, 1), "║") << row;
        EXPECT_EQ(dump_cells(screen, row, 47, 1), "║") << row;
        EXPECT_EQ(dump_attr(attrs, row, 4), 0x13) << row;
        EXPECT_EQ(dump_attr(attrs, row, 47), 0x13) << row;
        // The interior: the question's text from window column 5, the pick
        // list on rows 19 and 20 from column 15 to 36, blanks elsewhere.
        std::u32string expected(42, U' ');
        std::vector<int> expected_attr(42, 0x37);
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            if (c.rows[i].first + 1 != row) continue;
            std::u32string text = u32(c.rows[i].second);
            expected.replace(1, text.size(), text);
            for (std::size_t k = 0; k < text.size(); ++k) expected_attr[1 + k] = i == 0 ? 0x3E : 0x30;
        }
        if (row == 19 || row == 20)
            for (int col = 15; col <= 36; ++col) expected_attr[col - 5] = 0x31;
        if (row == 19) {
            expected.replace(17 - 5, 5, U" ДА  ");
            expected.replace(26 - 5, 5, U" НЕТ ");
            for (int col = 26; col <= 30; ++col) expected_attr[col - 5] = 0x70;  // the bar
        }
        EXPECT_EQ(u32(dump_cells(screen, row, 5, 42)), expected) << "question " << c.number << " row " << row;
        for (int col = 5; col <= 46; ++col)
            EXPECT_EQ(dump_attr(attrs, row, col), expected_attr[col - 5])
                << "question " << c.number << " row " << row << " col " << col;
    }
    EXPECT_EQ(dump_cells(screen, 24, 0, 80), std::string(71, ' ') + "F10.Выход");
    for (int col = 0; col < 80; ++col)
        EXPECT_EQ(dump_attr(attrs, 24, col), col >= 71 && col <= 73 ? 0x4E : 0x4F) << col;
}

TEST(PlanForms, QuestionWindowsCellForCell) {
    for (const QuestionCase& c : question_cases) {
        TargetDrives drives;
        make_installation(drives, c.key_table, {c.table});
        drives.kit.entries = {"\\KOVRA", c.entry};
        drives.kit.entry_flags = {1, 16384};
        if (c.number == 4) write_file(drives.install / "G1999" / "DBF" / "CHABL17.DBF", "");
        RunResult r = drives.run(std::string(single_user) + "Enter\n");
        ASSERT_TRUE(went_past_the_plan(r, drives.log())) << r.err;
        auto screens = r.screens();
        auto attrs = r.attrs();
        ASSERT_EQ(screens.size(), 4u) << "question " << c.number;  // path, network, the question
        expect_question_window(screens[2], attrs[2], c);
    }
}

// Escape or F10 at a question ends the run, with nothing reported and
// nothing written.
TEST(PlanForms, EscapeEndsTheRun) {
    for (const char* key : {"Esc", "F10"}) {
        TargetDrives drives;
        make_installation(drives, "stand55e.dbf", {"STAND0E.DBF"});
        drives.kit.entries = {"\\KOVRA", "eat_dy.let"};
        drives.kit.entry_flags = {1, 16384};
        const Tree before = tree_of(drives.c.path);
        RunResult r = drives.run(std::string(single_user) + key + "\n");
        EXPECT_EQ(r.status, 0) << r.err;  // not 3: no key wait after the question
        EXPECT_EQ(r.screens().size(), 3u);
        EXPECT_EQ(drives.log().find("Error!"), std::string::npos);
        EXPECT_EQ(tree_of(drives.c.path), before) << key;
    }
}

// Question 4 first deletes the year's chart file when it is the 99-byte one.
TEST(PlanForms, ChartFileOfQuestionFour) {
    struct Case { const char* what; int size; const char* logged; bool remains; } cases[] = {
        {"99 bytes", 99, "remove =0", false},
        {"100 bytes", 100, "remove =0", true},
        {"absent", -1, "remove =-1", false},
    };
    for (const Case& c : cases) {
        TargetDrives drives;
        make_installation(drives, "stand55e.dbf", {"STAND55D.DBF"});
        drives.kit.entries = {"\\KOVRA", "kovra_fy.dat"};
        drives.kit.entry_flags = {1, 16384};
        fs::path chart = drives.install / "G1999" / "DBF" / "CHABL17.DBF";
        if (c.size >= 0) write_file(chart, std::string(std::size_t(c.size), 'c'));
        write_file(drives.install / "G1998" / "DBF" / "CHABL17.DBF", std::string(99, 'c'));
        RunResult r = drives.run(std::string(single_user) + "Enter\n");
        ASSERT_TRUE(went_past_the_plan(r, drives.log())) << r.err;
        EXPECT_EQ(fs::exists(chart), c.remains) << c.what;
        EXPECT_TRUE(fs::exists(drives.install / "G1998" / "DBF" / "CHABL17.DBF")) << c.what;
        EXPECT_NE(drives.log().find(c.logged), std::string::npos) << c.what << "\n" << drives.log();
    }
}

// The version file holds the installed version and, when question 1 was
// asked, its answer in the third place.
TEST(PlanForms, VersionFile) {
    struct Case {
        const char* what;
        std::string version;     // record "1  " of the key table
        bool question;           // an eat_dy.let entry asks question 1
        const char* answer;
        const char* keyword;
        const char* expected;    // nullptr: no file
    } cases[] = {
        {"yes", "9.5", true, "Left Enter", "version", "95Y"},
        {"no", "9.5", true, "Enter", "VERSION", "95N"},
        {"not asked", "9.5", false, "", "version", "95"},
        {"one character", "0.5", true, "Left Enter", "version", "5"},
        {"no keyword", "9.5", true, "Left Enter", "none", nullptr},
    };
    for (const Case& c : cases) {
        TargetDrives drives;
        make_installation(drives, "stand55e.dbf", {"STAND0E.DBF"}, c.version);
        if (c.question) {
            drives.kit.entries = {"\\KOVRA", "eat_dy.let"};
            drives.kit.entry_flags = {1, 16384};
        }
        drives.kit.version_keyword = c.keyword;
        if (std::string(c.keyword) == "none") drives.kit.version_key.clear();
        RunResult r = drives.run(std::string(single_user) + c.answer + "\n");
        ASSERT_TRUE(went_past_the_plan(r, drives.log())) << r.err;
        EXPECT_EQ(drives.log().find("Error!"), std::string::npos) << c.what << "\n" << drives.log();
        fs::path file = drives.install / "VERSION";
        if (c.expected)
            EXPECT_EQ(read_file(file), c.expected) << c.what;
        else
            EXPECT_FALSE(fs::exists(file)) << c.what;
    }
}

}  // namespace
