// The screen frame: the base window with the title row, the clock box with
// date, day and running clock, the logo whose letters change colour, and
// the footer line on row 24.
#include <cstdio>
#include <cstring>

#include "host/bios.h"
#include "host/cp866.h"
#include "ui/error_dialog.h"
#include "ui/palette.h"
#include "ui/title_screen.h"
#include "ui/window.h"

// Exactly 80 characters, so that repainting it wipes a key legend whole.
const char* const footer_line =
    " Установка бухгалтерского пакета с дискет на жесткий диск.   Выход: Esc или F10 "_cp;

namespace {

const char* const month_names[12] = {
    "Января"_cp, "Февраля"_cp, "Марта"_cp,    "Апреля"_cp,  "Мая"_cp,    "Июня"_cp,
    "Июля"_cp,   "Августа"_cp, "Сентября"_cp, "Октября"_cp, "Ноября"_cp, "Декабря"_cp,
};

const char* const day_names[7] = {
    "ВОСКРЕСЕНЬЕ"_cp, "ПОНЕДЕЛЬНИК"_cp, "ВТОРНИК"_cp, "СРЕДА"_cp,
    "ЧЕТВЕРГ"_cp,     "ПЯТНИЦА"_cp,     "СУББОТА"_cp,
};

const char* const logo_text = "K O V R A";

// The logo's colour cycle and when it last moved; they live for the whole
// run, across new title screens.
std::int16_t colour_counter = 0;
std::uint32_t last_recolour = 0;

int text_length(const char* s) { return static_cast<int>(std::strlen(s)); }

void recolour_logo() {
    cursor_goto(1, 65);
    if (colour_counter < 9 || colour_counter > 15) colour_counter = 9;
    paint_attr(colour_counter | attr_logo_cycle_base, 10);
    ++colour_counter;
    cursor_goto(1, 70);
    if (colour_counter < 9 || colour_counter > 14) colour_counter = 9;
    paint_attr((colour_counter + 1) | attr_logo_cycle_base, 1);
}

}  // namespace

void print_footer_line() { screen_print(24, 0, attr_footer, footer_line); }

void show_key_legend(const char* legend) {
    screen_print(24, 0, attr_footer, legend);
    for (int start = 0; legend[start] != 0;) {
        int end = start;
        while (legend[end] != 0 && legend[end] != ' ' && legend[end] != '.') ++end;
        if (legend[end] == '.' && end > start) {
            char key[16];
            int length = std::snprintf(key, sizeof key, "%.*s", end - start, legend + start);
            if (length > 0) screen_print(24, start, attr_legend_key, key);
        }
        while (legend[end] != 0 && legend[end] != ' ') ++end;  // the rest of the word
        while (legend[end] == ' ') ++end;
        start = end;
    }
}

void title_screen(const char* title) {
    cursor_hide();
    // Every dialog of the run draws into the base window; without it (the
    // memory to save the screen is short) the run cannot go on.
    if (win_open(0, 0, 23, 79, BOX_DOUBLE, attr_frame, attr_frame) == 0) report_fatal(msg_no_memory);
    if (title == nullptr) title = "";
    win_print(0, 30 - text_length(title) / 2, attr_title, title);

    // The clock box: the line junctions close its corners.
    win_fill(13, 51, 19, 72, ' ', attr_panel);
    win_hline(12, 50, 23, BOX_DOUBLE, attr_frame);
    win_hline(20, 50, 23, BOX_DOUBLE, attr_frame);
    win_vline(12, 50, 9, BOX_DOUBLE, attr_frame);
    win_vline(12, 73, 9, BOX_DOUBLE, attr_frame);
    // Its shadow: a blank column right of it and the row below recoloured.
    win_vline(13, 74, 8, BOX_NONE, attr_shadow_column);
    cursor_goto(21, 53);
    paint_attr(attr_shadow, 22);

    DosDateTime now{};
    dos_gettime(&now);
    char text[40];
    int month = now.month >= 1 && now.month <= 12 ? now.month - 1 : 0;
    std::snprintf(text, sizeof text, " %2d %s %4d г."_cp, now.day, month_names[month], now.year);
    win_print(14, 61 - text_length(text) / 2, attr_clock_text, text);
    int day = now.day_of_week >= 0 && now.day_of_week <= 6 ? now.day_of_week : 0;
    std::snprintf(text, sizeof text, "%s", day_names[day]);
    win_print(16, 61 - text_length(text) / 2, attr_clock_text, text);

    // The title row separator, joined to the border, and the logo's divider.
    win_hline(1, 0, 78, BOX_DOUBLE, attr_frame);
    win_vline(0, 60, 2, BOX_DOUBLE, attr_frame);
    win_print(0, 65, attr_logo, logo_text);

    print_footer_line();
    idle_hook = show_clock;
    bios_set_blink(true);
}

void show_clock() {
    int row = 0, col = 0;
    win_cursor_get(&row, &col);

    DosDateTime now{};
    dos_gettime(&now);
    char clock_text[22];
    std::snprintf(clock_text, sizeof clock_text, "%2d час.%2d мин.%2d сек."_cp, now.hour,
                  now.minute, now.second);
    screen_print(19, 53, attr_clock_text, clock_text);

    if (tick_count() >= last_recolour + 16u) {
        recolour_logo();
        last_recolour = tick_count();
    }
    // After midnight the tick count starts again from 0: pull the last
    // recolour time back so that the logo keeps cycling.
    if (last_recolour >= tick_count() + 100u) last_recolour = tick_count();

    win_goto(row, col);
}

void draw_dialog_panel(int left, int length, int shadow_start) {
    win_hline(12, left, length, BOX_DOUBLE, attr_frame);
    win_hline(20, left, length, BOX_DOUBLE, attr_frame);
    win_vline(12, left, 9, BOX_DOUBLE, attr_frame);
    win_vline(12, 46, 9, BOX_DOUBLE, attr_frame);
    win_vline(13, 47, 8, BOX_NONE, attr_shadow_column);
    cursor_goto(21, shadow_start);
    paint_attr(attr_shadow, 48 - shadow_start);
    win_fill(13, left + 1, 19, 45, ' ', attr_panel);
}

void show_status(const char* text) {
    screen_print(19, 53, attr_status, text);
    bios_present();
}
