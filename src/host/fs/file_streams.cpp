// Files as stdio streams with DOS text-mode translation. Every stream opened
// here is tracked until fclose, so that dos_close_all_files can close what
// the program left open.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/fs/directory_index.h"
#include "host/fs/fs_internal.h"

namespace {

struct DosStream {
    int fd = -1;
    bool text = false;
    bool end_mark = false;          // a Ctrl-Z ended the text
    std::string ahead;              // raw bytes read ahead (text mode)
    std::size_t ahead_pos = 0;
    std::FILE* file = nullptr;
};

std::vector<DosStream*> open_streams;

// Reads more raw bytes behind the unread rest of the read-ahead.
bool fill_ahead(DosStream& s) {
    s.ahead.erase(0, s.ahead_pos);
    s.ahead_pos = 0;
    char buf[4096];
    ssize_t n;
    do n = read(s.fd, buf, sizeof buf); while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    s.ahead.append(buf, static_cast<std::size_t>(n));
    return true;
}

// Text reads: CR LF becomes "\n" and a Ctrl-Z ends the file, as DOS's C
// runtime reads text.
ssize_t text_read(DosStream& s, char* buf, std::size_t size) {
    std::size_t out = 0;
    while (out < size && !s.end_mark) {
        if (s.ahead_pos >= s.ahead.size() && !fill_ahead(s)) break;
        char c = s.ahead[s.ahead_pos];
        if (c == 0x1A) {
            s.end_mark = true;
            break;
        }
        if (c == '\r') {
            if (s.ahead_pos + 1 >= s.ahead.size()) fill_ahead(s);
            if (s.ahead_pos + 1 < s.ahead.size() && s.ahead[s.ahead_pos + 1] == '\n') {
                buf[out++] = '\n';
                s.ahead_pos += 2;
                continue;
            }
        }
        buf[out++] = c;
        ++s.ahead_pos;
    }
    return static_cast<ssize_t>(out);
}

// Gives back the unread read-ahead so that the descriptor stands where the
// reader does.
void drop_ahead(DosStream& s) {
    std::size_t rest = s.ahead.size() - s.ahead_pos;
    if (rest) lseek(s.fd, -static_cast<off_t>(rest), SEEK_CUR);
    s.ahead.clear();
    s.ahead_pos = 0;
}

bool write_all(int fd, const char* p, std::size_t n) {
    while (n) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

ssize_t stream_read(void* cookie, char* buf, std::size_t size) {
    auto& s = *static_cast<DosStream*>(cookie);
    if (s.text) return text_read(s, buf, size);
    ssize_t n;
    do n = read(s.fd, buf, size); while (n < 0 && errno == EINTR);
    return n;
}

ssize_t stream_write(void* cookie, const char* buf, std::size_t size) {
    auto& s = *static_cast<DosStream*>(cookie);
    if (!s.text) return write_all(s.fd, buf, size) ? static_cast<ssize_t>(size) : -1;
    drop_ahead(s);
    std::string out;
    out.reserve(size + size / 16);
    for (std::size_t i = 0; i < size; ++i) {
        if (buf[i] == '\n') out += '\r';
        out += buf[i];
    }
    return write_all(s.fd, out.data(), out.size()) ? static_cast<ssize_t>(size) : -1;
}

int stream_seek(void* cookie, off64_t* offset, int whence) {
    auto& s = *static_cast<DosStream*>(cookie);
    drop_ahead(s);
    off_t r = lseek(s.fd, static_cast<off_t>(*offset), whence);
    if (r < 0) return -1;
    s.end_mark = false;
    *offset = r;
    return 0;
}

int stream_close(void* cookie) {
    auto* s = static_cast<DosStream*>(cookie);
    open_streams.erase(std::remove(open_streams.begin(), open_streams.end(), s), open_streams.end());
    int r = close(s->fd);
    delete s;
    return r;
}

}  // namespace

std::FILE* dos_fopen(const char* path, const char* mode) {
    if (!path || !mode) {
        fs_fail(DOS_EINVAL);
        return nullptr;
    }
    char kind = mode[0];
    if (kind != 'r' && kind != 'w' && kind != 'a') {
        fs_fail(DOS_EINVAL);
        return nullptr;
    }
    ResolvedPath p;
    if (int e = fs_resolve(path, kind != 'r', p)) {
        fs_fail(e);
        return nullptr;
    }
    return fs_open_resolved(p, mode);
}

std::FILE* fs_open_resolved(const ResolvedPath& p, const char* mode) {
    char kind = mode[0];
    bool plus = std::strchr(mode, '+') != nullptr;
    bool binary = std::strchr(mode, 'b') != nullptr;
    bool writes = kind != 'r' || plus;
    if (p.components.empty() || (p.exists && S_ISDIR(p.st.st_mode)) ||
        (writes && (fs_drives[p.drive].readonly || (p.exists && fs_readonly_attr(p.st))))) {
        fs_fail(DOS_EACCES);
        return nullptr;
    }
    // A new name must not be taken by anything, such as a link that leads
    // out of the drive: creating through it would write outside.
    struct stat taken {};
    if (!p.exists && lstat(p.host_path.c_str(), &taken) == 0) {
        fs_fail(DOS_EACCES);
        return nullptr;
    }
    int flags = plus ? O_RDWR : kind == 'r' ? O_RDONLY : O_WRONLY;
    if (!p.exists) flags |= O_NOFOLLOW;
    if (kind == 'w') flags |= O_CREAT | O_TRUNC;
    if (kind == 'a') flags |= O_CREAT | O_APPEND;
    int fd = open(p.host_path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd >= 0 && !p.exists) fs_entry_changed(p.host_path);
    if (fd < 0) {
        host_set_dos_errno_from_errno();
        return nullptr;
    }
    auto* s = new DosStream;
    s->fd = fd;
    s->text = !binary;
    char cookie_mode[4] = {kind, plus ? '+' : '\0', '\0', '\0'};
    cookie_io_functions_t io{stream_read, stream_write, stream_seek, stream_close};
    std::FILE* f = fopencookie(s, cookie_mode, io);
    if (!f) {
        close(fd);
        delete s;
        fs_fail(DOS_ENOMEM);
        return nullptr;
    }
    // Text streams go unbuffered through the cookie (which buffers reads
    // itself), so that ftell gives the true file offset despite translation.
    if (s->text) std::setvbuf(f, nullptr, _IONBF, 0);
    s->file = f;
    open_streams.push_back(s);
    return f;
}

long dos_filesize(const char* path) {
    ResolvedPath p;
    if (int e = fs_resolve(path ? path : "", false, p)) return fs_fail(e);
    if (!S_ISREG(p.st.st_mode)) return fs_fail(DOS_EACCES);
    return static_cast<long>(p.st.st_size);
}

void dos_close_all_files() {
    std::vector<DosStream*> streams = open_streams;
    std::FILE* out = dos_stdout();
    for (DosStream* s : streams)
        if (s->file != out) std::fclose(s->file);
}
