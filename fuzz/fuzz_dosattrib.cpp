// Fuzz target: the parser of the user.DOSATTRIB extended attribute, against
// a reference written here from the rule (the text "0x" and one to eight
// hexadecimal digits, up to a NUL or the end; anything else is no
// attribute), and the same value read back through a real file's
// attribute by dos_getfileattr.
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "host/dos.h"
#include "host/fs/fs_internal.h"
#include "host/host.h"
#include "host/host_internal.h"

namespace {

std::string dir;
bool xattrs = false;

unsigned reference(std::string_view v) {
    v = v.substr(0, v.find('\0'));
    if (v.size() < 3 || v.size() > 10 || v[0] != '0' || (v[1] != 'x' && v[1] != 'X')) return 0;
    for (char c : v.substr(2))
        if (!std::isxdigit(static_cast<unsigned char>(c))) return 0;
    unsigned value = 0;
    std::from_chars(v.data() + 2, v.data() + v.size(), value, 16);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/fuzz-dosattrib-XXXXXX";
    dir = mkdtemp(tmpl);
    host_reset_for_tests();
    std::string error;
    if (!host_add_medium('C', dir, error)) std::abort();
    std::ofstream(dir + "/F.TXT") << "x";
    xattrs = setxattr((dir + "/F.TXT").c_str(), "user.DOSATTRIB", "0x20", 4, 0) == 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const unsigned expected = reference(std::string_view(text, size));
    if (parse_dosattrib(text, size) != expected) __builtin_trap();

    // Through the file system: only the hidden, system and archive bits.
    if (!xattrs || size == 0 || size > 4096) return 0;
    if (setxattr((dir + "/F.TXT").c_str(), "user.DOSATTRIB", text, size, 0) != 0) return 0;
    unsigned attrib = 0xFF;
    if (dos_getfileattr("C:\\F.TXT", &attrib) != 0) __builtin_trap();
    if (attrib != (expected & (FA_HIDDEN | FA_SYSTEM | FA_ARCH))) __builtin_trap();
    return 0;
}
