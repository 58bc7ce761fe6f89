// The plan's decision between a new installation and an update, and the
// kit's compatibility rules, through the real program over small test
// installations. A refused plan shows its message, logs it and leaves both
// drives exactly as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/package_tables.h"
#include "support/target_drives.h"

namespace {

using namespace kit_test;

struct Table {
    std::string name;                     // upper-case 8.3 host name in C:\KOVRA
    std::vector<VersionRecord> records;
};

struct RuleCase {
    const char* what;
    std::string key_table;
    std::string flags;                    // kit flags, hexadecimal
    std::vector<Table> tables;
    int code;                             // the refusal, or 0 when the plan passes
    bool scrambled = false;               // the version tables stored scrambled
    bool started = true;                  // an index file shows the package has run
    const char* target = single_user;
    std::string server_path;              // paths.dbf's server path ("" none)
};

const std::vector<VersionRecord> accounting_96 = {{"1  ", "9.6"}};

const RuleCase update_cases[] = {
    {"budget kit over a commercial installation", "stand55w.dbf", "4",
     {{"STAND55B.DBF", accounting_96}}, 269},
    {"commercial kit over a budget installation", "stand55b.dbf", "4",
     {{"STAND55B.DBF", accounting_96}, {"STAND55W.DBF", accounting_96}}, 270},
    {"record 1 reads 6.3", "stand55b.dbf", "4", {{"STAND55B.DBF", {{"1  ", "6.3"}}}}, 268},
    {"record 1 reads 6.3, scrambled", "stand55b.dbf", "4", {{"STAND55B.DBF", {{"1  ", "6.3"}}}},
     268, true},
    {"record 1 reads 6.4", "stand55b.dbf", "4", {{"STAND55B.DBF", {{"1  ", "6.4"}}}}, 0},
    {"convert over 9.5", "convert", "4", {{"STAND55B.DBF", {{"1  ", "9.5"}}}}, 273},
    {"convert over 9.6, scrambled", "convert", "4", {{"STAND55B.DBF", accounting_96}}, 0, true},
    {"payroll 9.1", "stand55n.dbf", "4",
     {{"STAND55N.DBF", {}}, {"STAND55Z.DBF", {{"2  ", "9.1"}}}}, 265},
    {"payroll 9.1, scrambled", "stand55n.dbf", "4",
     {{"STAND55N.DBF", {}}, {"STAND55Z.DBF", {{"2  ", "9.1"}}}}, 265, true},
    {"payroll 9.2", "stand55n.dbf", "4", {{"STAND55N.DBF", {}}, {"STAND55Z.DBF", {{"2  ", "9.2"}}}},
     0},
    {"budget documents over a commercial installation", "stand55#.dbf", "4",
     {{"STAND55B.DBF", accounting_96}}, 271},
    {"commercial documents over a budget installation", "stand55d.dbf", "4",
     {{"STAND55W.DBF", accounting_96}}, 272},
    {"a first-installation kit", "stand55b.dbf", "0", {{"STAND55B.DBF", accounting_96}}, 260},
    {"never started", "stand55b.dbf", "4", {{"STAND55B.DBF", accounting_96}}, 267, false, false},
    {"never started, workstation with a server path", "stand55b.dbf", "4",
     {{"STAND55B.DBF", accounting_96}}, 0, false, false, network_workstation, "F:\\DATA"},
    {"never started, workstation without a server path", "stand55b.dbf", "4",
     {{"STAND55B.DBF", accounting_96}}, 267, false, false, network_workstation},
    {"never started, server with a server path", "stand55b.dbf", "4",
     {{"STAND55B.DBF", accounting_96}}, 267, false, false, network_server, "F:\\DATA"},
    // The rules of the key table come before the final rules.
    {"first-installation kit with a budget rule", "stand55w.dbf", "0",
     {{"STAND55B.DBF", accounting_96}}, 269},
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.what; }

class PlanRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(PlanRules, UpdateRule) {
    const RuleCase& c = GetParam();
    TargetDrives drives;
    drives.kit.key_table = c.key_table;
    drives.kit.flags = c.flags;
    for (const Table& t : c.tables) write_version_table(drives.install / t.name, t.records, c.scrambled);
    if (c.started) write_file(drives.install / "ACCOUNTS.NTX", "index");
    write_paths_table(drives.install / "PATHS.DBF", {"1999", c.server_path, ""});
    const Tree c_before = tree_of(drives.c.path), d_before = tree_of(drives.d.path);

