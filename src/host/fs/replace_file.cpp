// Writing a small file whole, replacing what was there, through the
// all-or-nothing stream of the file services.
#include <cstdio>

#include "host/dos.h"
#include "host/dos_paths.h"

int dos_replace_file(const char* path, const void* data, std::size_t size) {
    std::FILE* out = dos_fopen_atomic(path, "wb", true);
    if (!out) return -1;
    if (std::fwrite(data, 1, size, out) != size) {
        int saved = dos_errno;
        dos_fdiscard(out);
        dos_errno = saved;
        return -1;
    }
    return std::fclose(out) == 0 ? 0 : -1;
}
