// Placeholder until the terminal side lands; delete when replaced.
#include <cstdarg>
#include <cstdlib>
#include "host/bios.h"
#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"
// The screen as a grid of screen_rows by screen_cols cells, each holding a character and an
// attribute; nothing in this file reads or writes it.
VideoCell video_memory[screen_rows][screen_cols];
static int cur_r, cur_c, shape_s = 6, shape_e = 7;
static bool blink_on = true;
int bios_video_mode() { return 3; }
void bios_set_cursor(int r, int c) { cur_r = r; cur_c = c; }
void bios_get_cursor(int* r, int* c) { *r = cur_r; *c = cur_c; }
void bios_set_cursor_shape(int s, int e) { shape_s = s; shape_e = e; }
void bios_get_cursor_shape(int* s, int* e) { *s = shape_s; *e = shape_e; }
void bios_set_blink(bool b) { blink_on = b; }
bool bios_blink() { return blink_on; }
void bios_present() {}
// Reports a key as ready at once for any timeout, so a caller goes straight on to bios_read_key.
bool bios_key_wait(int) { return true; }
// Never returns a key: it ends the program through dos_exit with exit_keys_ran_out.
std::uint16_t bios_read_key() { dos_exit(exit_keys_ran_out); }
void bios_flush_keys() {}
void speaker_sound(unsigned) {}
void speaker_nosound() {}
void speaker_delay(unsigned) {}
// Gives the same fixed date and time on every call.
void dos_gettime(DosDateTime* t) { *t = {1999, 3, 5, 5, 9, 5, 3}; }
std::uint32_t bios_ticks() { return 0; }
std::FILE* dos_stdout() { return stdout; }
// Formats straight to stdout and returns vfprintf's count, which is negative on an error.
int dos_printf(const char* f, ...) { va_list a; va_start(a, f); int n = vfprintf(stdout, f, a); va_end(a); return n; }
// Always fails with -1, so output stays on stdout.
int dos_reopen_stdout(const char*, const char*) { return -1; }
void dos_close_stdout() {}
void dos_exit(int s) { std::exit(s); }
// Accepts any command line and reports success without filling in the options.
bool parse_host_options(int, char**, HostOptions&, std::string&) { return true; }
bool host_configure(const HostOptions&, std::string&) { return true; }
std::string host_program_path() { return "A:\\START.EXE"; }
void host_display_open() {}
void host_restore_terminal() {}
const char* host_usage() { return ""; }
void host_reset_for_tests() {}
bool host_set_key_script(const std::string&, std::string&) { return true; }
bool parse_key_script(const std::string&, std::vector<std::uint16_t>&, std::string&) { return true; }
// Nothing adds to this list, so host_sound_events always gives an empty one.
static std::vector<std::string> events;
const std::vector<std::string>& host_sound_events() { return events; }
void host_clear_sound_events() {}
std::string host_screen_text() { return ""; }
std::string host_screen_attrs() { return ""; }
void host_stdout_reset() {}
