// DOS file handles: an existing file opened untranslated and read or
// written in blocks straight between the caller's buffer and the host
// descriptor, with no stream buffer in between, so that reading a whole
// table costs the kernel's one copy. The descriptor is opened exactly as
// dos_fopen opens one (no link followed, nothing outside the drive, a
// regular file only); writes pass the write-fault hooks like a stream's.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/fs/fs_internal.h"

namespace {

// Handle numbers start after DOS's five standard handles.
constexpr int first_handle = 5;

struct HandleSlot {
    int fd = -1;         // -1: free
    int drive = 0;
    bool written = false;
    std::string what;    // the DOS path, for the fault hooks (written handles only)
};

std::vector<HandleSlot> slots;

// The open slot of handle, or nullptr (dos_errno 6).
HandleSlot* slot_of(int handle) {
    const long index = static_cast<long>(handle) - first_handle;
    if (index < 0 || index >= static_cast<long>(slots.size()) || slots[index].fd < 0) {
        fs_fail(DOS_EBADF);
        return nullptr;
    }
    return &slots[index];
}

}  // namespace

int dos_open(const char* path, int access) {
    if (!path || (access != DOS_READ && access != DOS_READ_WRITE)) return fs_fail(DOS_EINVAL);
    const bool writes = access == DOS_READ_WRITE;
    ResolvedPath p;
    if (int e = fs_resolve(path, false, p)) return fs_fail(e);
    const int fd = fs_open_descriptor(p, writes ? "r+b" : "rb");
    if (fd < 0) return -1;
    std::size_t index = 0;
    while (index < slots.size() && slots[index].fd >= 0) ++index;
    if (index == slots.size()) slots.emplace_back();
    slots[index] = HandleSlot{fd, p.drive, false, writes ? fs_dos_text(p) : std::string()};
    return first_handle + static_cast<int>(index);
}

long dos_read(int handle, void* buffer, std::size_t size) {
    HandleSlot* s = slot_of(handle);
    if (!s) return -1;
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    // A regular file gives less than asked only at its end (or when a
    // signal cut the read short: then the rest is asked for again).
    while (done < size) {
        const ssize_t n = ::read(s->fd, out + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            host_set_dos_errno_from_errno();
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

long dos_write(int handle, const void* buffer, std::size_t size) {
    HandleSlot* s = slot_of(handle);
    if (!s) return -1;
    s->written = true;
    const std::size_t done = fs_put_bytes(s->fd, s->drive, s->what, static_cast<const char*>(buffer), size);
    if (done == size) return static_cast<long>(done);
    const bool disk_full = errno == ENOSPC;
    host_set_dos_errno_from_errno();
    return disk_full ? static_cast<long>(done) : -1;
}

long dos_lseek(int handle, long offset, int whence) {
    HandleSlot* s = slot_of(handle);
    if (!s) return -1;
    const off_t at = ::lseek(s->fd, static_cast<off_t>(offset), whence);
    if (at < 0) {
        host_set_dos_errno_from_errno();
        return -1;
    }
    return static_cast<long>(at);
}

long dos_filelength(int handle) {
    HandleSlot* s = slot_of(handle);
    if (!s) return -1;
    struct stat st {};
    if (fstat(s->fd, &st) != 0) {
        host_set_dos_errno_from_errno();
        return -1;
    }
    return static_cast<long>(st.st_size);
}

// Closing a written file counts as a write, as for a stream: a full disk
// may refuse the last data there.
int dos_close(int handle) {
    HandleSlot* s = slot_of(handle);
    if (!s) return -1;
    HandleSlot closing = *s;
    *s = HandleSlot{};
    bool ok = true;
    int saved = 0;
    if (closing.written && fs_fault_before(WriteOp::close, closing.drive, closing.what)) {
        ok = false;
        saved = errno;
    }
    if (::close(closing.fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok) return 0;
    return fs_fail(saved ? dos_errno_for(saved) : DOS_EACCES);
}

void fs_close_all_handles() {
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].fd >= 0) dos_close(first_handle + static_cast<int>(i));
}
