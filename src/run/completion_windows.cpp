// The two closing windows: the success window and the reminder of the
// lines the machine's start-up files should carry.
#include "host/cp866.h"
#include "run/completion.h"
#include "ui/palette.h"
#include "ui/title_screen.h"
#include "ui/window.h"

// The panel is drawn first and the three lines are printed inside it at column 5, the question
// colour for the message and the choice colour for the key prompt.
void show_success_box() {
    draw_dialog_panel(4, 43, 6);
    win_print(14, 5, attr_question, "   Программа  установлена  успешно !    "_cp);
    win_print(15, 5, attr_question, "   Компания КОВРА желает Вам успеха.    "_cp);
    win_print(18, 5, attr_choice, "         Нажмите любую клавишу          "_cp);
    wait_key();
    // After the key, the rectangle from row 12, column 3 to row 20, column 47 is blanked in the
    // wiped-panel colour, covering every line printed above.
    win_fill(12, 3, 20, 47, ' ', attr_panel_wiped);
}

// The double frame spans rows 2 to 21 and columns 3 to 46; the rows table then fills its inside.
void reminder_window() {
    win_hline(2, 3, 43, BOX_DOUBLE, attr_frame);
    win_hline(21, 3, 43, BOX_DOUBLE, attr_frame);
    win_vline(2, 3, 19, BOX_DOUBLE, attr_frame);
    win_vline(2, 46, 19, BOX_DOUBLE, attr_frame);
    // The bottom corners meet the base window's lines; they are drawn as
    // corners of this window.
    win_print(21, 3, attr_frame, "╚"_cp);
    win_print(21, 46, attr_frame, "╝"_cp);
    // paint_attr colours from the cursor position, so the cursor is placed first; 42 cells from
    // row 21, column 6 take the shadow colour.
    cursor_goto(21, 6);
    paint_attr(attr_shadow, 42);
    // The inside is blanked before any text, so rows 7, 11 and 16, which the table skips, stay
    // empty.
    win_fill(3, 4, 20, 45, ' ', attr_panel);

    struct Row {
        int row, attr;
        const char* text;
    };
    // Each text is 42 characters wide, exactly columns 4 to 45, so every printed row covers the
    // whole inside of the frame.
    static const Row rows[] = {
        {4, attr_question, "               ВНИМАНИЕ !!!               "_cp},
        {5, attr_panel_text, "      Убедитесь в наличии следующих       "_cp},
        {6, attr_panel_text, "              строк в файлах              "_cp},
        {8, attr_question, "              C:\\CONFIG.SYS:             "_cp},
        {9, attr_choice, "                FILES=120                 "_cp},
        {10, attr_choice, "                BUFFERS=30                "_cp},
        {12, attr_question, "             C:\\AUTOEXEC.BAT:            "_cp},
        {13, attr_choice, "             SET CLIPPER=F120             "_cp},
        {14, attr_choice, "   и только для DOS :                     "_cp},
        {15, attr_choice, "      C:\\DOS\\SHARE.EXE /L:120 /F:4096   "_cp},
        {17, attr_panel_text, "  Если указанных строк нет, добавьте их   "_cp},
        {18, attr_panel_text, "     и перезапустите Ваш компьютер.       "_cp},
        {19, attr_choice, "          Нажмите любую клавишу...        "_cp},
    };
    for (const Row& r : rows) win_print(r.row, 4, r.attr, r.text);
}
