// The forms questions of the plan: whether an update is to replace the
// document forms the operator may have adapted. The answer decides how the
// entry's archive is unpacked; after question 4 the payment chart file that
// the kit replaces is deleted, once the plan has passed every check.
#include "run/plan_forms.h"

#include <cstdio>
#include <cstring>

#include "host/cp866.h"
#include "host/dos.h"
#include "preserve/number_field.h"
#include "preserve/previous_version.h"
#include "run/abort_run.h"
#include "run/run_context.h"
#include "ui/error_dialog.h"
#include "ui/palette.h"
#include "ui/pick_list.h"
#include "ui/title_screen.h"
#include "ui/window.h"

namespace {

// The flag words of an answered entry: always unpacked, answering the
// archive's questions with "Y" or with "N".
constexpr std::uint16_t unpack_answering_yes = 0x6000;
constexpr std::uint16_t unpack_answering_no = 0x4000;

// The payment chart of the year that question 4's forms replace.
constexpr long chart_file_size = 99;

struct QuestionRow {
    int row;
    const char* text;
};

// Each question: its heading first, then its other rows (window rows).
struct Question {
    QuestionRow rows[5];
};

const char* const heading = "              ВНИМАНИЕ !!!               "_cp;
const char* const blank_row = "                                         "_cp;
const char* const forms_to_renew = "   Обновлять новые формы документов:     "_cp;

const Question questions[4] = {
    {{{13, heading},
      {14, blank_row},
      {15, "       Обновить формы документов?        "_cp},
      {16, blank_row},
      {17, blank_row}}},
    {{{13, heading},
      {14, forms_to_renew},
      {15, "  инвентаризационные описи основных      "_cp},
      {16, "  средств, нематериальных активов и      "_cp},
      {17, "   товарно-материальных ценностей ?      "_cp}}},
    {{{14, "              ВНИМАНИЕ !!!              "_cp},
      {15, "   Обновлять новые формы документов:    "_cp},
      {16, "   книги  покупок,  книги  продаж,      "_cp},
      {17, "   счета - фактуры, ?                   "_cp},
      {0, nullptr}}},
    {{{13, heading},
      {14, forms_to_renew},
      {15, "   платежного поручения, платежного      "_cp},
      {16, "   требования, аккредитива, реестра      "_cp},
      {17, "   платежных требований и счетов-фактур? "_cp}}},
};

// The chart file of question 4, found when the question is asked and
// deleted once the plan has passed every check: "" when none is due.
char chart_path[160];

// The payment chart of the current year below the installation directory,
// G<year>\DBF\chabl17.dbf; the year is read now, so that a damaged
// paths.dbf ends the run before anything changes.
void find_chart_file() {
    char directory[80];
    std::snprintf(directory, sizeof directory, "%c:%.*s", run_context.target_letter,
                  static_cast<int>(std::strlen(run_context.target_dir)) - 1, run_context.target_dir);
    int year = read_number_field(directory, paths_table, current_year_key, 1, 2);
    std::snprintf(chart_path, sizeof chart_path, "%c:%sG%d%s", run_context.target_letter,
                  run_context.target_dir, year, "\\DBF\\chabl17.dbf");
}

}  // namespace

void ask_forms_question(int number, RuleFacts& facts) {
    alert_beep();
    if (number == 4) find_chart_file();
    show_key_legend(
        "                                                                       F10.Выход"_cp);
    draw_dialog_panel(3, 43, 6);
    const Question& question = questions[number - 1];
    for (int i = 0; i < 5 && question.rows[i].text; ++i)
        win_print(question.rows[i].row, 5, i == 0 ? attr_question : attr_forms_text,
                  question.rows[i].text);

    const char* const items[] = {" ДА "_cp, " НЕТ "_cp, nullptr};
    // Tab asks again, as it does in the dialogs; Escape and F10 end the run.
    int answer = pick_tab;
    while (answer == pick_tab)
        answer = pick_list(19, 15, 20, 36, BOX_NONE, attr_list_border, attr_choice, attr_bar,
                           items, 1);
    if (answer != 0 && answer != 1) abort_run();
    run_context.description.entry_flags[facts.entry] =
        answer == 0 ? unpack_answering_yes : unpack_answering_no;
    if (number == 1) facts.answer_letter = answer == 0 ? 'Y' : 'N';

    win_fill(12, 3, 20, 47, ' ', attr_frame_wiped);
    print_footer_line();
}

void remove_chart_file() {
    if (!chart_path[0]) return;
    DosFind found{};
    int result = dos_findfirst(chart_path, &found, FA_NORMAL);
    if (result == 0) {
        dos_findclose(&found);
        if (found.size == chart_file_size) result = dos_unlink(chart_path);
    }
    dos_printf("remove =%d", result);
    chart_path[0] = 0;
}
