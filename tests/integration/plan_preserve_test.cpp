// Saving the previous version and the year directories through the real
// program, in every configuration of installation, server data and
// personnel data: what the save directory holds, which year directories
// stay in the working data, the personnel copy and its marker.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/old_installation.h"

namespace {

using namespace kit_test;

// Relative names below dir, directories with a trailing slash.
std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& [name, content] : tree_of(dir)) names.insert(name + (content == "<dir>" ? "/" : ""));
    return names;
}

std::set<std::string> year_directories(const fs::path& dir) {
    std::set<std::string> years;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_directory()) years.insert(entry.path().filename().string());
    return years;
}

// The tree after a plan that went on: the version file (95) is its only
// change.
Tree without_version_file(Tree tree) {
    EXPECT_EQ(tree["KOVRA/VERSION"], "95");
    tree.erase("KOVRA/VERSION");
    return tree;
}

struct ConfigurationCase {
    const char* what;
    const char* target;                  // the target dialog's keys
    const char* server;                  // "" none, "D" D:\SERVER, "C" C:\KOVRA\SERVER
    std::set<std::string> saved;         // the save directory's listing
    std::set<std::string> install_dirs;  // C:\KOVRA's directories afterwards
    std::set<std::string> server_dirs;   // the server data's directories afterwards
    int path_disk;                       // PATHdisk= in the log, -1 none
};

const std::set<std::string> installation_files = {"ACCOUNTS.NTX", "PATHS.DBF", "STAND55Z.DBF"};
const std::set<std::string> all_years = {"G1997/", "G1997/A.DBF", "G1998/", "G1998/A.DBF",
                                         "G1999/", "G1999/A.DBF", "GOODS/", "GOODS/G.DBF"};
const std::set<std::string> current_year = {"G1999/", "G1999/A.DBF", "GOODS/", "GOODS/G.DBF"};
const std::set<std::string> server_files = {"DATA.DBF", "G1997/", "G1997/S.DBF", "G1999/S.DBF"};
const std::set<std::string> inner_server = {"SERVER/", "SERVER/PATHS.DBF", "SERVER/DATA.DBF",
                                            "SERVER/ZARP.EXE", "SERVER/G1997/", "SERVER/G1997/S.DBF",
                                            "SERVER/G1999/", "SERVER/G1999/S.DBF"};

std::set<std::string> join(std::initializer_list<std::set<std::string>> parts) {
    std::set<std::string> all;
    for (const auto& p : parts) all.insert(p.begin(), p.end());
    return all;
}

const std::set<std::string> every_year = {"G1997", "G1998", "G1999", "GOODS"};
const std::set<std::string> kept_year = {"G1999", "GOODS"};

const ConfigurationCase configuration_cases[] = {
    {"single-user, no server path", single_user, "", join({installation_files, all_years}),
     kept_year, {}, 2},
    {"single-user, server data on D", single_user, "D",
     join({installation_files, current_year, server_files}), every_year, {"G1999"}, 3},
    {"single-user, server data inside", single_user, "C",
     join({installation_files, all_years, inner_server}), join({every_year, {"SERVER"}}),
     {"G1999"}, 2},
    {"network server, server data on D", network_server, "D",
     join({installation_files, all_years, server_files}), kept_year, {"G1997", "G1999"}, 2},
    {"network server, no server path", network_server, "", join({installation_files, all_years}),
     kept_year, {}, 2},
    {"workstation, server data on D", network_workstation, "D",
     join({installation_files, current_year}), every_year, {"G1997", "G1999"}, -1},
    {"workstation, server data inside", network_workstation, "C",
     join({installation_files, all_years, inner_server}), join({kept_year, {"SERVER"}}),
     {"G1997", "G1999"}, 2},
    {"workstation, no server path", network_workstation, "",
     join({installation_files, all_years}), every_year, {}, -1},
};

void PrintTo(const ConfigurationCase& c, std::ostream* os) { *os << c.what; }

class Configuration : public ::testing::TestWithParam<ConfigurationCase> {};

