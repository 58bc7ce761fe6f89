// The installation dialogs run in-process over a base window, driven by key
// scripts; and the disk-1 file check of the plan.
#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/bios.h"
#include "host/cp866.h"
#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "run/plan.h"
#include "run/run_context.h"
#include "support/screen_fixture.h"
#include "ui/error_dialog.h"
#include "ui/title_screen.h"
#include "ui/window.h"

namespace {

using kit_test::cells_text;

struct Snapshot {
    VideoCell cells[screen_rows][screen_cols];
};

std::vector<Snapshot> snapshots;

void capture_screen() {
    Snapshot s;
    std::memcpy(s.cells, video_memory, sizeof s.cells);
    if (snapshots.empty() || std::memcmp(snapshots.back().cells, s.cells, sizeof s.cells) != 0)
        snapshots.push_back(s);
}

std::string screen_cells(int row, int col, int n) { return cells_text(video_memory, row, col, n); }

// Whether any screen at a key wait showed the text on the row.
bool shown(int row, const char* text) {
    for (const auto& s : snapshots)
        if (cells_text(s.cells, row, 0, screen_cols).find(text) != std::string::npos) return true;
    return false;
}

class Dialogs : public kit_test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        if (HasFatalFailure()) return;
        run_context = RunContext{};
        run_context.target_letter = 'C';
        run_context.target_drive = 2;
        snapshots.clear();
        idle_hook = capture_screen;
        ASSERT_NE(win_open(0, 0, 23, 79, BOX_DOUBLE, 0x13, 0x13), 0);
    }
};

// Window (r, c) of the base window is screen (r + 1, c + 1).
TEST_F(Dialogs, DefaultsCompleteWithEnterEnter) {
    keys("Enter Enter");
    char dir[60] = "\\KOVRA\\";
    TargetChoice choice = target_dialog(dir, TargetChoice{});
    EXPECT_TRUE(choice.completed);
    EXPECT_STREQ(dir, "\\KOVRA\\");
    EXPECT_EQ(choice.letter, 'C');
    EXPECT_EQ(choice.drive, 2);
    EXPECT_EQ(choice.network_version, 0);
    ASSERT_EQ(snapshots.size(), 2u);
    const auto& path_step = snapshots[0].cells;
    EXPECT_EQ(cells_text(path_step, 15, 8, 21), "Куда устанавливать : "_cp);
    EXPECT_EQ(path_step[15][8].attr, 0x3E);
    EXPECT_EQ(cells_text(path_step, 15, 29, 10), "C:\\KOVRA\\ ");
    EXPECT_EQ(path_step[15][29].attr, 0x70);
    EXPECT_EQ(cells_text(path_step, 24, 0, 80),
              "Enter.Выбор                                                            F10.Выход"_cp);
    EXPECT_EQ(path_step[24][0].attr, 0x4E);
    EXPECT_EQ(path_step[24][5].attr, 0x4F);
    EXPECT_EQ(path_step[24][71].attr, 0x4E);
    EXPECT_EQ(path_step[24][74].attr, 0x4F);
    EXPECT_EQ(cells_text(path_step, 13, 5, 1), "╔"_cp);
    EXPECT_EQ(cells_text(path_step, 21, 47, 1), "╝"_cp);
    EXPECT_EQ(path_step[16][10].attr, 0x37);
    EXPECT_EQ(path_step[21][10].attr, 0x03);
    // The network question starts on " Нет "; the field shows the answer colour.
    const auto& network_step = snapshots[1].cells;
    EXPECT_EQ(cells_text(network_step, 17, 36, 5), " Нет "_cp);
    EXPECT_EQ(network_step[17][36].attr, 0x70);
    EXPECT_EQ(network_step[17][29].attr, 0x31);
    EXPECT_EQ(network_step[15][29].attr, 0x34);
    // After the answer: no server row; " Нет " chosen; the footer back on row 24.
    EXPECT_EQ(screen_cells(19, 8, 37), std::string(37, ' '));
    EXPECT_EQ(video_memory[17][36].attr, 0x34);
    EXPECT_EQ(video_memory[17][29].attr, 0x31);
    EXPECT_EQ(screen_cells(24, 0, static_cast<int>(std::strlen(footer_line))), footer_line);
    EXPECT_EQ(video_memory[24][0].attr, 0x4F);
}

