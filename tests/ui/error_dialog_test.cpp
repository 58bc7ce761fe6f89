// The error dialog, in-process: the window it draws, the keys it takes, the
// record it logs and whether the run goes on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/bios.h"
#include "host/cp866.h"
#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "run/run_context.h"
#include "run/version_file.h"
#include "support/installer_run.h"
#include "ui/error_dialog.h"
#include "ui/window.h"

namespace {

using kit_test::TempDir;
namespace fs = std::filesystem;

std::string without_cr(std::string s) {
    std::string out;
    for (char c : s)
        if (c != '\r') out += c;
    return out;
}

class ErrorDialog : public ::testing::Test {
protected:
    TempDir drive_c;
    TempDir work;

    void SetUp() override {
        host_reset_for_tests();
        HostOptions options;
        options.drives = {{'C', drive_c.path.string()}};
        options.screen = ScreenMode::none;
        options.dump_dir = (work.path / "dumps").string();
        fs::create_directories(options.dump_dir);
        std::string error;
        ASSERT_TRUE(host_configure(options, error)) << error;
        dos_setdisk(2);
        dos_chdir("\\");
        ASSERT_EQ(dos_reopen_stdout("\\ins_info.$$$", "wt+"), 0);
        run_context.log_open = true;
        host_clear_sound_events();
    }

    void keys(const char* script) {
        std::string error;
        ASSERT_TRUE(host_set_key_script(script, error)) << error;
    }

    // The log as written so far, line ends as "\n".
    std::string log() {
        std::fflush(dos_stdout());
        for (auto& entry : fs::directory_iterator(drive_c.path)) {
            std::string name = entry.path().filename().string();
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name == "ins_info.$$$") return without_cr(kit_test::read_file(entry.path()));
        }
        return "<no log>";
    }

    // The screen dumped at the n-th key wait (UTF-8 lines).
    std::string dump(int n) {
        char name[32];
        std::snprintf(name, sizeof name, "screen-%04d.txt", n);
        return kit_test::read_file(work.path / "dumps" / name);
    }
};

// Code 4, prompt mode 0: the diskette label above the two message lines and
// the continue prompt; every key continues, F10 included; nothing is logged.
TEST_F(ErrorDialog, DisketteRequestContinuesOnAnyKeyAndLogsNothing) {
    std::snprintf(error_context, sizeof error_context, "ДИСК %1d"_cp, 2);
    for (const char* key : {"Enter", "F10", "Esc"}) {
        keys(key);
        report_error(4, PromptMode::any_key_continues, DetailMode::message);
        // The window is closed again: what stays is the footer repaint.
        EXPECT_EQ(video_memory[13][1].ch, ' ') << key;
    }
    EXPECT_EQ(log(), "");

    // Drawn while it waits: look at the first dump.
    std::string screen = dump(1);
    EXPECT_EQ(kit_test::screen_line(screen, 13).substr(0, 4), " ╔");
    EXPECT_NE(kit_test::screen_line(screen, 15).find("ДИСК 2"), std::string::npos);
    EXPECT_NE(kit_test::screen_line(screen, 16).find("Вставьте в дисковод дискету с данной"),
              std::string::npos);
    EXPECT_NE(kit_test::screen_line(screen, 17).find("маркировкой."), std::string::npos);
    EXPECT_NE(kit_test::screen_line(screen, 19).find("Нажмите любую клавишу для продолжения"),
              std::string::npos);
}

// Code 5 with the system error line: the rows of the window, the status
// line of prompt mode 2, and the log record in its order (the message
// without a line break, the system line right behind it).
TEST_F(ErrorDialog, SystemErrorLineLayoutAndLogOrder) {
    std::snprintf(error_context, sizeof error_context, "Ошибка создания %c\\%s"_cp, 'C', "KOVRA");
    keys("Enter");
    dos_errno = 5;
    report_error(5, PromptMode::enter_or_f10, DetailMode::with_system_error);

    std::string screen = dump(1);
    auto line = [&](int interior_row) { return kit_test::screen_line(screen, 14 + interior_row); };
    EXPECT_NE(line(1).find("Ошибка создания C\\KOVRA"), std::string::npos);
    EXPECT_NE(line(2).find("Ошибка создания  директории."), std::string::npos);
    EXPECT_NE(line(3).find("Обратитесь в компанию КОВРА!"), std::string::npos);
    EXPECT_NE(line(4).find("DOS report: Permission denied ( 5)"), std::string::npos);
    EXPECT_EQ(kit_test::screen_line(screen, 24),
              "Enter.Продолжить                                                       F10.Выход");

    EXPECT_EQ(log(), std::string("Ошибка создания C\\KOVRA\n"
                                 "Error! Type=   5, Errno=5\n"
                                 "Ошибка создания  директории.\nОбратитесь в компанию КОВРА!"
                                 "DOS report: Permission denied ( 5)\n"_cp));
}

