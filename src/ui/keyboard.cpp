// Key input with the idle hook: the hook draws (the clock of the screen
// frame) at least once before every key, and keeps drawing while the
// operator thinks.
#include "host/bios.h"
#include "ui/window.h"

IdleHook idle_hook = nullptr;

std::uint16_t get_key() {
    for (;;) {
        if (idle_hook != nullptr) idle_hook();
        bios_present();
        if (bios_key_wait(50)) break;
    }
    return bios_read_key();
}

std::uint16_t wait_key() {
    bios_flush_keys();
    return get_key();
}