    RunResult r = drives.run(std::string(c.target) + "Enter\n");
    std::string log = drives.log();
    if (c.code) {
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_NE(log.find(error_record(c.code)), std::string::npos) << c.what << "\n" << log;
        EXPECT_NE(last_screen(r).find(message_first_line(c.code)), std::string::npos)
            << c.what << "\n" << last_screen(r);
    } else {
        EXPECT_TRUE(went_past_the_plan(r, drives.log())) << c.what << ": " << r.err << last_screen(r);
        EXPECT_EQ(log.find("Error!"), std::string::npos) << c.what << "\n" << log;
    }
    EXPECT_EQ(tree_of(drives.c.path), c_before) << c.what << ": " << names_of(tree_of(drives.c.path));
    EXPECT_EQ(tree_of(drives.d.path), d_before) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, PlanRules, ::testing::ValuesIn(update_cases), case_name<RuleCase>);

// What the target directory holds decides between a new installation and an
// update; told apart by the space each needs (900 KB new, 600 KB update)
// on a drive with 700 KB free.
struct KindCase {
    const char* what;
    std::string key_table;
    std::vector<std::string> files;       // in C:\KOVRA; a name ending in "\" is a directory
    bool update;
};

const KindCase kind_cases[] = {
    {"missing directory", "stand55b.dbf", {}, false},
    {"only a subdirectory", "stand55b.dbf", {"G1999\\", "G1999\\STAND55B.DBF"}, false},
    {"key table stand55k.dbf not there", "stand55k.dbf", {"STAND55B.DBF", "ACCOUNTS.NTX"}, false},
    {"key table stand55k.dbf there", "stand55k.dbf", {"STAND55K.DBF", "ACCOUNTS.NTX"}, true},
    {"a stand0 table", "stand55b.dbf", {"STAND0E.DBF", "ACCOUNTS.NTX"}, true},
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.what; }

class PlanKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(PlanKind, NewOrUpdate) {
    const KindCase& c = GetParam();
    TargetDrives drives;
    drives.kit.key_table = c.key_table;
    for (std::string f : c.files) {
        for (char& ch : f)
            if (ch == '\\') ch = '/';
        if (f.back() == '/') fs::create_directories(drives.install / f);
        else if (fs::path(f).filename().string().rfind("STAND", 0) == 0)
            write_version_table(drives.install / f, accounting_96);
        else
            write_file(drives.install / f, "x");
    }
    if (c.files.empty()) fs::remove_all(drives.install);
    const Tree before = tree_of(drives.c.path);
    RunResult r = drives.run(std::string(single_user) + "Enter\n", {"--freesize", "C:=700"});
    const std::string short_of_space = "На диске C необходимо еще 200 Кбайт";
    if (c.update)
        EXPECT_TRUE(went_past_the_plan(r, drives.log())) << c.what << "\n" << drives.log();
    else
        EXPECT_NE(last_screen(r).find(short_of_space), std::string::npos) << c.what << "\n"
                                                                          << last_screen(r);
    EXPECT_EQ(tree_of(drives.c.path), before) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, PlanKind, ::testing::ValuesIn(kind_cases), case_name<KindCase>);

TEST(PlanTarget, UnrelatedFilesAreRefusedWithTheDirectoryAboveTheMessage) {
    TargetDrives drives;
    write_file(drives.install / "LETTER.TXT", "dear sir");
    write_file(drives.install / "G1999" / "STAND55B.DBF", "not at the top");
    const Tree before = tree_of(drives.c.path);
    RunResult r = drives.run(std::string(single_user) + "Enter\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string screen = last_screen(r);
    int context_row = -1, message_row = -1;
    for (int row = 0; row < 25; ++row) {
        std::string line = screen_line(screen, row);
        if (line.find("\\KOVRA\\") != std::string::npos) context_row = row;
        if (line.find("ВНИМАНИЕ! У Вас уже имеется такая директо-") != std::string::npos)
            message_row = row;
    }
    ASSERT_GE(context_row, 0) << screen;
    EXPECT_EQ(message_row, context_row + 1) << screen;
    EXPECT_NE(drives.log().find("\\KOVRA\\\n" + error_record(8)), std::string::npos) << drives.log();
    EXPECT_EQ(tree_of(drives.c.path), before);
}

// The final rules of a new installation, in their order, after the free
// space; with enough space a kit without them passes.
TEST(PlanTarget, NewInstallationRules) {
    struct Case { const char* flags; int code; } cases[] = {
        {"8", 264}, {"40", 265}, {"2", 259}, {"4A", 264}, {"42", 265}, {"4", 0},
    };
    for (const Case& c : cases) {
        TargetDrives drives;
        drives.kit.flags = c.flags;
        RunResult r = drives.run(std::string(single_user) + "Enter\n");
        if (c.code) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(drives.log().find(error_record(c.code)), std::string::npos) << c.flags;
            EXPECT_TRUE(tree_of(drives.c.path).empty()) << c.flags;
        } else {
            // Entry processing has made the installation directory.
            EXPECT_TRUE(went_past_the_plan(r, drives.log())) << c.flags;
            EXPECT_EQ(tree_of(drives.c.path), (Tree{{"KOVRA", "<dir>"}})) << c.flags;
        }
    }
}

// An update-only kit over a missing directory: the free space is checked
// first (with the new-installation figure), then 259.
TEST(PlanTarget, UpdateOnlyKitChecksTheSpaceFirst) {
    TargetDrives drives;
    drives.kit.flags = "2";
    RunResult r = drives.run(std::string(single_user) + "Enter\n", {"--freesize", "C:=899"});
    EXPECT_NE(last_screen(r).find("На диске C необходимо еще 1 Кбайт"), std::string::npos)
        << last_screen(r);
    r = drives.run(std::string(single_user) + "Enter\n", {"--freesize", "C:=900"});
    EXPECT_NE(drives.log().find(error_record(259)), std::string::npos) << drives.log();
}

// 900 KB free on drive D: against 950 needed.
TEST(PlanTarget, FreeSpaceContextLine) {
    TargetDrives drives;
    drives.kit.new_kb = "950";
    RunResult r = drives.run("\"D:\" 0x2B5C \"kovra\" Enter Enter Enter\n", {"--freesize", "D:=900"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(last_screen(r).find("На диске D необходимо еще 50 Кбайт"), std::string::npos)
        << last_screen(r);
    std::string log = log_text(drives.d.path);
    EXPECT_NE(log.find("На диске D необходимо еще 50 Кбайт\n" + error_record(3)), std::string::npos)
        << log;
}

// The distribution is checked before the target: start.exe and every disk-1
// file must be in the source directory.
TEST(PlanTarget, DistributionChecks) {
    TargetDrives drives;
    drives.kit.disk1_files = {"start.exe", "extra.dat"};
    RunResult r = drives.run(std::string(single_user) + "Enter\n");
    EXPECT_NE(last_screen(r).find("Не найден файл A:\\extra.dat"), std::string::npos)
        << last_screen(r);
    EXPECT_NE(drives.log().find(error_record(0)), std::string::npos);

    write_file(drives.a.path / "EXTRA.DAT", "x");
    r = drives.run(std::string(single_user) + "Enter\n");
    EXPECT_TRUE(went_past_the_plan(r, drives.log())) << drives.log();
}

}  // namespace