TEST_F(Dialogs, NetworkServerChoice) {
    keys("Enter Left Enter Right Enter");
    char dir[60] = "\\KOVRA\\";
    TargetChoice choice = target_dialog(dir, TargetChoice{});
    EXPECT_EQ(choice.network_version, 1);
    EXPECT_EQ(choice.server_install, 1);
    // The server row starts with "Раб.станция" under the bar.
    // Waits: path, " Нет ", " Да ", "Раб.станция", "Сервер".
    ASSERT_EQ(snapshots.size(), 5u);
    const auto& server_step = snapshots[3].cells;
    EXPECT_EQ(cells_text(server_step, 19, 8, 14), "Установка на: "_cp);
    EXPECT_EQ(cells_text(server_step, 19, 25, 11), "Раб.станция"_cp);
    EXPECT_EQ(server_step[19][25].attr, 0x70);
    EXPECT_EQ(server_step[19][39].attr, 0x31);
    EXPECT_EQ(video_memory[19][39].attr, 0x34);
    EXPECT_EQ(video_memory[19][25].attr, 0x31);
}

TEST_F(Dialogs, EscOnServerRowGoesBackToTheNetworkQuestion) {
    keys("Enter Left Enter Right Esc Right Enter");
    char dir[60] = "\\KOVRA\\";
    TargetChoice choice = target_dialog(dir, TargetChoice{});
    EXPECT_EQ(choice.network_version, 0);
    EXPECT_EQ(choice.server_install, 1);  // kept as highlighted
    // The network question was asked again starting on " Да ".
    ASSERT_EQ(snapshots.size(), 7u);
    EXPECT_EQ(snapshots[5].cells[17][29].attr, 0x70);
    EXPECT_EQ(snapshots[5].cells[19][25].attr, 0x31);
    EXPECT_EQ(screen_cells(19, 8, 37), std::string(37, ' '));
    EXPECT_EQ(video_memory[19][8].attr, 0x33);
}

// Tab asks the same step again; F10 goes one step back from the server row
// and from the network question. The path typed before Tab is kept and
// edited again from its first character.
TEST_F(Dialogs, TabRepeatsAStepAndF10GoesBack) {
    keys("\"D\" Tab \"d\" Enter Tab Left Enter F10 F10 Enter Right Enter");
    char dir[60] = "\\KOVRA\\";
    TargetChoice choice = target_dialog(dir, TargetChoice{});
    EXPECT_EQ(choice.network_version, 0);
    EXPECT_EQ(choice.server_install, 0);
    EXPECT_EQ(choice.letter, 'd');
    EXPECT_EQ(choice.drive, 3);
    EXPECT_STREQ(dir, "\\KOVRA\\");
    EXPECT_TRUE(shown(19, "Установка на: "_cp));
    // The network question asked again after F10 on the server row starts
    // on the last answer, " Да ".
    bool asked_again_on_yes = false;
    for (const auto& s : snapshots)
        asked_again_on_yes |= s.cells[17][29].attr == 0x70 && s.cells[19][25].attr == 0x31 &&
                              cells_text(s.cells, 19, 8, 14) == "Установка на: "_cp;
    EXPECT_TRUE(asked_again_on_yes);
    EXPECT_EQ(screen_cells(19, 8, 37), std::string(37, ' '));
}

TEST_F(Dialogs, LowerCasePathOnAnotherDrive) {
    keys("\"d:\" 0x2B5C \"kovra\" Enter Enter");
    char dir[60] = "\\KOVRA\\";
    TargetChoice choice = target_dialog(dir, TargetChoice{});
    EXPECT_EQ(choice.letter, 'd');
    EXPECT_EQ(choice.drive, 3);
    EXPECT_STREQ(dir, "\\kovra\\");
}

TEST_F(Dialogs, RefusedPathStaysOnThePathStep) {
    TargetChoice start;
    start.letter = 'Q';
    keys("Enter Space \"C\" Enter Enter");
    char dir[60] = "\\KOVRA";
    TargetChoice choice = target_dialog(dir, start);
    EXPECT_TRUE(shown(10, "НЕТ ТАКОГО ДИСКА. ПОВТОРИТЕ ВВОД."_cp));
    EXPECT_EQ(choice.letter, 'C');
    EXPECT_EQ(choice.drive, 2);
    EXPECT_STREQ(dir, "\\KOVRA\\");  // the backslash added by the refused check stays
}

void report_current_drive() { std::_Exit(40 + dos_getdisk()); }

// Backing out of the path step leaves the path empty, so the letter and
// drive name no drive; the plan then ends the run, on drive C:.
TEST_F(Dialogs, EscInThePathFieldEndsTheRunOnDriveC) {
    char dir[60] = "\\KOVRA\\";
    keys("Esc");
    TargetChoice choice = target_dialog(dir, TargetChoice{});
    EXPECT_FALSE(choice.completed);
    EXPECT_EQ(choice.letter, 0);
    EXPECT_LT(choice.drive, 0);
    EXPECT_EXIT(
        {
            std::snprintf(run_context.description.entry_names[0], 60, "%s", "\\KOVRA\\");
            keys("Esc");
            dos_setdisk(3);
            std::atexit(report_current_drive);
            run_installation_plan();
            std::_Exit(99);  // not reached
        },
        ::testing::ExitedWithCode(42), "");
}

