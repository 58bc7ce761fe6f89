// Writing a whole buffer to a host descriptor: the one write loop of the
// DOS file streams, COPY and the console.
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
