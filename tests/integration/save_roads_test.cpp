// The roads of the year-directory step on which an operator's data were
// once lost, through the real program, each run twice with the same
// answers and every drive compared before and after:
// - a refusal of the plan (the free space, a year, Escape) comes before
//   anything is copied or removed;
// - a save place that is, holds or lies inside working data (the
//   installation, the server data, the personnel data and its copy) or that
//   is already in use is refused on the path step, which stays;
// - a second save into the place of the first is refused, so the first
//   stays whole;
// - a run killed at any write leaves every file the operator had intact
//   somewhere, and so does the run after it.
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/dump_cells.h"
#include "support/old_installation.h"

namespace {

using namespace kit_test;

// Every drive of a run.
struct Snapshot {
    Tree a, c, d;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const TargetDrives& drives) {
    return {tree_of(drives.a.path), tree_of(drives.c.path), tree_of(drives.d.path)};
}

// The drives before a test's runs, the kit written on A: as each run
// writes it.
Snapshot before_runs(const TargetDrives& drives) {
    write_kit(drives.a.path, drives.kit.lines());
    return snapshot(drives);
}

// The files of before for which after holds no file of the same name and
// bytes anywhere on any drive: what the runs between them lost. The test
// data give every file bytes of its own.
std::vector<std::string> lost(const Snapshot& before, const Snapshot& after) {
    auto base = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
    std::multiset<std::pair<std::string, std::string>> kept;
    for (const Tree* t : {&after.a, &after.c, &after.d})
        for (const auto& [path, content] : *t)
            if (content != "<dir>") kept.insert({base(path), content});
    std::vector<std::string> missing;
    for (const Tree* t : {&before.a, &before.c, &before.d})
        for (const auto& [path, content] : *t)
            if (content != "<dir>" && !kept.count({base(path), content})) missing.push_back(path);
    return missing;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += n + " ";
    return out;
}

// Drive C: as a plan that went on leaves it: the version file is its only
// change.
Tree without_version_file(Tree tree) {
    tree.erase("KOVRA/VERSION");
    return tree;
}

bool shows(const RunResult& r, const std::string& text) { return !screen_showing(r, text).empty(); }

// Road 1: a single-user update whose data live on D:\SERVER, refused for
// want of room on the target after the operator asked for the save. The
// refusal comes first: nothing is copied or removed. Run again with room
// and the same answers, the save holds the server's old year before it
// leaves the working data.
TEST(SaveRoads, NoRoomOnTheTargetRefusesBeforeTheSave) {
    OldInstallation drives({"1999", "D:\\SERVER", ""});
    OldInstallation::make_server_data(drives.d.path / "SERVER");
    drives.kit.update_kb = "5000";
    const Snapshot before = before_runs(drives);
    const std::string answers = std::string(single_user) + save_default;

    RunResult r = drives.run(answers + "Enter\n", {"--freesize", "C:=100"});  // Enter: the error window
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(drives.log().find(error_record(3)), std::string::npos) << drives.log();
    EXPECT_NE(drives.log().find("На диске C необходимо еще"), std::string::npos) << drives.log();
    EXPECT_TRUE(snapshot(drives) == before) << names_of(snapshot(drives).c) << names_of(snapshot(drives).d);

    r = drives.run(answers + "\n");
    ASSERT_TRUE(went_past_the_plan(r, drives.log())) << r.err << drives.log();
    const Snapshot after = snapshot(drives);
    EXPECT_EQ(read_file(drives.save / "G1997" / "S.DBF"), "1997");
    EXPECT_FALSE(fs::exists(drives.d.path / "SERVER" / "G1997"));
    EXPECT_EQ(lost(before, after), std::vector<std::string>{});
}

// A save onto the target drive counts with the kit's figure: the plan
// refuses it with message 3 when both do not fit, before anything is
// copied.
TEST(SaveRoads, TheSaveCountsInTheTargetsRoom) {
    OldInstallation drives({"1999", "", ""});
    write_file(drives.install / "BIG.DBF", std::string(300 * 1024, 'b'));
    drives.kit.update_kb = "600";
    const Snapshot before = before_runs(drives);
    // 700 KB hold the kit's 600 or the save's 300, not both.
    RunResult r = drives.run(std::string(single_user) + save_default + "Enter\n", {"--freesize", "C:=700"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(drives.log().find(error_record(3)), std::string::npos) << drives.log();
    EXPECT_TRUE(snapshot(drives) == before);
}

// Every other refusal of the plan after the save question also leaves
// every drive as it was.
TEST(SaveRoads, RefusalsAfterTheSaveQuestionChangeNothing) {
    struct Case {
        const char* what;
        const char* server_year;  // of D:\SERVER's paths.dbf
        std::vector<std::string> options;
        int code;
    } cases[] = {
        {"the server's year below 1900", "1850", {}, 531},
        {"no room for the personnel copy", "1999", {"--freesize", "D:=2"}, 532},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OldInstallation drives({"1999", "D:\\SERVER", "D:\\KADRY"});
        OldInstallation::make_server_data(drives.d.path / "SERVER", c.server_year);
        write_file(drives.d.path / "KADRY" / "K.DBF", std::string(5000, 'k'));
        const Snapshot before = before_runs(drives);
        RunResult r = drives.run(std::string(single_user) + save_default + "Enter\n", c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(drives.log().find(error_record(c.code)), std::string::npos) << drives.log();
        EXPECT_TRUE(snapshot(drives) == before);
    }
}

// Escape at the save question, or at forms question 4 (whose chart file
// is deleted only once the plan has passed), ends the run with every drive
// as it was.
TEST(SaveRoads, EscapeAtAQuestionChangesNothing) {
    for (const char* key : {"Esc", "F10"}) {
        OldInstallation drives({"1999", "", ""});
        const Snapshot before = before_runs(drives);
        RunResult r = drives.run(std::string(single_user) + key + "\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(shows(r, "Сохранять предыдущую версию ?"));
        EXPECT_TRUE(snapshot(drives) == before) << key;
    }
    OldInstallation drives({"1999", "", ""});
    write_version_table(drives.install / "STAND55D.DBF", {});
    drives.kit.entries = {"\\KOVRA", "kovra_fy.dat"};
    drives.kit.entry_flags = {1, 16384};
    write_file(drives.install / "G1999" / "DBF" / "CHABL17.DBF", std::string(99, 'c'));
    const Snapshot before = before_runs(drives);
    RunResult r = drives.run(std::string(single_user) + "Esc\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(shows(r, "платежного поручения, платежного"));
    EXPECT_TRUE(snapshot(drives) == before);
    EXPECT_EQ(drives.log().find("remove ="), std::string::npos) << drives.log();
}

// Roads 2 and 3, and the other places a save may not take: each is refused
// on the path step with its message, the step stays (the field shows the
// place again), and the operator goes on by answering " Нет ". Twice, with
// the same answers: nothing changes but the version file.
struct PlaceCase {
    const char* what;
    const char* target;     // the target dialog's keys
    const char* place;      // typed over C:\zarp.99
    const char* message;
};

const PlaceCase place_cases[] = {
    {"the installation", single_user, "C:\\KOVRA", "НЕЛЬЗЯ СОХРАНЯТЬ В КАТАЛОГ УСТАНОВКИ. ПОВТОРИТЕ ВВОД."},
    {"a directory holding the installation", single_user, "C:\\KOVRA\\..",
     "НЕЛЬЗЯ СОХРАНЯТЬ В КАТАЛОГ УСТАНОВКИ. ПОВТОРИТЕ ВВОД."},
    {"the server data of a workstation", network_workstation, "D:\\SERVER",
     "НЕЛЬЗЯ СОХРАНЯТЬ В КАТАЛОГ ДАННЫХ СЕРВЕРА. ПОВТОРИТЕ ВВОД."},
    {"inside the server data of a server", network_server, "D:\\SERVER\\OLD",
     "НЕЛЬЗЯ СОХРАНЯТЬ В КАТАЛОГ ДАННЫХ СЕРВЕРА. ПОВТОРИТЕ ВВОД."},
    {"the personnel data", single_user, "D:\\KADRY", "НЕЛЬЗЯ СОХРАНЯТЬ В КАТАЛОГ КАДРОВ. ПОВТОРИТЕ ВВОД."},
    {"inside the personnel data", single_user, "D:\\KADRY\\OLD",
     "НЕЛЬЗЯ СОХРАНЯТЬ В КАТАЛОГ КАДРОВ. ПОВТОРИТЕ ВВОД."},
    {"where the personnel copy goes", single_user, "d:\\kadr0.old",
     "НЕЛЬЗЯ СОХРАНЯТЬ В КАТАЛОГ КОПИИ КАДРОВ. ПОВТОРИТЕ ВВОД."},
    {"a directory in use", single_user, "D:\\DOS", "КАТАЛОГ ДЛЯ СОХРАНЕНИЯ НЕ ПУСТ. ПОВТОРИТЕ ВВОД."},
    {"a file", single_user, "D:\\NOTES.TXT", "ТАКОЕ ИМЯ УЖЕ ЗАНЯТО ФАЙЛОМ. ПОВТОРИТЕ ВВОД."},
    {"below a file", single_user, "D:\\NOTES.TXT\\SAVE", "ТАКОЕ ИМЯ УЖЕ ЗАНЯТО ФАЙЛОМ. ПОВТОРИТЕ ВВОД."},
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.what; }

class SavePlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(SavePlace, IsRefusedOnThePathStep) {
    const PlaceCase& c = GetParam();
    const char* message = c.message;
    OldInstallation drives({"1999", "D:\\SERVER", "D:\\KADRY"});
    OldInstallation::make_server_data(drives.d.path / "SERVER");
    write_file(drives.d.path / "KADRY" / "K.DBF", "staff");
    fs::create_directories(drives.d.path / "DOS" / "SUB");  // a directory is enough
    write_file(drives.d.path / "NOTES.TXT", "notes");
    const Snapshot before = before_runs(drives);
    // The place, refused; a key closes the message; Esc empties the field
    // and goes back to the question, answered " Нет ".
    const std::string keys = std::string(c.target) + "Left Enter " + typed_place(c.place) +
                             " Enter Enter Esc Right Enter\n";
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        RunResult r = drives.run(keys);
        ASSERT_TRUE(went_past_the_plan(r, drives.log())) << r.err << drives.log();
        int at = -1;
        screen_showing(r, message, &at);
        ASSERT_GE(at, 0) << last_screen(r);
        // The next key wait is the path step again, the field showing the place.
        const std::string next = r.screens().at(static_cast<std::size_t>(at) + 1);
        EXPECT_EQ(next.find(message), std::string::npos);
        EXPECT_NE(next.find("Где сохранять :"), std::string::npos) << next;
        Snapshot after = snapshot(drives);
        after.c = without_version_file(after.c);
        EXPECT_TRUE(after == before) << names_of(after.c) << "| " << names_of(after.d);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SavePlace, ::testing::ValuesIn(place_cases), case_name<PlaceCase>);

// Road 4: a second update saving into C:\ZARP.99 again is refused there,
// so the first save stays whole, not mixed with the second. An empty
// directory is a place like a new one.
TEST(SaveRoads, ASecondSaveIntoTheSamePlaceIsRefused) {
    OldInstallation drives({"1999", "", ""});
    const Snapshot before = before_runs(drives);
    const std::string answers = std::string(single_user) + save_default + "\n";
    RunResult r = drives.run(answers);
    ASSERT_TRUE(went_past_the_plan(r, drives.log())) << r.err;
    EXPECT_EQ(read_file(drives.save / "G1997" / "A.DBF"), "G1997");
    const Snapshot saved = snapshot(drives);

    write_file(drives.install / "G1999" / "A.DBF", "G1999 changed");
    r = drives.run(answers);
    EXPECT_EQ(r.status, 3) << r.err;  // the script ends at the refusal
    EXPECT_NE(last_screen(r).find("КАТАЛОГ ДЛЯ СОХРАНЕНИЯ НЕ ПУСТ. ПОВТОРИТЕ ВВОД."), std::string::npos)
        << last_screen(r);
    Snapshot after = snapshot(drives);
    EXPECT_EQ(after.c["ZARP.99/G1999/A.DBF"], "G1999");
    after.c["KOVRA/G1999/A.DBF"] = "G1999";
    EXPECT_TRUE(after == saved) << names_of(after.c);
    EXPECT_EQ(lost(before, after), std::vector<std::string>{});

    // Emptied, the place takes the next save.
    fs::remove_all(drives.save);
    fs::create_directories(drives.save);
    r = drives.run(answers);
    ASSERT_TRUE(went_past_the_plan(r, drives.log())) << r.err;
    EXPECT_EQ(read_file(drives.save / "G1999" / "A.DBF"), "G1999 changed");
}

// A run killed at each write-like operation of an update that saves the
// installation, the server data (D:\SERVER) and the personnel data
// (D:\KADRY), then run again with the same answers: after either run
// every file the operator had is still somewhere with its bytes, and the
// second run either goes on past the plan or is refused at the save place
// the first one began to fill.
TEST(SaveRoads, AKillAnywhereLosesNothing) {
    OldInstallation drives({"1999", "D:\\SERVER", "D:\\KADRY"});
    OldInstallation::make_server_data(drives.d.path / "SERVER");
    write_file(drives.d.path / "KADRY" / "K.DBF", "staff");
    const Snapshot before = before_runs(drives);
    const std::string keys = std::string(single_user) + save_default + "\n";

    // The uninterrupted run counts the operations.
    TempDir scratch;
    auto copy_drives = [&](const fs::path& to) {
        for (const char* drive : {"c", "d"}) fs::create_directories(to / drive);
        fs::copy(drives.c.path, to / "c", fs::copy_options::recursive);
        fs::copy(drives.d.path, to / "d", fs::copy_options::recursive);
    };
    auto options = [&](const fs::path& at) {
        return std::vector<std::string>{"--drive", "A:=" + drives.a.path.string(), "--readonly", "A",
                                        "--drive", "C:=" + (at / "c").string(), "--drive",
                                        "D:=" + (at / "d").string()};
    };
    auto after_runs = [&](const fs::path& at) {
        return Snapshot{tree_of(drives.a.path), tree_of(at / "c"), tree_of(at / "d")};
    };
    copy_drives(scratch / "clean");
    RunResult clean = run_start(options(scratch / "clean"), keys, scratch / "clean" / "work", "/",
                                {"KIT_TEST_WRITE_OP_LOG=" + (scratch / "ops").string()});
    ASSERT_TRUE(went_past_the_plan(clean, log_text(scratch / "clean" / "c"))) << clean.err;
    std::size_t operations = 0;
    {
        std::istringstream ops(read_file(scratch / "ops"));
        for (std::string line; std::getline(ops, line);) ++operations;
    }
    ASSERT_GT(operations, 20u);

    std::mutex faults_lock;
    std::vector<std::string> faults;
    std::atomic<std::size_t> next{1};
    auto worker = [&] {
        for (std::size_t n; (n = next++) <= operations;) {
            const fs::path at = scratch / ("kill-" + std::to_string(n));
            copy_drives(at);
            RunResult first = run_start(options(at), keys, at / "first", "/",
                                        {"KIT_TEST_KILL_AT_WRITE_OP=" + std::to_string(n)});
            std::vector<std::string> problems;
            if (first.status != 128 + 9) problems.push_back("the first run ended with " + std::to_string(first.status));
            if (auto gone = lost(before, after_runs(at)); !gone.empty())
                problems.push_back("the kill lost " + joined(gone));
            RunResult second = run_start(options(at), keys, at / "second");
            const bool went_on = went_past_the_plan(second, log_text(at / "c"));
            const bool refused = second.status == 3 &&
                                 last_screen(second).find("КАТАЛОГ ДЛЯ СОХРАНЕНИЯ НЕ ПУСТ") != std::string::npos;
            if (!went_on && !refused)
                problems.push_back("the second run neither went on nor was refused at the save place: status " +
                                   std::to_string(second.status));
            if (auto gone = lost(before, after_runs(at)); !gone.empty())
                problems.push_back("the second run lost " + joined(gone));
            std::error_code ec;
            fs::remove_all(at, ec);
            std::lock_guard<std::mutex> hold(faults_lock);
            for (const auto& p : problems) faults.push_back("kill at operation " + std::to_string(n) + ": " + p);
        }
    };
    std::thread other(worker);
    worker();
    other.join();
    std::cout << "killed at each of " << operations << " write-like operations" << std::endl;
    EXPECT_EQ(joined(faults), "");
}

}  // namespace
