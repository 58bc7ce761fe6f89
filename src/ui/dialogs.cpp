// The installation dialogs: where to install (with the network questions)
// and whether and where to save the previous version. Both are step forms in
// the dialog panel of the screen frame: Enter goes forward, Esc or F10 back,
// and back from the first step leaves the form with an answer that says so.
#include "ui/dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/bios.h"
#include "host/cp866.h"
#include "host/dos.h"
#include "host/dos_string.h"
#include "ui/line_input.h"
#include "ui/palette.h"
#include "ui/pick_list.h"
#include "ui/title_screen.h"
#include "ui/window.h"

namespace {

// 50 typed characters, the backslash validate_path may add, the terminator.
constexpr int path_max = 50;
constexpr std::size_t path_buffer_size = path_max + 2;

constexpr int field_col = 28;
constexpr int field_cells = 15;
constexpr const char* field_blanks = "               ";  // 15

const char* const yes_text = " Да "_cp;
const char* const no_text = " Нет "_cp;

int drive_number_of(char letter) {
    return dos_toupper(letter) - 'A';
}

// The dialog panel of the screen frame; drive C: is made current for the
// path checks.
void draw_panel() {
    draw_dialog_panel(4, 42, 7);
    dos_setdisk(dos_drive_c);
}

// Edits the path field at window row `row`; the field is repainted in the
// answer colour afterwards.
std::uint16_t edit_path_field(int row, std::span<char> path, char* letter, std::int16_t* drive) {
    const int field_attr = edit_field_attr(attr_bar);
    win_print(row, field_col, field_attr, field_blanks);
    win_goto(row, field_col);
    win_text_attr(field_attr);
    win_goto(row, field_col);
    std::uint16_t key = edit_line(path, path_max);
    *letter = path[0];
    *drive = static_cast<std::int16_t>(drive_number_of(path[0]));
    win_goto(row, field_col);
    paint_attr(attr_chosen, field_cells);
    return key;
}

// The yes/no pick list under row 16; answer is set to 1 for yes, 0 for no.
// A "no" blanks row 18, where the follow-up question stands.
std::uint16_t ask_yes_no(int* answer) {
    const char* const items[] = {yes_text, no_text, nullptr};
    int index = pick_list(17, 29, 18, 44, BOX_NONE, attr_list_border, attr_choice, attr_bar, items,
                          *answer == 1 ? 0 : 1);
    if (index == 0) {
        *answer = 1;
        win_print(16, 28, attr_chosen, yes_text);
        win_print(16, 35, attr_choice, no_text);
        return KEY_ENTER;
    }
    if (index == 1) {
        *answer = 0;
        win_print(16, 28, attr_choice, yes_text);
        win_print(16, 35, attr_chosen, no_text);
        win_print(18, 7, attr_panel_blank, "                                     ");  // 37
        return KEY_ENTER;
    }
    if (index == pick_tab) return KEY_TAB;
    return KEY_ESC;
}

// The path text "%c:%s" cut to 50 characters; the directory is the text
// held in its buffer.
void make_path_text(char* path, char letter, std::span<const char> directory) {
    auto held = std::find(directory.begin(), directory.end(), '\0') - directory.begin();
    std::snprintf(path, path_max + 1, "%c:%.*s", letter, static_cast<int>(held), directory.data());
}

// The directory part (without "X:") of a path text, or an empty text when
// the path was emptied by Esc; cut to the caller's buffer.
void copy_directory(std::span<char> directory, const char* path) {
    const char* rest = std::strlen(path) >= 2 ? path + 2 : "";
    std::snprintf(directory.data(), directory.size(), "%s", rest);
}

bool is_back(std::uint16_t key) { return key == KEY_ESC || key == KEY_F10; }

// The yes/no answers of row 16, neither chosen yet, and the key legend.
void show_answers_and_legend() {
    win_print(16, 28, attr_choice, yes_text);
    win_print(16, 35, attr_choice, no_text);
    show_key_legend(
        "Enter.Выбор                                                            F10.Выход"_cp);
}

enum class StepMove { stay, completed, backed_out };

// Moves a step form on by the key that ended step *step: Esc or F10 goes
// back (back from step 1 leaves the form), Enter goes forward unless this
// is the path step and the path is refused, by the path checks or by the
// caller's place_check; completed once Enter has left last_step.
StepMove next_step(int* step, std::uint16_t key, int path_step, std::span<char> path,
                   int last_step, PlaceCheck place_check = nullptr) {
    if (is_back(key)) {
        if (--*step < 1) return StepMove::backed_out;
    } else if (key == KEY_ENTER) {
        if (*step == path_step) {
            if (validate_path(path) != path_accepted) return StepMove::stay;
            SavePlaceRefusal refusal = place_check ? place_check(path.data()) : place_accepted;
            if (refusal != place_accepted) {
                show_line_message(save_place_message(refusal));
                return StepMove::stay;
            }
        }
        ++*step;
        if (*step > last_step) return StepMove::completed;
    }
    return StepMove::stay;
}

}  // namespace

TargetChoice target_dialog(std::span<char> directory, TargetChoice choice) {
    char path[path_buffer_size];
    draw_panel();
    make_path_text(path, choice.letter, directory);
    win_print(14, 7, attr_question, "Куда устанавливать : "_cp);
    win_print(16, 7, attr_question, "Сетевая версия ? "_cp);
    show_answers_and_legend();

    int step = 1;
    for (;;) {
        std::uint16_t key = KEY_TAB;
        if (step == 1) {
            key = edit_path_field(14, path, &choice.letter, &choice.drive);
        } else if (step == 2) {
            int network = choice.network_version;
            key = ask_yes_no(&network);
            choice.network_version = static_cast<std::int16_t>(network);
        } else {
            int server = choice.server_install;
            key = server_choice(&server);
            choice.server_install = static_cast<std::int16_t>(server);
        }
        StepMove move = next_step(&step, key, 1, path, choice.network_version == 1 ? 3 : 2);
        if (move == StepMove::backed_out) {
            choice.completed = false;
            return choice;
        }
        if (move == StepMove::completed) break;
    }
    print_footer_line();
    copy_directory(directory, path);
    choice.completed = true;
    return choice;
}

SaveChoice save_dialog(std::span<char> directory, char target_letter, SaveChoice choice,
                       PlaceCheck place_check) {
    char path[path_buffer_size];
    draw_panel();
    make_path_text(path, target_letter, directory);
    win_print(14, 7, attr_question, "Сохранять предыдущую версию ? "_cp);
    show_answers_and_legend();

    int step = 1;
    for (;;) {
        std::uint16_t key = KEY_TAB;
        if (step == 1) {
            int requested = choice.requested;
            key = ask_yes_no(&requested);
            choice.requested = static_cast<std::int16_t>(requested);
        } else {
            win_print(18, 7, attr_question, "Где сохранять : "_cp);
            key = edit_path_field(18, path, &choice.letter, &choice.drive);
        }
        StepMove move =
            next_step(&step, key, 2, path, choice.requested == 1 ? 2 : 1, place_check);
        if (move == StepMove::backed_out) {
            choice.completed = false;
            return choice;
        }
        if (move == StepMove::completed) break;
    }
    print_footer_line();
    copy_directory(directory, path);
    choice.completed = true;
    return choice;
}
