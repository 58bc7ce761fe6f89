// The server / workstation toggle of the target dialog (row 18 of the panel).
#include "host/bios.h"
#include "host/cp866.h"
#include "ui/dialogs.h"
#include "ui/palette.h"
#include "ui/window.h"

// Toggles between the two targets on row 18; *flag 1 means server and any other value starts on
// workstation. Left and Right both flip the choice.
std::uint16_t server_choice(int* flag) {
    const char* const workstation = "Раб.станция"_cp;
    const char* const server = "Сервер"_cp;
    win_print(18, 7, attr_question, "Установка на: "_cp);
    win_print(18, 24, attr_choice, workstation);
    win_print(18, 38, attr_choice, server);
    bool on_server = *flag == 1;
    const int bar = bar_attr_over(attr_choice, attr_bar);
    for (;;) {
        win_print(18, 24, on_server ? attr_choice : bar, workstation);
        win_print(18, 38, on_server ? bar : attr_choice, server);
        std::uint16_t key = get_key();
        switch (key) {
        case KEY_LEFT:
        case KEY_RIGHT:
            on_server = !on_server;
            break;
        // Enter leaves the chosen item marked, while Esc and F10 clear both marks. Each stores the
        // current choice in *flag, so the caller tells them apart only by the returned key.
        case KEY_ENTER:
            win_print(18, 24, on_server ? attr_choice : attr_chosen, workstation);
            win_print(18, 38, on_server ? attr_chosen : attr_choice, server);
            *flag = on_server ? 1 : 0;
            return key;
        case KEY_ESC:
        case KEY_F10:
            win_print(18, 24, attr_choice, workstation);
            win_print(18, 38, attr_choice, server);
            *flag = on_server ? 1 : 0;
            return key;
        default:
            break;
        }
    }
}