// The window grows with the rows it holds; the prompt follows its last row.
// Each dialog is seen in the dump written at its key wait.
TEST_F(ErrorDialog, WindowGeometryAndColours) {
    struct Case {
        ErrorCode code;
        PromptMode prompt;
        int bottom;           // last screen row of the window
        int first_message_row;
        int prompt_row;       // interior row of the prompt
    };
    const Case cases[] = {
        {4, PromptMode::any_key_continues, 21, 2, 5},     // context row, two lines
        {265, PromptMode::any_key_continues, 22, 0, 6},   // six lines: one more row
        {268, PromptMode::any_key_continues, 22, 0, 6},
        {273, PromptMode::any_key_continues, 22, 0, 6},
        {256, PromptMode::any_key_continues, 21, 1, 5},   // group 1, two lines
    };
    std::snprintf(error_context, sizeof error_context, "%s", "ДИСК 3"_cp);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        keys("Enter");
        report_error(c.code, c.prompt, DetailMode::message);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.code);
        std::string screen = dump(static_cast<int>(i) + 1);
        EXPECT_EQ(kit_test::screen_line(screen, 13).substr(0, 4), " ╔");
        EXPECT_NE(kit_test::screen_line(screen, c.bottom).find("╚"), std::string::npos);
        if (c.bottom < 24) {
            EXPECT_EQ(kit_test::screen_line(screen, c.bottom + 1).find("╚"), std::string::npos);
        }
        EXPECT_NE(kit_test::screen_line(screen, 14 + c.prompt_row)
                      .find("Нажмите любую клавишу для продолжения"),
                  std::string::npos);
        // The first message line sits on its row.
        const char* message = error_message(c.code);
        std::string first_line(message, std::strcspn(message, "\n"));
        std::string first_utf8 = cp866::to_utf8(first_line);
        EXPECT_NE(kit_test::screen_line(screen, 14 + c.first_message_row).find(first_utf8),
                  std::string::npos);
    }
}

// The colours at the key wait: border 0x13, interior 0x4F, the context
// line 0x4E, the prompt 0x4B.
TEST_F(ErrorDialog, Attributes) {
    std::snprintf(error_context, sizeof error_context, "%s", "ДИСК 2"_cp);
    keys("Enter");
    report_error(4, PromptMode::any_key_continues, DetailMode::message);
    std::string attrs = kit_test::read_file(work.path / "dumps" / "screen-0001.attr");
    auto attr = [&](int row, int col) {
        return std::stoi(kit_test::screen_line(attrs, row).substr(2 * col, 2), nullptr, 16);
    };
    for (int col = 1; col <= 49; ++col) {
        EXPECT_EQ(attr(13, col), 0x13) << col;
        EXPECT_EQ(attr(21, col), 0x13) << col;
    }
    for (int row = 14; row <= 20; ++row) {
        EXPECT_EQ(attr(row, 1), 0x13);
        EXPECT_EQ(attr(row, 49), 0x13);
    }
    // "ДИСК 2" (6 characters) starts at interior column 20.
    EXPECT_EQ(attr(15, 2 + 20), 0x4E);
    EXPECT_EQ(attr(16, 2 + 0), 0x4F);
    int prompt_col = 2 + 23 - 37 / 2;
    EXPECT_EQ(attr(19, prompt_col), 0x4B);
    EXPECT_EQ(attr(19, 2), 0x4F);
}

TEST_F(ErrorDialog, StatusLineKeysInYellow) {
    std::snprintf(error_context, sizeof error_context, "%s", "Не найден файл A:\\start.exe"_cp);
    keys("Enter");
    report_error(0, PromptMode::enter_or_f10, DetailMode::message);
    std::string attrs = kit_test::read_file(work.path / "dumps" / "screen-0001.attr");
    std::string row24 = kit_test::screen_line(attrs, 24);
    for (int col = 0; col < 80; ++col) {
        int expected = (col < 5 || (col >= 71 && col < 74)) ? 0x4E : 0x4F;
        EXPECT_EQ(std::stoi(row24.substr(2 * col, 2), nullptr, 16), expected) << col;
    }
}

