// Screen dumps: the screen as a numbered pair of files at every key wait,
// and as exit.txt / exit.attr when the program ends.
#include <cstdio>
#include <string>

#include "host/host.h"
#include "host/output_file.h"
#include "host/term/term_state.h"

namespace {
std::string dump_dir;     // "" = no dumps
int dump_count = 0;       // number of the last numbered dump

void write_text_file(const std::string& path, const std::string& text) {
    std::string error;
    if (!output_whole_file(path, text, error)) note_output_failure("the screen dumps", error);
}

void write_dump(const std::string& base) {
    write_text_file(dump_dir + "/" + base + ".txt", host_screen_text());
    write_text_file(dump_dir + "/" + base + ".attr", host_screen_attrs());
}
}  // namespace

void dumps_configure(const std::string& dir) {
    dump_dir = dir;
    dump_count = 0;
}

void dumps_reset() { dumps_configure(""); }

void dump_screen_at_key_wait() {
    if (dump_dir.empty()) return;
    char base[32];
    std::snprintf(base, sizeof base, "screen-%04d", ++dump_count);
    write_dump(base);
}

void dump_screen_at_exit() {
    if (!dump_dir.empty()) write_dump("exit");
}