TEST_P(Configuration, SavedAndKept) {
    const ConfigurationCase& c = GetParam();
    const std::string server = std::string(c.server) == "D"   ? "D:\\SERVER\\  "
                               : std::string(c.server) == "C" ? "C:\\KOVRA\\SERVER"
                                                              : "";
    OldInstallation drives({"1999", server, "D:\\KADRY"});
    fs::path server_dir = std::string(c.server) == "D" ? drives.d.path / "SERVER"
                                                       : drives.install / "SERVER";
    if (!server.empty()) OldInstallation::make_server_data(server_dir);
    write_file(drives.d.path / "KADRY" / "K.DBF", "staff");

    RunResult r = drives.run(std::string(c.target) + save_default + "\n");
    ASSERT_TRUE(went_past_the_plan(r, drives.log())) << c.what << ": " << r.err;
    const std::string log = drives.log();
    ASSERT_EQ(log.find("Error!"), std::string::npos) << c.what << "\n" << log;

    EXPECT_EQ(listing(drives.save), c.saved) << c.what;
    EXPECT_EQ(year_directories(drives.install), c.install_dirs) << c.what;
    if (!server.empty()) {
        EXPECT_EQ(year_directories(server_dir), c.server_dirs) << c.what;
    }
    // The saved paths.dbf points nowhere; the working one is unchanged.
    EXPECT_EQ(paths_value(drives.save / "PATHS.DBF", "ДИСК СЕРВЕРА"), "") << c.what;
    EXPECT_EQ(paths_value(drives.save / "PATHS.DBF", "ПУТЬ К КОВРА-КАДРАМ"), "") << c.what;
    std::string server_value = server;
    server_value.erase(server_value.find_last_not_of(' ') + 1);
    EXPECT_EQ(paths_value(drives.install / "PATHS.DBF", "ДИСК СЕРВЕРА"), server_value) << c.what;
    EXPECT_EQ(paths_value(drives.install / "PATHS.DBF", "ПУТЬ К КОВРА-КАДРАМ"), "D:\\KADRY") << c.what;
    // The personnel copy beside the personnel directory, and its marker.
    EXPECT_EQ(read_file(drives.d.path / "KADR0.OLD" / "K.DBF"), "staff") << c.what;
    EXPECT_EQ(read_file(drives.d.path / "KADRY" / "KOVRA.$$"), "D:\\kadr0.old") << c.what;

    if (c.path_disk >= 0)
        EXPECT_NE(log.find("PATHdisk=" + std::to_string(c.path_disk) + "\n"), std::string::npos)
            << c.what << "\n" << log;
    else
        EXPECT_EQ(log.find("PATHdisk="), std::string::npos) << c.what;
    EXPECT_NE(log.find("disk=2\nsavedir=\\ZARP.99\n"), std::string::npos) << c.what << "\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Table, Configuration, ::testing::ValuesIn(configuration_cases),
                         case_name<ConfigurationCase>);

// " Нет ": nothing is copied or removed, and the plan goes on.
TEST(PlanPreserve, AnswerNoChangesNothing) {
    OldInstallation drives({"1999", "", "D:\\KADRY"});
    write_file(drives.d.path / "KADRY" / "K.DBF", "staff");
    const Tree c_before = tree_of(drives.c.path), d_before = tree_of(drives.d.path);
    RunResult r = drives.run(std::string(single_user) + "Enter\n");
    ASSERT_TRUE(went_past_the_plan(r, drives.log())) << r.err;
    auto screens = r.screens();
    ASSERT_GE(screens.size(), 3u);
    EXPECT_NE(screens[2].find("Сохранять предыдущую версию ?"), std::string::npos);
    EXPECT_EQ(drives.log().find("Error!"), std::string::npos) << drives.log();
    EXPECT_EQ(without_version_file(tree_of(drives.c.path)), c_before);
    EXPECT_EQ(tree_of(drives.d.path), d_before);
}

// Payroll 9.6 or later: no year-directory step, nothing asked or reported.
TEST(PlanPreserve, RecentPayrollIsNotSaved) {
    OldInstallation drives({}, "9.6");
    RunResult r = drives.run(std::string(single_user) + "\n");  // no key for a save dialog
    ASSERT_TRUE(went_past_the_plan(r, drives.log())) << r.err;
    EXPECT_EQ(drives.log().find("Error!"), std::string::npos) << drives.log();
    EXPECT_EQ(year_directories(drives.install), every_year);
    EXPECT_EQ(read_file(drives.install / "VERSION"), "96");
}

