// Screen dumps: the screen as a numbered pair of files at every key wait,
// the key that ended the wait beside them (screen-NNNN.key, in the form of
// a key script, so that the .key files in order replay the run), and the
// screen as exit.txt / exit.attr when the program ends.
#include <cstdio>
#include <string>

#include "host/host.h"
#include "host/output_file.h"
#include "host/term/term_state.h"

namespace {
std::string dump_dir;     // "" = no dumps
int dump_count = 0;       // number of the last numbered dump
int swaps = 0;            // medium changes during the current key wait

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
    swaps = 0;
}

void dumps_reset() { dumps_configure(""); }

void dump_screen_at_key_wait() {
    if (dump_dir.empty()) return;
    char base[32];
    std::snprintf(base, sizeof base, "screen-%04d", ++dump_count);
    write_dump(base);
}

void dump_note_swap() { ++swaps; }

void dump_key_after_screen(std::uint16_t key) {
    if (dump_dir.empty() || dump_count == 0) return;
    std::string text;
    for (; swaps > 0; --swaps) text += "Swap\n";
    char code[24];
    std::snprintf(code, sizeof code, "   # 0x%04X\n", key);
    text += key_script_token(key) + code;
    char name[32];
    std::snprintf(name, sizeof name, "/screen-%04d.key", dump_count);
    write_text_file(dump_dir + name, text);
}

void dump_screen_at_exit() {
    if (!dump_dir.empty()) write_dump("exit");
}
