// Files as stdio streams with DOS text-mode translation, whole-file writes
// that are all or nothing, and the file copy of COPY. Every stream opened
// here is tracked until fclose, so that dos_close_all_files can close what
// the program left open.
//
// A whole-file write goes to a temporary file in the target's directory
// and takes the target's name when everything was written; until then the
// target is exactly as it was. The temporary file has no name at all where
// the file system allows (O_TMPFILE, then one link to its name), otherwise
// it is ".kit-tmp-PID-N", listed like any other file should a crash leave
// it, and renamed into place. The one exception is a new file of a
// directory or wildcard COPY, written straight under its free name.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/fs/directory_index.h"
#include "host/fs/fs_internal.h"

namespace {

// ---- temporary files and their commit ----

// A file being written whole: unnamed (O_TMPFILE) where the file system
// can, so that nothing at all is left by a crash, otherwise under a
// temporary name in the same directory.
struct Temporary {
    SharedFd dir;
    int fd = -1;
    std::string name;  // "" while unnamed
};

std::string temporary_name() {
    static unsigned long counter = 0;
    return ".kit-tmp-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

bool unnamed_allowed = true;  // tests turn it off to reach the named form

// An unnamed file is given a name through /proc; without /proc it cannot be.
bool can_link_unnamed() {
    static const bool proc = access("/proc/self/fd", X_OK) == 0;
    return proc && unnamed_allowed;
}

// Opens a fresh temporary file in dir; 0, or -1 with errno.
int open_temporary(const SharedFd& dir, int drive, const std::string& what, Temporary& t) {
    t.dir = dir;
    t.name.clear();
    if (fs_fault_before(WriteOp::create, drive, what)) return -1;
    if (can_link_unnamed()) {
        t.fd = openat(dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (t.fd >= 0) return 0;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        t.name = temporary_name();
        t.fd = openat(dir.get(), t.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (t.fd >= 0) return 0;
        if (errno != EEXIST) break;
    }
    t.name.clear();
    return -1;
}

void drop_temporary(Temporary& t) {
    int saved = errno;
    if (t.fd >= 0) close(t.fd);
    t.fd = -1;
    if (!t.name.empty()) unlinkat(t.dir.get(), t.name.c_str(), 0);
    t.name.clear();
    errno = saved;
}

// Gives the unnamed file a name; fails when the name is taken. Through the
// descriptor itself where the kernel lets this process (a privilege),
// otherwise through its /proc name.
int link_unnamed(Temporary& t, const std::string& name) {
    static bool by_descriptor = true;
    if (by_descriptor) {
        if (linkat(t.fd, "", t.dir.get(), name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        if (errno != EPERM && errno != ENOENT) return -1;
        by_descriptor = false;
    }
    char proc[40];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", t.fd);
    return linkat(AT_FDCWD, proc, t.dir.get(), name.c_str(), AT_SYMLINK_FOLLOW);
}

// How the temporary file takes its name: over what is there, only when
// nothing is, or either (a new name where free, a replacement otherwise).
enum class Commit { replace, create, create_or_replace };

// Closes the temporary file and puts it in place as final_name. 0, or -1
// with errno (the temporary file is then gone).
int commit_temporary(Temporary& t, const std::string& final_name, Commit how, int drive, const std::string& what,
                     DirId dir_id) {
    int dir = t.dir.get();
    auto fail = [&] {
        drop_temporary(t);
        return -1;
    };
    if (fs_fault_before(WriteOp::close, drive, what) || fs_fault_before(WriteOp::rename, drive, what)) return fail();
    if (t.name.empty() && how != Commit::replace) {
        // One link gives the unnamed file its name, where the name is free.
        if (link_unnamed(t, final_name) == 0) {
            bool closed = close(t.fd) == 0;
            t.fd = -1;
            fs_dir_note(dir, final_name, true, &dir_id);
            if (closed) return 0;
            errno = EIO;  // in place, but its close failed: said all the same
            return -1;
        }
        if (errno != EEXIST || how == Commit::create) return fail();
        how = Commit::replace;
    }
    if (t.name.empty()) {
        // Replacing takes a rename: the unnamed file gets a temporary name.
        std::string name = temporary_name();
        if (link_unnamed(t, name) != 0) return fail();
        t.name = name;
    }
    bool closed = close(t.fd) == 0;
    t.fd = -1;
    if (!closed) return fail();
    int r = how == Commit::create ? fs_rename_no_replace(dir, t.name.c_str(), dir, final_name.c_str())
                                  : renameat(dir, t.name.c_str(), dir, final_name.c_str());
    if (r != 0) return fail();
    t.name.clear();
    fs_dir_note(dir, final_name, true, &dir_id);
    return 0;
}

// ---- streams ----

struct DosStream {
    int fd = -1;
    int drive = 0;
    std::string what;               // the DOS path, for the fault trace
    bool text = false;
    bool end_mark = false;          // a Ctrl-Z ended the text
    bool written = false;
    int failed = 0;                 // errno of a write that failed: a whole-file write is not committed
    std::string ahead;              // raw bytes read ahead (text mode)
    std::size_t ahead_pos = 0;
    std::FILE* file = nullptr;
    // Whole-file writes.
    bool whole = false;
    bool discard = false;
    bool replace = false;
    Temporary temporary;
    std::string final_name;
    DirId dir_id;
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

ssize_t stream_read(void* cookie, char* buf, std::size_t size) {
    auto& s = *static_cast<DosStream*>(cookie);
    if (s.text) return text_read(s, buf, size);
    ssize_t n;
    do n = read(s.fd, buf, size); while (n < 0 && errno == EINTR);
    return n;
}

// stdio takes a short count as the error; 0 is what it expects on failure.
ssize_t stream_write(void* cookie, const char* buf, std::size_t size) {
    auto& s = *static_cast<DosStream*>(cookie);
    s.written = true;
    std::string translated;
    const char* data = buf;
    std::size_t n = size;
    if (s.text) {
        drop_ahead(s);
        translated.reserve(size + size / 16);
        for (std::size_t i = 0; i < size; ++i) {
            if (buf[i] == '\n') translated += '\r';
            translated += buf[i];
        }
        data = translated.data();
        n = translated.size();
    }
    if (fs_put_bytes(s.fd, s.drive, s.what, data, n) == n) return static_cast<ssize_t>(size);
    s.failed = errno ? errno : EIO;
    host_set_dos_errno_from_errno();
    return 0;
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

// Closing a written file counts as a write (a full disk may refuse the
// last data there); a whole-file write is committed here or dropped.
int stream_close(void* cookie) {
    auto* s = static_cast<DosStream*>(cookie);
    open_streams.erase(std::remove(open_streams.begin(), open_streams.end(), s), open_streams.end());
    bool ok = !s->failed;
    int saved = s->failed;
    if (s->whole) {
        // The descriptor is the temporary file's: committed or dropped.
        if (!ok || s->discard) {
            drop_temporary(s->temporary);
        } else if (commit_temporary(s->temporary, s->final_name, s->replace ? Commit::replace : Commit::create,
                                    s->drive, s->what, s->dir_id) != 0) {
            ok = false;
            saved = errno;
        }
    } else {
        if (s->written && fs_fault_before(WriteOp::close, s->drive, s->what)) {
            ok = false;
            saved = errno;
        }
        if (close(s->fd) != 0 && ok) {
            ok = false;
            saved = errno;
        }
    }
    bool discarded = s->discard;
    delete s;
    if (ok || discarded) return 0;
    fs_fail(saved ? dos_errno_for(saved) : DOS_EACCES);
    errno = saved;
    return -1;
}

std::FILE* track(DosStream* s, const char* mode) {
    char kind = mode[0];
    bool plus = std::strchr(mode, '+') != nullptr;
    s->text = std::strchr(mode, 'b') == nullptr;
    char cookie_mode[4] = {kind, plus ? '+' : '\0', '\0', '\0'};
    cookie_io_functions_t io{stream_read, stream_write, stream_seek, stream_close};
    std::FILE* f = fopencookie(s, cookie_mode, io);
    if (!f) {
        if (s->whole) drop_temporary(s->temporary);
        else close(s->fd);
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

// What every writer checks first: a file it may change.
int check_writable(const ResolvedPath& p) {
    if (p.components.empty() || (p.exists && S_ISDIR(p.st.st_mode))) return DOS_EACCES;
    if (fs_medium_write_protected(p.drive) || (p.exists && fs_readonly_attr(p.st))) return DOS_EACCES;
    return 0;
}

DosStream* find_stream(std::FILE* f) {
    for (DosStream* s : open_streams)
        if (s->file == f) return s;
    return nullptr;
}

}  // namespace

void fs_allow_unnamed_temporaries(bool allowed) { unnamed_allowed = allowed; }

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

int fs_open_descriptor(const ResolvedPath& p, const char* mode) {
    char kind = mode[0];
    bool plus = std::strchr(mode, '+') != nullptr;
    bool writes = kind != 'r' || plus;
    if (p.components.empty() || (p.exists && S_ISDIR(p.st.st_mode))) return fs_fail(DOS_EACCES);
    if (writes) {
        if (int e = check_writable(p)) return fs_fail(e);
    }
    // A name is created only when it is free (a link or anything else put
    // there meanwhile makes the open fail), and nothing is ever opened
    // through a link.
    int flags = (plus ? O_RDWR : kind == 'r' ? O_RDONLY : O_WRONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (!p.exists && kind != 'r') flags |= O_CREAT | O_EXCL;
    if (p.exists && kind == 'w') flags |= O_TRUNC;
    if (kind == 'a') flags |= O_APPEND;
    if ((flags & (O_CREAT | O_TRUNC)) && fs_fault_before(WriteOp::create, p.drive, fs_dos_text(p))) {
        host_set_dos_errno_from_errno();
        return -1;
    }
    int fd = openat(p.dir.get(), p.host_name.c_str(), flags, 0666);
    if (fd < 0) {
        if (errno == EEXIST || errno == ELOOP) errno = EACCES;
        host_set_dos_errno_from_errno();
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // something else swapped in
        close(fd);
        return fs_fail(DOS_EACCES);
    }
    if (flags & O_CREAT) {
        DirId id = p.dir_id;
        fs_dir_note(p.dir.get(), p.host_name, true, &id);
    }
    return fd;
}

std::FILE* fs_open_resolved(const ResolvedPath& p, const char* mode) {
    int fd = fs_open_descriptor(p, mode);
    if (fd < 0) return nullptr;
    auto* s = new DosStream;
    s->fd = fd;
    s->drive = p.drive;
    s->what = fs_dos_text(p);
    return track(s, mode);
}

std::FILE* dos_fopen_atomic(const char* path, const char* mode, bool replace) {
    if (!path || !mode || mode[0] != 'w' || std::strchr(mode, '+')) {
        fs_fail(DOS_EINVAL);
        return nullptr;
    }
    ResolvedPath p;
    if (int e = fs_resolve(path, true, p)) {
        fs_fail(e);
        return nullptr;
    }
    if (int e = check_writable(p)) {
        fs_fail(e);
        return nullptr;
    }
    if (p.exists && !replace) {
        fs_fail(DOS_EEXIST);
        return nullptr;
    }
    auto* s = new DosStream;
    s->drive = p.drive;
    s->what = fs_dos_text(p);
    s->whole = true;
    s->replace = replace;
    s->final_name = p.host_name;
    s->dir_id = p.dir_id;
    if (open_temporary(p.dir, p.drive, s->what, s->temporary) != 0) {
        host_set_dos_errno_from_errno();
        delete s;
        return nullptr;
    }
    s->fd = s->temporary.fd;
    // A replaced file keeps its permissions; one that cannot have them is
    // not written at all.
    if (p.exists && fchmod(s->fd, p.st.st_mode & 07777) != 0) {
        host_set_dos_errno_from_errno();
        drop_temporary(s->temporary);
        delete s;
        return nullptr;
    }
    return track(s, mode);
}

void dos_fdiscard(std::FILE* stream) {
    if (!stream) return;
    if (DosStream* s = find_stream(stream)) s->discard = true;
    std::fclose(stream);
}

long dos_filesize(const char* path) {
    ResolvedPath p;
    if (int e = fs_resolve(path ? path : "", false, p)) return fs_fail(e);
    if (!S_ISREG(p.st.st_mode)) return fs_fail(DOS_EACCES);
    return static_cast<long>(p.st.st_size);
}

// Whatever the program left open is closed, handles too; a whole-file
// write that was never finished is dropped, leaving its target as it was.
void dos_close_all_files() {
    std::vector<DosStream*> streams = open_streams;
    std::FILE* out = dos_stdout();
    for (DosStream* s : streams) {
        if (s->file == out) continue;
        if (s->whole) s->discard = true;
        std::fclose(s->file);
    }
    fs_close_all_handles();
}

// ---- the file copy of COPY ----

namespace {

// Copies in to out by copy_file_range where the kernel can, read and write
// otherwise: the size the source had when it was looked at (size), or less
// should it have shrunk since; the copy and the date it gets are of that
// moment. false with errno.
bool copy_data(int in, int out, off_t size, int drive, const std::string& what) {
    constexpr std::size_t chunk = 1 << 20;
    bool in_kernel = true;
    off_t offset = 0;
    static thread_local std::vector<char> buffer;
    for (;;) {
        if (offset >= size) return true;
        std::size_t want = fs_fault_write_allowance(drive, std::min<std::size_t>(chunk, size - offset));
        if (want == 0) {
            char probe;
            if (pread(in, &probe, 1, offset) == 0) return true;  // the end: nothing more to put down
            errno = ENOSPC;
            return false;
        }
        if (in_kernel) {
            if (fs_fault_before(WriteOp::write, drive, what)) return false;
            ssize_t n = copy_file_range(in, nullptr, out, nullptr, want, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && offset == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                in_kernel = false;
                continue;
            }
            if (n < 0) return false;
            if (n == 0) return true;
            fs_fault_count_written(drive, static_cast<std::size_t>(n));
            offset += n;
            continue;
        }
        if (buffer.empty()) buffer.resize(64 * 1024);
        ssize_t n = read(in, buffer.data(), std::min(want, buffer.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (fs_put_bytes(out, drive, what, buffer.data(), static_cast<std::size_t>(n)) != static_cast<std::size_t>(n))
            return false;
        offset += n;
    }
}

// What copy_to_free_name gives when the name was taken meanwhile.
constexpr int name_taken = -1;

// Writes the copy straight under dst's free name, which saves the
// temporary file's link or rename per file. Only the copy of a whole
// directory or wildcard (how the previous version is saved) writes so:
// its source is an installation nothing changes until the save ends, so
// a run killed midway loses nothing: the save is incomplete either way,
// and a rerun replaces each of its files whole. A file torn by a kill
// keeps the day's date instead of its source's; any failure this run sees
// removes the file before it is reported. The directory's kept listing is
// not told of the name (see NewName). 0, a DOS error number (with
// *failed_step), or name_taken.
int copy_to_free_name(int in, const struct stat& st, const ResolvedPath& dst, const std::string& what,
                      char* failed_step) {
    const int dir = dst.dir.get();
    if (fs_fault_before(WriteOp::create, dst.drive, what)) return dos_errno_for(errno);
    int out = openat(dir, dst.host_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) return errno == EEXIST ? name_taken : dos_errno_for(errno);
    *failed_step = 'w';
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    bool ok = copy_data(in, out, st.st_size, dst.drive, what) &&
              !fs_fault_before(WriteOp::attributes, dst.drive, what) && futimens(out, times) == 0 &&
              !fs_fault_before(WriteOp::close, dst.drive, what);
    int saved = errno;
    if (close(out) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok) return 0;
    // Should even the removal fail, the failure is reported all the same.
    static_cast<void>(unlinkat(dir, dst.host_name.c_str(), 0));
    return dos_errno_for(saved);
}

}  // namespace

int fs_copy_file(const ResolvedPath& src, const ResolvedPath& dst, char* failed_step) {
    *failed_step = 'r';
    SharedFd in(fs_open_entry(src, O_RDONLY | O_NONBLOCK));
    struct stat st {};
    if (!in) return errno == ELOOP ? DOS_ENOFILE : dos_errno_for(errno);
    if (fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return DOS_EACCES;
    return fs_copy_open_file(in.get(), st, dst, failed_step);
}

int fs_copy_open_file(int in, const struct stat& st, const ResolvedPath& dst, char* failed_step, NewName new_name) {
    *failed_step = 'c';
    if (int e = check_writable(dst)) return e;
    const std::string what = fs_faults_active() ? fs_dos_text(dst) : std::string();
    if (!dst.exists && new_name == NewName::direct) {
        int e = copy_to_free_name(in, st, dst, what, failed_step);
        if (e != name_taken) return e;
        *failed_step = 'c';  // taken since it was resolved: replaced whole like any other
    }
    Temporary t;
    if (open_temporary(dst.dir, dst.drive, what, t) != 0) return dos_errno_for(errno);
    if (dst.exists && fchmod(t.fd, dst.st.st_mode & 07777) != 0) {  // a replaced file keeps its permissions
        int saved = errno;
        drop_temporary(t);
        return dos_errno_for(saved);
    }

    *failed_step = 'w';
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!copy_data(in, t.fd, st.st_size, dst.drive, what) || fs_fault_before(WriteOp::attributes, dst.drive, what) ||
        futimens(t.fd, times) != 0) {
        int saved = errno;
        drop_temporary(t);
        return dos_errno_for(saved);
    }
    Commit how = dst.exists ? Commit::replace : Commit::create_or_replace;
    if (commit_temporary(t, dst.host_name, how, dst.drive, what, dst.dir_id) != 0) return dos_errno_for(errno);
    return 0;
}
