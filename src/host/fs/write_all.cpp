// Writing a whole buffer to a host descriptor: the one write loop of the
// DOS file streams and handles, COPY and the console.
#include <unistd.h>

#include <cerrno>

#include "host/fs/fs_internal.h"

std::size_t fs_write_all(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t written = ::write(fd, data + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    return done;
}

std::size_t fs_put_bytes(int fd, int drive, const std::string& what, const char* p, std::size_t n) {
    if (fs_fault_before(WriteOp::write, drive, what)) return 0;
    std::size_t allowed = fs_fault_write_allowance(drive, n);
    std::size_t done = fs_write_all(fd, p, allowed);
    fs_fault_count_written(drive, done);
    if (done == allowed && allowed < n) errno = ENOSPC;
    return done;
}
