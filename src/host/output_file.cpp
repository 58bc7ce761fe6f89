// Outputs replaced all at once: a temporary file beside the target, renamed
// over it when complete. Regular files only; anything else is written in
// place, so that /dev/null stays a device.
#include "host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps only the first error, so the message names the step that failed first, and sets failed so
// that commit will not rename.
bool fail(OutputFile& out, const std::string& why) {
    out.failed = true;
    if (out.error.empty()) out.error = why;
    return false;
}

// Reads errno, so it must be called before anything else can change errno.
std::string reason() { return std::strerror(errno); }

// The mode a new file gets: what the process's umask lets through.
mode_t new_file_mode() {
    // The umask can only be read by setting it, so the second call puts it back; a mask of 022
    // gives 0644.
    mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

bool output_open(OutputFile& out, const std::string& path) {
    // Clears every field, so a reused OutputFile keeps no fd, temporary or error from its last
    // use.
    out = OutputFile{};
    out.path = path;
    if (path.empty()) return fail(out, "no file name");
    std::string target = path;
    struct stat st {};
    // A link is resolved so that the rename replaces the file it names rather than the link; if
    // realpath fails, the link's own path is used.
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved)) target = resolved;
    }
    mode_t mode = new_file_mode();
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return fail(out, path + ": it is a directory");
        if (!S_ISREG(st.st_mode)) {
            out.fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
            if (out.fd < 0) out.fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (out.fd < 0) return fail(out, path + ": " + reason());
            return true;
        }
        // An existing regular file keeps its permission bits, special bits included.
        mode = st.st_mode & 07777;
    }
    // "out/a.wav" gives dir "out" and temporary "out/.a.wav.XXXXXX"; "/x" gives "/.x.XXXXXX"; "x"
    // gives "./.x.XXXXXX".
    std::size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary = (dir == "/" ? "" : dir) + "/." + name + ".XXXXXX";
    out.fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (out.fd < 0) return fail(out, path + ": cannot make a file in " + dir + ": " + reason());
    out.temporary = temporary;
    // From here, path is the resolved target, which commit renames onto.
    out.path = target;
    // mkostemp creates the file with mode 0600, so the intended mode is set here. Its result is
    // not checked.
    fchmod(out.fd, mode);
    return true;
}

bool output_write(OutputFile& out, const void* data, std::size_t size) {
    if (out.fd < 0) return fail(out, out.path + ": not open");
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(out.fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as a failure, so the loop cannot spin forever.
        if (n <= 0) return fail(out, out.path + ": " + (n < 0 ? reason() : std::string("nothing written")));
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool output_commit(OutputFile& out) {
    if (out.fd < 0) return fail(out, out.path + ": not open");
    // Files written in place are never synced.
    if (out.durable && !out.failed && !out.temporary.empty() && ::fsync(out.fd) != 0) fail(out, out.path + ": " + reason());
    if (::close(out.fd) != 0) fail(out, out.path + ": " + reason());
    out.fd = -1;
    if (out.temporary.empty()) return !out.failed;
    if (!out.failed && std::rename(out.temporary.c_str(), out.path.c_str()) != 0)
        fail(out, out.path + ": " + reason());
    // After any failure, the temporary is removed and the old file is left as it was.
    if (out.failed) ::unlink(out.temporary.c_str());
    out.temporary.clear();
    return !out.failed;
}

void output_discard(OutputFile& out) {
    if (out.fd >= 0) ::close(out.fd);
    out.fd = -1;
    if (!out.temporary.empty()) ::unlink(out.temporary.c_str());
    out.temporary.clear();
}

bool output_whole_file(const std::string& path, std::string_view data, std::string& error, bool durable) {
    OutputFile out;
    bool ok = output_open(out, path);
    // This is set after the open because output_open resets every field.
    out.durable = durable;
    ok = ok && output_write(out, data.data(), data.size());
    if (ok) {
        ok = output_commit(out);
    } else {
        output_discard(out);
    }
    if (!ok) error = out.error;
    return ok;
}