// Code 0, prompt mode 2: Enter logs and returns.
TEST_F(ErrorDialog, MissingFileEnterLogsAndContinues) {
    std::snprintf(error_context, sizeof error_context, "Не найден файл %c:\\%s"_cp, 'A', "KOV.EXE");
    dos_errno = 2;
    keys("Enter");
    report_error(0, PromptMode::enter_or_f10, DetailMode::message);
    EXPECT_EQ(log(), std::string("Не найден файл A:\\KOV.EXE\nError! Type=   0, Errno=2\n"_cp) +
                         error_message(0));
}

// Code 0, prompt mode 2, F10: the record is written and the run ends.
TEST_F(ErrorDialog, MissingFileF10LogsAndEndsTheRun) {
    std::snprintf(error_context, sizeof error_context, "Не найден файл %c:\\%s"_cp, 'A', "KOV.EXE");
    keys("F10");
    EXPECT_EXIT(
        {
            dos_errno = 2;
            report_error(0, PromptMode::enter_or_f10, DetailMode::message);
            std::_Exit(99);  // not reached
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(log(), std::string("Не найден файл A:\\KOV.EXE\nError! Type=   0, Errno=2\n"_cp) +
                         error_message(0));
}

// An unlisted code: its number in the text, the exit prompt, the run ends
// whatever prompt mode was asked for.
TEST_F(ErrorDialog, UnlistedCodeEndsTheRun) {
    keys("Enter");
    EXPECT_EXIT(
        {
            dos_errno = 0;
            report_error(786, PromptMode::any_key_continues, DetailMode::message);
            std::_Exit(99);
        },
        ::testing::ExitedWithCode(0), "");
    std::string screen = dump(1);
    EXPECT_NE(screen.find("Неизвестная ошибка: 0x0312"), std::string::npos);
    EXPECT_NE(screen.find("Любая клавиша - выход из программы"), std::string::npos);
    EXPECT_EQ(log(), std::string("Error! Type= 312, Errno=0\nНеизвестная ошибка: 0x0312"_cp));
}

// System error numbers outside the table show "Unknown error" with the real
// number.
TEST_F(ErrorDialog, SystemErrorTexts) {
    EXPECT_STREQ(system_error_text(0), "Error 0");
    EXPECT_STREQ(system_error_text(5), "Permission denied");
    EXPECT_STREQ(system_error_text(22), "Cross-device link");
    EXPECT_STREQ(system_error_text(23), "Unknown error");
    EXPECT_STREQ(system_error_text(-1), "Unknown error");

    std::snprintf(error_context, sizeof error_context, "%s", "x");
    keys("Enter");
    dos_errno = 30;
    report_error(1, PromptMode::any_key_continues, DetailMode::with_system_error);
    EXPECT_NE(dump(1).find("DOS report: Unknown error (30)"), std::string::npos);
}

// Messages ending in a line break: the empty last line takes a row, so
// the three-line texts of 269-272 count four rows.
TEST_F(ErrorDialog, TrailingLineBreakTakesARow) {
    for (ErrorCode code : {269, 270, 271, 272}) {
        SCOPED_TRACE(code);
        keys("Enter");
        // 3 + 1 empty + system line = 5 rows
        report_error(code, PromptMode::any_key_continues, DetailMode::with_system_error);
    }
    for (int n = 1; n <= 4; ++n) {
        std::string screen = dump(n);
        // Five rows: the text starts on row 0 (four would start on row 1),
        // the empty line is row 3, the system line row 4.
        EXPECT_NE(kit_test::screen_line(screen, 14 + 0).find("ВНИМАНИЕ !!!"), std::string::npos) << n;
        const std::string empty_row = " ║" + std::string(47, ' ') + "║";
        EXPECT_EQ(kit_test::screen_line(screen, 14 + 3).substr(0, empty_row.size()), empty_row) << n;
        EXPECT_NE(kit_test::screen_line(screen, 14 + 4).find("DOS report:"), std::string::npos) << n;
        EXPECT_NE(kit_test::screen_line(screen, 21).find("╚"), std::string::npos) << n;
    }
}

TEST_F(ErrorDialog, DetailModeZeroDoesNothing) {
    std::string before = host_screen_text();
    report_error(0, PromptMode::any_key_ends, DetailMode::none);     // would end the run otherwise
    report_error(786, PromptMode::any_key_ends, DetailMode::none);
    EXPECT_TRUE(host_sound_events().empty());
    EXPECT_EQ(host_screen_text(), before);
    EXPECT_EQ(log(), "");
    EXPECT_FALSE(fs::exists(work.path / "dumps" / "screen-0001.txt"));
}

TEST_F(ErrorDialog, AlertBeepIsThreeShortTones) {
    alert_beep();
    const std::vector<std::string> expected = {
        "tone 800", "delay 80", "off", "delay 20", "tone 800", "delay 80", "off",
        "delay 20", "tone 800", "delay 80", "off"};
    EXPECT_EQ(host_sound_events(), expected);
}

// Message 267 is completed with the program to start once: kov.exe in the
// current directory, else the first line of the distribution's version file.
TEST_F(ErrorDialog, InstalledVersionText) {
    run_context.source_letter = 'C';
    std::snprintf(run_context.source_dir, sizeof run_context.source_dir, "%s", "\\DISK1");
    fs::create_directories(drive_c.path / "DISK1");
    struct Case {
        const char* version_file;  // nullptr: none
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, "на которую проводится наложение."_cp},
        {"", "на которую проводится наложение."_cp},
        {"KOVZARP 9.6\r\nsecond\r\n", "KOVZARP "},
        {"KOVZARP   9.6.  \r\n", "KOVZARP   "},
        {"KOVZARP 9.6", "KOVZARP "},          // no line end: nothing else is lost
    };
    for (const Case& c : cases) {
        fs::remove(drive_c.path / "DISK1" / "VERSION");
        if (c.version_file) kit_test::write_file(drive_c.path / "DISK1" / "VERSION", c.version_file);
        EXPECT_EQ(std::string(installed_version_text()), c.expected)
            << (c.version_file ? c.version_file : "(none)");
    }
    kit_test::write_file(drive_c.path / "KOV.EXE", "MZ");
    dos_chdir("\\");
    EXPECT_EQ(std::string(installed_version_text()), "Бухгалтерия"_cp);

    // In the dialog it is the third line.
    keys("Enter");
    report_error(267, PromptMode::any_key_continues, DetailMode::message, installed_version_text());
    std::string screen = dump(1);
    EXPECT_NE(kit_test::screen_line(screen, 14 + 2).find("Бухгалтерия"), std::string::npos);
    EXPECT_NE(kit_test::screen_line(screen, 14 + 3).find("После ее запуска повторите установку."),
              std::string::npos);
}

// With memory too short for the dialog's window the report still waits for
// its key and logs, and afterwards the caller's window is still open.
TEST_F(ErrorDialog, WithoutMemoryForItsWindowTheCallersWindowStays) {
    ASSERT_GT(win_open(0, 0, 23, 79, BOX_DOUBLE, 0x13, 0x13), 0);
    host_memory_reset(0);
    std::snprintf(error_context, sizeof error_context, "%s", "x");
    keys("Enter");
    report_error(0, PromptMode::enter_or_f10, DetailMode::message);
    host_memory_reset(-1);
    EXPECT_TRUE(win_any_open());
    EXPECT_NE(log().find("Error! Type=   0"), std::string::npos);
    win_close_all();
}

// Texts quoted with their blanks and Latin letters.
TEST(MessageCatalogue, TextsKeepBlanksAndLatinLetters) {
    EXPECT_STREQ(error_message(269),
                 " ВНИМАНИЕ !!!  Данная  программа является    \n 'бюджетной бу" "x"
                 "галтерией' и не может быть    \n 'наложена' на вашу версию 'бухгалтерии'.    \n"_cp);
    EXPECT_NE(std::strstr(error_message(270), "бу"_cp), nullptr);
    EXPECT_NE(std::strstr(error_message(270), "xгалтерией"_cp), nullptr);
    EXPECT_EQ(std::strncmp(error_message(527), "ВНИМАНИЕ! H"_cp, std::strlen("ВНИМАНИЕ! H"_cp)), 0);
    EXPECT_STREQ(error_message(530), "Не могу удалить старые директории года "_cp);
    for (ErrorCode unlisted : {6, 9, 12, 255, 258, 261, 274, 526, 533, 786})
        EXPECT_EQ(error_message(unlisted), nullptr) << unlisted;
    // Every line fits the 47-column interior.
    for (int code = 0; code < 0x400; ++code) {
        const char* text = error_message(static_cast<ErrorCode>(code));
        if (!text) continue;
        for (const char* p = text; *p;) {
            std::size_t n = std::strcspn(p, "\n");
            EXPECT_LE(n, 47u) << code;
            p += n;
            if (*p) ++p;
        }
    }
}

}  // namespace
