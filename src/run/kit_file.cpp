// Reading a scrambled kit file whole: open, size check, memory, read,
// unscramble, with the report that ends the run at each failure.
#include "run/kit_file.h"

#include <cstdio>

#include "host/dos.h"
#include "host/kit_format.h"
#include "ui/error_dialog.h"

char* read_kit_file(const char* name, long size, std::uint32_t max_size, std::size_t spare) {
    std::FILE* file = dos_fopen(name, "rb");
    if (!file) report_fatal(msg_file_unreadable);
    if (size < 0 || static_cast<unsigned long>(size) > max_size) {
        std::fclose(file);
        report_fatal(size < 0 ? msg_file_unreadable : msg_damaged_description);
    }
    const auto length = static_cast<std::size_t>(size);
    char* text = static_cast<char*>(dos_malloc(length + spare));
    if (!text) {
        std::fclose(file);
        report_fatal(msg_no_memory);
    }
    const std::size_t got = std::fread(text, 1, length, file);
    std::fclose(file);
    if (got != length) {
        dos_free(text);
        report_fatal(msg_file_unreadable);
    }
    scramble_bytes(text, length);
    return text;
}
