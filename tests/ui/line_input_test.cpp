// Line input and path checks, in-process: the editor on the screen, the
// refusals of validate_path with their message windows, the refusal sound.
#include "ui/line_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/bios.h"
#include "host/cp866.h"
#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "support/screen_fixture.h"
#include "ui/window.h"

namespace {

// Snapshot keeps one full copy of the screen cells with the cursor position and whether the cursor
// shape carries the hide bit.
struct Snapshot {
    VideoCell cells[screen_rows][screen_cols];
    int cursor_row, cursor_col;
    bool cursor_hidden;
};

// Filled by capture_screen at key waits and cleared in SetUp and before each table case, so its
// size counts the distinct screens the operator saw.
std::vector<Snapshot> snapshots;

// Idle hook: the screen as the operator sees it at each key wait.
void capture_screen() {
    Snapshot s;
    std::memcpy(s.cells, video_memory, sizeof s.cells);
    bios_get_cursor(&s.cursor_row, &s.cursor_col);
    int start = 0, end = 0;
    bios_get_cursor_shape(&start, &end);
    // Bit 0x20 of the cursor start line is the BIOS hide bit, so only that bit is recorded, not
    // the raw shape.
    s.cursor_hidden = (start & 0x20) != 0;
    // A screen equal to the previous snapshot in cells, cursor column and hidden flag is dropped
    // (the cursor row is not compared), so keys that change nothing add no entry and a single
    // message window yields exactly one snapshot.
    if (!snapshots.empty() && std::memcmp(snapshots.back().cells, s.cells, sizeof s.cells) == 0 &&
        snapshots.back().cursor_col == s.cursor_col && snapshots.back().cursor_hidden == s.cursor_hidden)
        return;
    snapshots.push_back(s);
}

// CP866 text of n cells of a snapshot row.
std::string cells_text(const Snapshot& s, int row, int col, int n) {
    return kit_test::cells_text(s.cells, row, col, n);
}

// Counts exact matches only; a refusal is detected by its first event "tone 60", e.g. four refused
// keys give 4.
int count_events(const std::string& event) {
    int n = 0;
    for (const auto& e : host_sound_events()) n += e == event;
    return n;
}

class LineInput : public kit_test::ScreenTest {
protected:
    // Drive A is registered with an empty path before every test; the path table still expects
    // "A:\\KOVRA" to be refused with -4.
    void SetUp() override {
        ScreenTest::SetUp();
        if (HasFatalFailure()) return;
        std::string err;
        ASSERT_TRUE(host_add_medium('A', "", err)) << err;
        snapshots.clear();
        // The hook is installed after the clear, so every key wait of the test body is recorded.
        idle_hook = capture_screen;
        host_clear_sound_events();
    }
    // The base window of the screen frame and the path field at (14, 28).
    void open_field() {
        // Double-boxed window from (0,0) to (23,79); its interior starts at screen (1,1), which is
        // why field (14,28) appears at screen (15,29).
        ASSERT_NE(win_open(0, 0, 23, 79, BOX_DOUBLE, 0x13, 0x13), 0);
        win_goto(14, 28);
        win_text_attr(0x70);
    }
};

// Field origin (14, 28) in the base window is screen (15, 29).
constexpr int field_row = 15, field_col = 29;

TEST_F(LineInput, ValidatePathTable) {
    struct Case {
        const char* typed;
        int result;
        const char* after;  // the path as left by the check
        const char* message;
    } cases[] = {
        {"C:\\KOVRA", 0, "C:\\KOVRA\\", nullptr},
        {"d:\\kovra", 0, "d:\\kovra\\", nullptr},
        {"C:\\A.B.C", 0, "C:\\A.B.C\\", nullptr},
        {"C:\\KOVRA\\DATA.DBF\\", 0, "C:\\KOVRA\\DATA.DBF\\", nullptr},
        {"C:\\", -3, "C:\\", "НЕ ЗАДАН ПУТЬ ДЛЯ УСТАНОВКИ. ПОВТОРИТЕ ВВОД."_cp},
        {"CKOVRA", -2, "CKOVRA", "НЕПРАВИЛЬНО ЗАДАН ПУТЬ ДЛЯ УСТАНОВКИ. ПРИМЕР: C:\\KOVRA"_cp},
        {"C:KOVRA", -2, "C:KOVRA", "НЕПРАВИЛЬНО ЗАДАН ПУТЬ ДЛЯ УСТАНОВКИ. ПРИМЕР: C:\\KOVRA"_cp},
        {"1:\\KOVRA", -1, "1:\\KOVRA", "НЕПРАВИЛЬНО ЗАДАНО ИМЯ ДИСКА. ПОВТОРИТЕ ВВОД."_cp},
        {"", -1, "", "НЕПРАВИЛЬНО ЗАДАНО ИМЯ ДИСКА. ПОВТОРИТЕ ВВОД."_cp},
        {"Q:\\KOVRA", -4, "Q:\\KOVRA\\", "НЕТ ТАКОГО ДИСКА. ПОВТОРИТЕ ВВОД."_cp},
        {"A:\\KOVRA", -4, "A:\\KOVRA\\", "НЕТ ТАКОГО ДИСКА. ПОВТОРИТЕ ВВОД."_cp},
        {"C:\\KOV+RA", -5, "C:\\KOV+RA\\", "НЕПРАВИЛЬНО ЗАДАН КАТАЛОГ ДЛЯ УСТАНОВКИ. ПОВТОРИТЕ ВВОД."_cp},
        {"C:\\LONGNAME1", -5, "C:\\LONGNAME1\\", "НЕПРАВИЛЬНО ЗАДАН КАТАЛОГ ДЛЯ УСТАНОВКИ. ПОВТОРИТЕ ВВОД."_cp},
        {"C:\\DATA.TEXT", -5, "C:\\DATA.TEXT\\", "НЕПРАВИЛЬНО ЗАДАН КАТАЛОГ ДЛЯ УСТАНОВКИ. ПОВТОРИТЕ ВВОД."_cp},
        {"C:\\KOVRA\\LONGNAME.D.B", -5, "C:\\KOVRA\\LONGNAME.D.B\\",
         "НЕПРАВИЛЬНО ЗАДАН КАТАЛОГ ДЛЯ УСТАНОВКИ. ПОВТОРИТЕ ВВОД."_cp},
        // The drive check comes before the character check.
        {"Q:\\KOV+RA", -4, "Q:\\KOV+RA\\", "НЕТ ТАКОГО ДИСКА. ПОВТОРИТЕ ВВОД."_cp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        snapshots.clear();
        host_clear_sound_events();
        // Cases with a message queue one Esc to dismiss the window; the others get an empty
        // script, and they expect no snapshot, so no key wait happens.
        keys(c.message ? "Esc" : "");
        // Disk 3 is set before each call; results 0 and -4 or below reach the drive step and are
        // expected to leave disk 2 selected.
        dos_setdisk(3);
        // The check may append a backslash in place, e.g. "C:\\KOVRA" becomes "C:\\KOVRA\\", so
        // the buffer has room beyond the typed text.
        char path[52] = {};
        std::snprintf(path, sizeof path, "%s", c.typed);
        EXPECT_EQ(validate_path(path), c.result);
        EXPECT_STREQ(path, c.after);
        if (c.result == 0 || c.result <= -4) {
            EXPECT_EQ(dos_getdisk(), 2);
        }
        if (!c.message) {
            EXPECT_TRUE(snapshots.empty());
            EXPECT_TRUE(host_sound_events().empty());
            continue;
        }
        ASSERT_EQ(snapshots.size(), 1u);
        const Snapshot& s = snapshots[0];
        int len = static_cast<int>(std::strlen(c.message));
        // The window is len + 10 cells wide, centred in 80 columns: a 44-character message gives
        // left = (80 - 54) / 2 = 13 and the lower right corner at column 67.
        int left = (80 - (len + 10)) / 2;
        EXPECT_EQ(cells_text(s, 8, left, 1), "┌"_cp);
        EXPECT_EQ(cells_text(s, 12, left + len + 10, 1), "┘"_cp);
        EXPECT_EQ(cells_text(s, 10, left + 1, len + 9), std::string(5, ' ') + c.message + std::string(4, ' '));
        // left + 6 is the first message character, after the border and five blanks.
        EXPECT_EQ(s.cells[10][left + 6].attr, 0x70);
        EXPECT_EQ(s.cells[8][left].attr, 0x78);
        EXPECT_TRUE(s.cursor_hidden);
        EXPECT_EQ(count_events("tone 60"), 1);
        // The window is gone again.
        EXPECT_NE(static_cast<char>(video_memory[8][left].ch), "┌"_cp[0]);
    }
}

// Bytes past the string are 'Z'; "C:\\" plus 48 letters is 51 characters with the terminator at
// index 51, so index 52 must stay 'Z' and no backslash may be appended.
TEST_F(LineInput, ValidatePathNeverWritesPastAFullBuffer) {
    keys("Esc");
    char buffer[64];
    std::memset(buffer, 'Z', sizeof buffer);
    std::string typed = "C:\\" + std::string(48, 'A');  // 51 characters, no backslash
    std::memcpy(buffer, typed.c_str(), typed.size() + 1);
    EXPECT_EQ(validate_path(buffer), -5);
    EXPECT_EQ(std::string(buffer), typed);
    EXPECT_EQ(buffer[52], 'Z');
}

// Only the opening "tone 60" of this sequence is counted elsewhere as the sign of a refusal.
TEST_F(LineInput, RejectBeepSequence) {
    reject_beep();
    std::vector<std::string> expected = {"tone 60",  "delay 75", "off", "delay 10", "tone 640",
                                         "delay 10", "off",      "tone 40", "off"};
    EXPECT_EQ(host_sound_events(), expected);
}

// Typing overwrites at the cursor: "d" replaces C, two Rights pass ":\\", X and Y replace K and O,
// leaving the cursor at column 5.
TEST_F(LineInput, TypingOverwritesAPrefilledText) {
    open_field();
    keys("\"d\" Right Right \"XY\" Enter");
    char text[52] = "C:\\KOVRA\\";
    EXPECT_EQ(edit_line(text, 50), KEY_ENTER);
    EXPECT_STREQ(text, "d:\\XYVRA\\");
    const Snapshot& first = snapshots.front();
    EXPECT_EQ(cells_text(first, field_row, field_col, 10), "C:\\KOVRA\\ ");
    EXPECT_EQ(first.cells[field_row][field_col].attr, 0x70);
    EXPECT_EQ(first.cursor_row, field_row);
    EXPECT_EQ(first.cursor_col, field_col);
    EXPECT_FALSE(first.cursor_hidden);
    const Snapshot& last = snapshots.back();
    EXPECT_EQ(cells_text(last, field_row, field_col, 10), "d:\\XYVRA\\ ");
    EXPECT_EQ(last.cursor_col, field_col + 5);
}

// The field shows 15 cells; with 20 characters and the cursor after the last, the view starts at
// character 20 - 14 = 6, "G".
TEST_F(LineInput, LongTextScrollsThroughTheField) {
    open_field();
    keys("\"ABCDEFGHIJKLMNOPQRST\" Enter");
    char text[52] = "";
    EXPECT_EQ(edit_line(text, 50), KEY_ENTER);
    EXPECT_STREQ(text, "ABCDEFGHIJKLMNOPQRST");
    // At the wait for Enter: characters 6 to 19, the empty cell after them
    // holding the cursor.
    const Snapshot& s = snapshots.back();
    EXPECT_EQ(cells_text(s, field_row, field_col, 15), "GHIJKLMNOPQRST ");
    EXPECT_EQ(s.cursor_row, field_row);
    EXPECT_EQ(s.cursor_col, field_col + 14);
}

// Trace: three Rights reach K, Delete removes it, Backspace removes the backslash before it,
// giving "C:OVRA\\" with the cursor at 2; the Lefts stop at 0 and Backspace there changes nothing,
// and the two freed cells show blank.
TEST_F(LineInput, DeletingKeysAndTheBlankAfterTheText) {
    open_field();
    keys("Right Right Right Delete Backspace Left Left Left Backspace End Enter");
    char text[52] = "C:\\KOVRA\\";
    EXPECT_EQ(edit_line(text, 50), KEY_ENTER);
    EXPECT_STREQ(text, "C:OVRA\\");
    EXPECT_EQ(cells_text(snapshots.back(), field_row, field_col, 10), "C:OVRA\\   ");
}

// Input stops at 50 characters, so X and Y are dropped without a beep and Backspace leaves 49; the
// view shows the last 14 letters and a blank.
TEST_F(LineInput, FiftyCharactersHideTheCursor) {
    open_field();
    std::string fifty(50, 'K');
    keys("\"" + fifty + "XY\" Backspace Enter");
    char text[52] = "";
    EXPECT_EQ(edit_line(text, 50), KEY_ENTER);
    EXPECT_EQ(std::string(text), std::string(49, 'K'));
    EXPECT_TRUE(host_sound_events().empty());  // the extra characters are ignored silently
    // From the 50th character on the cursor stays hidden.
    EXPECT_TRUE(snapshots.back().cursor_hidden);
    EXPECT_EQ(cells_text(snapshots.back(), field_row, field_col, 15), std::string(14, 'K') + " ");
}

// The Cyrillic letter, F1, Home and code 0x0007 each beep once; Space is refused silently, as the
// unchanged text shows, and Tab ends the edit.
TEST_F(LineInput, RefusedKeysBeepAndChangeNothing) {
    open_field();
    keys("\"ж\" F1 Home 0x0007 Space Tab");
    char text[52] = "C:\\KOVRA\\";
    EXPECT_EQ(edit_line(text, 50), KEY_TAB);
    EXPECT_STREQ(text, "C:\\KOVRA\\");
    EXPECT_EQ(count_events("tone 60"), 4);  // not for Space
}

// Each pass closes all windows and reopens the field; both keys empty the text even though "Z" was
// typed first.
TEST_F(LineInput, EscAndF10EmptyTheText) {
    for (const char* key : {"Esc", "F10"}) {
        SCOPED_TRACE(key);
        win_close_all();
        open_field();
        keys(std::string("\"Z\" ") + key);
        char text[52] = "C:\\KOVRA\\";
        EXPECT_EQ(edit_line(text, 50), std::string(key) == "Esc" ? KEY_ESC : KEY_F10);
        EXPECT_STREQ(text, "");
    }
}

// With no window open edit_line returns 4 at once, reads no key and leaves the text as it was.
TEST_F(LineInput, NoWindowReturnsAtOnce) {
    char text[52] = "C:\\KOVRA\\";
    EXPECT_EQ(edit_line(text, 50), 4);
    EXPECT_STREQ(text, "C:\\KOVRA\\");
    EXPECT_TRUE(snapshots.empty());
}

}  // namespace