// F10 on the first step backs out of the save dialog with drive C: current;
// its caller ends the run.
TEST_F(Dialogs, F10OnTheSaveQuestionEndsTheRun) {
    keys("F10");
    dos_setdisk(3);
    char dir[150] = "\\zarp.99";
    SaveChoice choice = save_dialog(dir, 'C', SaveChoice{});
    EXPECT_FALSE(choice.completed);
    EXPECT_EQ(dos_getdisk(), 2);
}

TEST_F(Dialogs, SaveDialogAnsweredNo) {
    keys("Enter");
    char dir[150] = "\\zarp.99";
    SaveChoice choice = save_dialog(dir, 'C', SaveChoice{});
    EXPECT_TRUE(choice.completed);
    EXPECT_EQ(choice.requested, 0);
    EXPECT_FALSE(shown(19, "Где сохранять : "_cp));
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(cells_text(snapshots[0].cells, 15, 8, 30), "Сохранять предыдущую версию ? "_cp);
}

TEST_F(Dialogs, SaveDialogPlace) {
    keys("Left Enter Enter");
    char dir[150] = "\\zarp.99";
    SaveChoice choice = save_dialog(dir, 'D', SaveChoice{});
    EXPECT_TRUE(choice.completed);
    EXPECT_EQ(choice.requested, 1);
    EXPECT_EQ(choice.letter, 'D');
    EXPECT_EQ(choice.drive, 3);
    EXPECT_STREQ(dir, "\\zarp.99\\");
    EXPECT_TRUE(shown(19, "Где сохранять : "_cp));
    EXPECT_EQ(cells_text(snapshots.back().cells, 19, 29, 10), "D:\\zarp.99"_cp);
}

// A path emptied by Esc and then a "no": nothing is read past the empty text.
TEST_F(Dialogs, SaveDialogNoAfterEmptiedPath) {
    keys("Left Enter Esc Right Enter");
    char dir[150] = "\\zarp.99";
    SaveChoice choice = save_dialog(dir, 'C', SaveChoice{});
    EXPECT_EQ(choice.requested, 0);
    EXPECT_STREQ(dir, "");
    EXPECT_EQ(screen_cells(19, 8, 37), std::string(37, ' '));
}

// The plan's first steps: entries that named the default directory follow
// the operator's choice, and the log opens on the chosen drive.
TEST_F(Dialogs, PlanRenamesTheInstallationDirectoryAndOpensTheLog) {
    auto& names = run_context.description.entry_names;
    const char* initial[] = {"\\KOVRA", "\\kovra", "\\KOVRA\\DBF", "\\Kovra", "", "\\KOVRA"};
    for (int i = 0; i < 6; ++i) std::snprintf(names[i], sizeof names[i], "%s", initial[i]);
    keys("\"d:\" 0x2B5C \"inst\" Delete Enter Enter");
    choose_target_and_open_log();
    EXPECT_STREQ(run_context.target_dir, "\\inst\\");
    EXPECT_STREQ(names[0], "\\inst\\");
    EXPECT_STREQ(names[1], "\\inst\\");
    EXPECT_STREQ(names[2], "\\KOVRA\\DBF");
    EXPECT_STREQ(names[3], "\\inst\\");
    EXPECT_STREQ(names[5], "\\KOVRA");  // past the end of the list
    EXPECT_EQ(run_context.target_drive, 3);
    EXPECT_TRUE(kit_test::fs::exists(d_dir / "INS_INFO.$$$"));
    EXPECT_FALSE(kit_test::fs::exists(c_dir / "INS_INFO.$$$"));
    dos_close_stdout();
}

TEST_F(Dialogs, DiskOneFiles) {
    kit_test::write_file(d_dir / "INST" / "START.EXE", "x");
    kit_test::write_file(d_dir / "INST" / "KIT.###", "x");
    run_context.source_letter = 'D';
    run_context.source_drive = 3;
    std::snprintf(run_context.source_dir, sizeof run_context.source_dir, "%s", "\\INST");
    auto& files = run_context.description.disk1_files;
    std::snprintf(files[0], sizeof files[0], "%s", "start.exe");
    std::snprintf(files[1], sizeof files[1], "%s", "kit.###");
    dos_setdisk(2);
    EXPECT_EQ(check_disk1_files(), 0x2000);
    EXPECT_EQ(dos_getdisk(), 3);

    std::snprintf(files[2], sizeof files[2], "%s", "scen.set");
    std::snprintf(files[3], sizeof files[3], "%s", "other.txt");
    error_context[0] = 0;
    EXPECT_EQ(check_disk1_files(), 0);
    EXPECT_STREQ(error_context, "Не найден файл D:\\scen.set"_cp);

    // An empty list passes at once.
    files[0][0] = 0;
    EXPECT_EQ(check_disk1_files(), 0x2000);
}

}  // namespace
