// Placeholder until the error dialog lands; delete when replaced.
#include "ui/error_dialog.h"
#include "run/run_context.h"
char error_context[80];
void report_error(ErrorCode, int prompt_mode, int detail_mode) { if (detail_mode && prompt_mode == 1) abort_run(); }
const char* error_message(ErrorCode) { return nullptr; }
const char* system_error_text(int) { return ""; }
void alert_beep() {}
const char* installed_version_text() { return ""; }
