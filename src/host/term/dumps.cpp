// Screen dumps: the screen as a numbered pair of files at every key wait,
// and as exit.txt / exit.attr when the program ends.
#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "host/host.h"
#include "host/term/term_state.h"

namespace {
std::string dump_dir;     // "" = no dumps
int dump_count = 0;       // number of the last numbered dump

void write_text_file(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;   // a dump is a diagnostic aid; the run goes on without it
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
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