// Server data that are copied into the save place may not hold it either.
TEST(PlanPreserve, SavePlaceInsideCopiedServerDataIsRefused) {
    OldInstallation drives({"1999", "D:\\SERVER", ""});
    OldInstallation::make_server_data(drives.d.path / "SERVER");
    const Tree before = tree_of(drives.d.path);
    RunResult r = drives.run(std::string(single_user) +
                             "Left Enter \"D:\\SERVER\\OLD\" Enter Enter Esc Right Enter\n");
    ASSERT_TRUE(went_past_the_plan(r, drives.log())) << r.err;
    bool refused = false;
    for (const auto& screen : r.screens())
        refused |= screen.find("НЕЛЬЗЯ СОХРАНЯТЬ В КАТАЛОГ ДАННЫХ СЕРВЕРА. ПОВТОРИТЕ ВВОД.") !=
                   std::string::npos;
    EXPECT_TRUE(refused);
    EXPECT_EQ(tree_of(drives.d.path), before);
}

// The current year is read before the question: a year below 1900 gives
// 531, a blank one the report of a damaged table, whose system error line
// names what was wrong with this read (not an error an earlier call left).
TEST(PlanPreserve, UnusableCurrentYear) {
    const char* const damaged = "Испорчен файл C:\\KOVRA\\paths.dbf\nError! Type=   1, Errno=13\n";
    struct Case { const char* year; int code; const char* context; } cases[] = {
        {"1850", 531, nullptr},
        {"", 1, damaged},
        {"0", 1, damaged},
        {"12000", 531, nullptr},
    };
    for (const Case& c : cases) {
        OldInstallation drives({c.year, "", ""});
        const Tree before = tree_of(drives.c.path);
        RunResult r = drives.run(std::string(single_user) + "Enter\n");
        ASSERT_EQ(r.status, 0) << r.err;
        std::string log = drives.log();
        EXPECT_NE(log.find(error_record(c.code)), std::string::npos) << c.year << "\n" << log;
        if (c.context) {
            EXPECT_NE(log.find(c.context), std::string::npos) << c.year << "\n" << log;
            EXPECT_NE(log.find("DOS report: Invalid data (13)"), std::string::npos) << c.year << "\n" << log;
        }
        for (const auto& screen : r.screens())
            EXPECT_EQ(screen.find("Сохранять предыдущую версию ?"), std::string::npos) << c.year;
        EXPECT_EQ(tree_of(drives.c.path), before) << c.year;
    }
}

