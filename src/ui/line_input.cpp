// Line input: the one-line editor of the path fields, the small message
// window of a refused path and the sound of a refused key.
#include "ui/line_input.h"

#include <algorithm>
#include <cstring>

#include "host/bios.h"
#include "ui/palette.h"
#include "ui/window.h"

namespace {

constexpr int field_cells = 15;
// Typing stops here whatever max says: the path fields hold 50 characters,
// the backslash validate_path may add, and the terminator.
constexpr int text_limit = 50;

// Draws the visible part of the text and puts the cursor on the field.
void draw_field(const char* text, int cursor, int origin_row, int origin_col) {
    win_goto(origin_row, origin_col);
    int first = cursor <= field_cells - 1 ? 0 : cursor - (field_cells - 1);
    int length = static_cast<int>(std::strlen(text));
    int written = 0;
    for (int i = first; i < length && written < field_cells; ++i, ++written)
        win_put_tty(static_cast<unsigned char>(text[i]));
    // One blank after a short text wipes a character just deleted.
    if (written < field_cells) win_put_tty(' ');
    int column = cursor < field_cells - 1 ? cursor : field_cells - 1;
    win_goto(origin_row, origin_col + column);
}

}  // namespace

std::uint16_t edit_line(std::span<char> buffer, int max) {
    if (!win_any_open()) return edit_no_window;
    if (buffer.empty()) return KEY_ESC;  // no room for any text: left as by Esc
    char* text = buffer.data();
    // The last position that may be typed: within max, the field's limit
    // and the buffer, which keeps one byte for the terminator.
    const int buffer_limit = static_cast<int>(std::min<std::size_t>(buffer.size() - 1, text_limit));
    const int limit = std::min(max, buffer_limit);
    // A text without a terminator in the buffer is cut to what it can hold.
    if (std::find(buffer.begin(), buffer.end(), '\0') == buffer.end()) text[buffer.size() - 1] = 0;
    int origin_row = 0, origin_col = 0;
    win_cursor_get(&origin_row, &origin_col);
    cursor_show();
    int cursor = 0;
    for (;;) {
        draw_field(text, cursor, origin_row, origin_col);
        std::uint16_t key = get_key();
        int length = static_cast<int>(std::strlen(text));
        switch (key) {
        case 0x0000:
            break;
        case KEY_ESC:
        case KEY_F10:
            text[0] = 0;
            cursor_hide();
            return key;
        case KEY_ENTER:
        case KEY_TAB:
            cursor_hide();
            return key;
        case KEY_BACKSPACE:
            if (cursor > 0) {
                std::memmove(text + cursor - 1, text + cursor, length - cursor + 1);
                --cursor;
            }
            break;
        case KEY_LEFT:
            if (cursor > 0) --cursor;
            break;
        case KEY_RIGHT:
            if (cursor < length) ++cursor;
            break;
        case KEY_DELETE:
            if (cursor < length) std::memmove(text + cursor, text + cursor + 1, length - cursor);
            break;
        case KEY_SPACE:
            break;  // blanks cannot be typed
        default: {
            if (cursor >= limit) break;
            int ch = key & 0xFF;
            if (ch < 0x20 || ch > 0x7E) {
                reject_beep();
                break;
            }
            // Typing overwrites; it adds only at the end of the text.
            if (cursor == length) text[cursor + 1] = 0;
            text[cursor] = static_cast<char>(ch);
            ++cursor;
            if (cursor == buffer_limit) {
                text[cursor] = 0;
                cursor_hide();
            }
            break;
        }
        }
    }
}

void reject_beep() {
    speaker_sound(60);
    speaker_delay(75);
    speaker_nosound();
    speaker_delay(10);
    speaker_sound(640);
    speaker_delay(10);
    speaker_nosound();
    speaker_sound(40);  // a click
    speaker_nosound();
}

void show_line_message(const char* text) {
    cursor_hide();
    int width = static_cast<int>(std::strlen(text)) + 10;
    int left = (80 - width) / 2;
    if (win_open(8, left, 12, left + width, BOX_SINGLE, attr_notice_border, attr_notice_text) == 0)
        return;
    win_shadow(attr_notice_shadow);
    win_print(1, 5, attr_notice_text, text);
    reject_beep();
    get_key();
    win_close();
}
