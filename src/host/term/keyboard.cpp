// The BIOS keyboard: keys come from a key script or from the terminal.
// Every read is a key wait, where the screen is shown and dumped.
#include <cstdio>
#include <utility>
#include <vector>

#include "host/bios.h"
#include "host/dos.h"
#include "host/host.h"
#include "host/term/term_state.h"

namespace {
bool from_script = false;
std::vector<std::uint16_t> script_keys;
std::size_t script_next = 0;
std::uint16_t pending = 0;        // a terminal key seen by bios_key_wait, not yet read
bool dumped = false;              // the screen of this key wait is dumped

// A key wait begins with the first bios_key_wait or bios_read_key after a
// key was read: the screen is shown and dumped once, before any key comes.
void begin_key_wait() {
    display_present(true);
    if (dumped) return;
    dumped = true;
    dump_screen_at_key_wait();
    recording_screen_at_key_wait();
}

std::uint16_t key_read(std::uint16_t key) {
    dumped = false;
    dump_key_after_screen(key);
    return key;
}

[[noreturn]] void end_without_keys(const char* message) {
    host_restore_terminal();
    std::fprintf(stderr, "start: %s\n", message);
    std::fflush(stderr);
    dos_exit(exit_keys_ran_out);
}
}  // namespace

void keyboard_reset() {
    from_script = false;
    script_keys.clear();
    script_next = 0;
    pending = 0;
    dumped = false;
}

void keyboard_use_script(std::vector<std::uint16_t> keys) {
    from_script = true;
    script_keys = std::move(keys);
    script_next = 0;
    pending = 0;
    dumped = false;
}

bool keyboard_from_script() { return from_script; }

bool bios_key_wait(int timeout_ms) {
    if (from_script) return true;
    if (pending) return true;
    // Without a keyboard bios_read_key ends the run; waiting would never end.
    if (term_screen_mode != ScreenMode::terminal || term_in_fd < 0) return true;
    begin_key_wait();
    pending = display_read_key(timeout_ms < 0 ? 0 : timeout_ms);
    return pending != 0;
}

std::uint16_t bios_read_key() {
    begin_key_wait();
    if (from_script) {
        // Swap changes the medium between keys and is no key itself.
        while (script_next < script_keys.size() && script_keys[script_next] == key_swap_media) {
            ++script_next;
            host_swap_media();
            dump_note_swap();
        }
        if (script_next >= script_keys.size()) end_without_keys("the key script ran out at a key wait");
        return key_read(script_keys[script_next++]);
    }
    if (pending) return key_read(std::exchange(pending, 0));
    if (term_screen_mode != ScreenMode::terminal || term_in_fd < 0) {
        // No keyboard at all: the same end as an empty script, so nothing hangs.
        end_without_keys("there is no keyboard at this key wait (give a key script with --keys)");
    }
    std::uint16_t key = 0;
    while (key == 0) key = display_read_key(-1);
    return key_read(key);
}

void bios_flush_keys() {
    if (from_script) return;
    pending = 0;
    if (term_screen_mode == ScreenMode::terminal) display_flush_keys();
}