// A save drive too small for the installation: 532, nothing copied, nothing
// removed.
TEST(PlanPreserve, SaveDriveTooSmall) {
    OldInstallation drives({"1999", "", "D:\\KADRY"});
    write_file(drives.d.path / "KADRY" / "K.DBF", "staff");
    write_file(drives.install / "BIG.DBF", std::string(3000, 'b'));
    const Tree c_before = tree_of(drives.c.path), d_before = tree_of(drives.d.path);
    // Typed over C:\zarp.99: D:\SAVE and the rest deleted.
    RunResult r = drives.run(std::string(single_user) +
                                 "Left Enter \"D:\" 0x2B5C \"SAVE\" Delete Delete Delete Enter Enter\n",
                             {"--freesize", "D:=2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(drives.log().find(error_record(532)), std::string::npos) << drives.log();
    EXPECT_NE(last_screen(r).find("для сохранения ваших данных ."), std::string::npos);
    EXPECT_EQ(tree_of(drives.c.path), c_before);
    EXPECT_EQ(tree_of(drives.d.path), d_before);
}

// The marker keeps a second run from copying the personnel data again; once
// the copy is gone, the next run makes one with the first free number.
TEST(PlanPreserve, PersonnelMarker) {
    OldInstallation drives({"1999", "", "D:\\STAFF\\KADRY"});
    write_file(drives.d.path / "STAFF" / "KADRY" / "K.DBF", "staff");
    fs::create_directories(drives.d.path / "STAFF" / "KADR0.OLD");  // someone else's
    const fs::path marker = drives.d.path / "STAFF" / "KADRY" / "KOVRA.$$";
    const fs::path copy = drives.d.path / "STAFF" / "KADR1.OLD";

    RunResult r = drives.run(std::string(single_user) + save_default + "\n");
    ASSERT_TRUE(went_past_the_plan(r, drives.log())) << r.err;
    EXPECT_EQ(read_file(copy / "K.DBF"), "staff");
    EXPECT_TRUE(fs::is_empty(drives.d.path / "STAFF" / "KADR0.OLD"));
    EXPECT_EQ(read_file(marker), "D:\\STAFF\\kadr1.old");

    // Each later run saves into an empty place again: the earlier save was
    // taken away.
    write_file(drives.d.path / "STAFF" / "KADRY" / "K.DBF", "changed");
    fs::remove_all(drives.save);
    r = drives.run(std::string(single_user) + save_default + "\n");
    ASSERT_TRUE(went_past_the_plan(r, drives.log())) << r.err;
    EXPECT_EQ(read_file(copy / "K.DBF"), "staff");  // not copied again
    EXPECT_FALSE(fs::exists(drives.d.path / "STAFF" / "KADR2.OLD"));
    EXPECT_EQ(read_file(marker), "D:\\STAFF\\kadr1.old");

    fs::remove_all(copy);
    fs::remove_all(drives.save);
    r = drives.run(std::string(single_user) + save_default + "\n");
    ASSERT_TRUE(went_past_the_plan(r, drives.log())) << r.err;
    EXPECT_EQ(read_file(copy / "K.DBF"), "changed");
    EXPECT_EQ(read_file(marker), "D:\\STAFF\\kadr1.old");
    EXPECT_EQ(drives.log().find("Error!"), std::string::npos) << drives.log();
}

// A personnel path inside the installation is saved with it, not beside it.
TEST(PlanPreserve, PersonnelInsideTheInstallation) {
    OldInstallation drives({"1999", "", "C:\\KOVRA\\KADRY"});
    write_file(drives.install / "KADRY" / "K.DBF", "staff");
    RunResult r = drives.run(std::string(single_user) + save_default + "\n");
    ASSERT_TRUE(went_past_the_plan(r, drives.log())) << r.err;
    EXPECT_EQ(read_file(drives.save / "KADRY" / "K.DBF"), "staff");
    EXPECT_FALSE(fs::exists(drives.c.path / "KADR0.OLD"));
    EXPECT_FALSE(fs::exists(drives.install / "KADRY" / "KOVRA.$$"));
}

// A save place inside the installation, or the installation itself, is
// refused with a message and the operator stays on the path step.
TEST(PlanPreserve, SavePlaceInsideTheInstallationIsRefused) {
    for (const char* place : {"C:\\KOVRA\\SAVE", "C:\\KOVRA", "C:\\KOVRA\\..\\KOVRA\\G1999"}) {
        OldInstallation drives;
        const Tree before = tree_of(drives.c.path);
        // Typed over C:\zarp.99 (longer texts replace it whole), refused, any
        // key; the field is emptied with Esc, then back at the question " Нет ".
        std::string typed = "\"" + std::string(place) + "\"";
        for (std::size_t n = std::strlen(place); n < 10; ++n) typed += " Delete";
        RunResult r = drives.run(std::string(single_user) + "Left Enter " + typed +
                                 " Enter Enter Esc Right Enter\n");
        ASSERT_TRUE(went_past_the_plan(r, drives.log())) << place << ": " << r.err;
        bool refused = false;
        for (const auto& screen : r.screens())
            refused |= screen.find("НЕЛЬЗЯ СОХРАНЯТЬ В КАТАЛОГ УСТАНОВКИ. ПОВТОРИТЕ ВВОД.") !=
                       std::string::npos;
        EXPECT_TRUE(refused) << place;
        EXPECT_EQ(drives.log().find("Error!"), std::string::npos) << place << "\n" << drives.log();
        EXPECT_EQ(without_version_file(tree_of(drives.c.path)), before) << place;
    }
}

// A directory whose name only begins like the installation's is another
// directory: C:\KOVRADAT as the server path is saved and pruned as such.
TEST(PlanPreserve, ServerPathBeginningLikeTheInstallationIsOutsideIt) {
    OldInstallation drives({"1999", "C:\\KOVRADAT", ""});
    OldInstallation::make_server_data(drives.c.path / "KOVRADAT");
    RunResult r = drives.run(std::string(single_user) + save_default + "\n");
    ASSERT_TRUE(went_past_the_plan(r, drives.log())) << r.err;
    EXPECT_EQ(drives.log().find("Error!"), std::string::npos) << drives.log();
    // The server's old year is in the save directory before it leaves the working data.
    EXPECT_EQ(read_file(drives.save / "G1997" / "S.DBF"), "1997");
    EXPECT_EQ(year_directories(drives.c.path / "KOVRADAT"), std::set<std::string>{"G1999"});
}

}  // namespace
