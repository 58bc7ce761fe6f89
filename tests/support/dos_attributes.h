// DOS attributes of a host file, set the way the host layer reads them:
// the extended attribute user.DOSATTRIB holding the attribute byte.
#pragma once

#include <sys/xattr.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kit_test {

// Sets the DOS attribute byte; false when the file system keeps no user
// extended attributes.
inline bool set_dos_attributes(const std::filesystem::path& p, unsigned attrib) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", attrib);
    return setxattr(p.c_str(), "user.DOSATTRIB", text, std::strlen(text), 0) == 0;
}

}  // namespace kit_test
