// Writing a kitpack output whole: temporary file, flush to disk, rename.
#include "kitpack/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

// Writes into a temporary file created with mkstemp in the output's own directory, so the final
// rename stays on one filesystem and replaces the output in one step; on any failure the temporary
// file is removed and the old output stays as it was.
bool write_output_file(const std::string& path, const std::string& bytes, std::string& error) {
    std::filesystem::path target(path);
    std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    std::string temp = (dir / ".kitpack-XXXXXX").string();
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = dir.string() + ": " + std::strerror(errno);
        return false;
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    bool ok = true;
    // write may store fewer bytes than asked, so the loop resumes where it stopped, retries after
    // EINTR, and treats a zero return as failure.
    while (ok && left) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) p += n, left -= static_cast<std::size_t>(n);
    }
    // errno is captured at the first failure so later calls cannot overwrite the cause that is
    // reported.
    int saved = errno;
    // mkstemp creates the file with mode 0600, so it is widened to 0644, and fsync puts the bytes
    // on disk before the rename makes them visible.
    ok = ok && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    if (!ok) saved = errno;
    if (close(fd) != 0 && ok) ok = false, saved = errno;
    if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false, saved = errno;
    if (!ok) {
        unlink(temp.c_str());
        error = path + ": " + std::strerror(saved);
    }
    return ok;
}
