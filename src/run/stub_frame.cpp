// Placeholder until the run frame lands; delete when replaced.
#include "run/run_context.h"
#include "host/dos.h"
RunContext run_context;
void abort_run() { dos_exit(0); }
int enter_path(const char*) { return -1; }
int make_path(const char*) { return -1; }
bool search_file(const char*) { return false; }
void insert_text(const char*, char*, int) {}
bool patch_trailing_digits(char*, long) { return false; }
void open_install_log() {}
int installer_main(int, char**) { return 0; }
