// Fuzz target: a kit's description loaded end to end as the installer loads
// it: the input is the scrambled file on diskette 1 (A:\KIT.###), read
// whole, unscrambled and parsed by read_description, with the error dialog
// answered by a key script. Either the run goes on with a description that
// is exactly what the parser makes of the unscrambled bytes, every text
// ended within its field, or the run ends because the file is too large or
// the parser refuses it, and then only.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/dos.h"
#include "host/end_of_run.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "host/kit_format.h"
#include "run/description.h"
#include "run/run_context.h"

namespace {

std::string dir;

struct RunEnded {};

[[noreturn]] void end_by_throwing() { throw RunEnded{}; }

template <std::size_t N>
bool ended_within(const char (&field)[N]) {
    return std::memchr(field, 0, N) != nullptr;
}

bool every_text_ended(const InstallDescription& d) {
    bool ok = ended_within(d.title) && ended_within(d.key_table) && ended_within(d.mode_line) &&
              ended_within(d.server_obsolete_file) && ended_within(d.version_keyword) && ended_within(d.version_key);
    for (const auto& name : d.disk1_files) ok = ok && ended_within(name);
    for (const auto& name : d.entry_names) ok = ok && ended_within(name);
    for (const auto& path : d.obsolete_files) ok = ok && ended_within(path);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/fuzz-kit-XXXXXX";
    dir = mkdtemp(tmpl);
    set_end_of_run(end_by_throwing);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    host_reset_for_tests();
    std::string error;
    if (!host_add_medium('A', dir, error) || !host_set_key_script(std::string(40, ' ') + "Enter Enter Enter", error))
        std::abort();
    {
        std::ofstream out(dir + "/KIT.###", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::snprintf(description_file_name, sizeof description_file_name, "%s", "KIT.###");
    description_file_size = static_cast<std::uint32_t>(size);

    // What the installer must make of it, worked out from the bytes.
    std::string text(reinterpret_cast<const char*>(data), size);
    scramble_bytes(text.data(), text.size());
    text.append(10, '\0');
    static InstallDescription expected;
    std::memset(&expected, 0, sizeof expected);
    const bool sound = size <= max_description_size && parse_description(text.data(), size, expected) == 0;

    std::memset(&run_context.description, 0x55, sizeof run_context.description);
    bool ended = false;
    try {
        read_description();
    } catch (const RunEnded&) {
        ended = true;
    }
    if (ended == sound) __builtin_trap();
    if (!ended && (std::memcmp(&run_context.description, &expected, sizeof expected) != 0 ||
                   !every_text_ended(run_context.description)))
        __builtin_trap();
    dos_close_all_files();
    return 0;
}
