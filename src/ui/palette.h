// The text attributes of the installer's screens, named for what they
// colour. An attribute holds the foreground in bits 0-3, the background in
// bits 4-6 and blink in bit 7; on a monochrome display display_attr maps
// each onto black on light grey or light grey on black.
#pragma once

// The whole screen.
inline constexpr int attr_plain = 0x07;          // light grey on black: a cleared screen
inline constexpr int attr_shadow = 0x03;         // cyan on black: the row under a panel or box
inline constexpr int attr_shadow_column = 0x07;  // light grey on black: the column right of it

// The screen frame: base window, title, logo, clock box, status field.
inline constexpr int attr_frame = 0x13;          // cyan on blue: base window, its box lines
inline constexpr int attr_title = 0x1C;          // light red on blue: the title
inline constexpr int attr_logo = 0x19;           // light blue on blue: the logo as first drawn
inline constexpr int attr_logo_cycle_base = 0x10;  // blue under the logo's cycling colours
inline constexpr int attr_clock_text = 0x30;     // black on cyan: date, weekday, clock
inline constexpr int attr_status = 0xBE;         // yellow on cyan, blinking: the step under way

// Row 24: the footer line and the key legends.
inline constexpr int attr_footer = 0x4F;         // white on red: the row and its text
inline constexpr int attr_legend_key = 0x4E;     // yellow on red: the key names of a legend

// The dialog panel and its questions.
inline constexpr int attr_panel = 0x37;          // white on cyan: inside panel and clock box
inline constexpr int attr_panel_blank = 0x33;    // cyan on cyan: a panel row wiped
inline constexpr int attr_panel_text = 0x30;     // black on cyan: the plain text of a panel
inline constexpr int attr_panel_wiped = 0x11;    // blue on blue: a closed panel's place
inline constexpr int attr_question = 0x3E;       // yellow on cyan: a question or a heading
inline constexpr int attr_choice = 0x31;         // blue on cyan: an answer not chosen
inline constexpr int attr_chosen = 0x34;         // red on cyan: the answer chosen, a path taken
inline constexpr int attr_bar = 0x70;            // black on light grey: bar, field in editing
inline constexpr int attr_list_border = 0x03;    // cyan on black: a pick list's border

// The forms questions of the plan: a window in the dialog panel's place.
inline constexpr int attr_forms_text = 0x30;     // black on cyan: the question's rows
inline constexpr int attr_frame_wiped = 0x11;    // blue on blue: the window taken away

// The error dialog.
inline constexpr int attr_error_border = 0x13;   // cyan on blue: its double border
inline constexpr int attr_error_text = 0x4F;     // white on red: the window and its message
inline constexpr int attr_error_context = 0x4E;  // yellow on red: the object reported on
inline constexpr int attr_error_prompt = 0x4B;   // light cyan on red: what the operator may do

// The window of a refused path.
inline constexpr int attr_notice_border = 0x78;  // dark grey on light grey
inline constexpr int attr_notice_text = 0x70;    // black on light grey
inline constexpr int attr_notice_shadow = 0x08;  // dark grey on black
