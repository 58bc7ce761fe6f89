// Writing one output file of kitpack all or nothing: a temporary file beside
// it receives the content and takes its name only when everything went well.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// write(fd) fills the temporary file (opened for reading and writing) and
// returns false after saying why on standard error. path then holds its old
// content or the new, never a torn one. what names the command in messages.
template <class Write>
bool replace_file_atomically(const char* what, const std::string& path, Write write) {
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        std::fprintf(stderr, "%s: %s: %s\n", what, path.c_str(), std::strerror(errno));
        return false;
    }
    mode_t mask = umask(0);
    umask(mask);
    bool ok = write(fd) && fchmod(fd, 0666 & ~mask) == 0 && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
    if (ok) std::fprintf(stderr, "%s: %s: %s\n", what, path.c_str(), std::strerror(errno));
    unlink(temp.c_str());
    return false;
}
