// Placeholder until line input and the dialogs land; delete when replaced.
#include "ui/dialogs.h"
#include "ui/line_input.h"
int save_requested = 0;
char save_letter = 'C';
int save_drive = 0;
void target_dialog(char*) {}
void save_dialog(char*) {}
std::uint16_t server_choice(int*) { return 0x1C0D; }
std::uint16_t edit_line(char*, int) { return 0x011B; }
int validate_path(char*) { return 0; }
void show_line_message(const char*) {}
void reject_beep() {}
