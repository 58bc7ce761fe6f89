// DOS attributes of host entries and DOS packed dates.
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "host/dos_number.h"
#include "host/fs/directory_index.h"
#include "host/fs/fs_internal.h"

namespace {

constexpr const char* attr_name = "user.DOSATTRIB";
constexpr unsigned xattr_bits = FA_HIDDEN | FA_SYSTEM | FA_ARCH;

// Extended attributes of an entry reached through its directory's
// descriptor and nothing else: "/proc/self/fd/N/NAME" with the l*xattr
// calls, which never follow NAME itself (a link there has no user
// attributes). The directory itself is "/proc/self/fd/N", followed.
struct EntryPath {
    char text[64 + NAME_MAX];
    bool follow;
    EntryPath(int dir_fd, const std::string& name) : follow(name.empty()) {
        std::snprintf(text, sizeof text, "/proc/self/fd/%d%s%s", dir_fd, name.empty() ? "" : "/", name.c_str());
    }
};

// getxattrat (Linux 6.13) reads an entry's attribute relative to its
// directory's descriptor, without following the entry and without the walk
// of a /proc path, which costs several times as much; every listing reads
// one attribute per entry. Kernels without it (ENOSYS), or a filter that
// refuses it (EPERM), leave the /proc path.
#ifndef SYS_getxattrat
#define SYS_getxattrat 464  // one number on every architecture
#endif
struct GetxattratArgs {  // struct xattr_args of the kernel
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
};
bool getxattrat_usable = true;

ssize_t entry_getxattr(int dir_fd, const std::string& name, char* value, std::size_t size) {
    if (getxattrat_usable && !name.empty()) {
        GetxattratArgs args{reinterpret_cast<std::uintptr_t>(value), static_cast<std::uint32_t>(size), 0};
        long n = syscall(SYS_getxattrat, dir_fd, name.c_str(), AT_SYMLINK_NOFOLLOW, attr_name, &args, sizeof args);
        if (n >= 0 || (errno != ENOSYS && errno != EPERM)) return n;
        getxattrat_usable = false;
    }
    EntryPath p(dir_fd, name);
    return p.follow ? getxattr(p.text, attr_name, value, size) : lgetxattr(p.text, attr_name, value, size);
}

int entry_setxattr(int dir_fd, const std::string& name, const char* value, std::size_t size) {
    EntryPath p(dir_fd, name);
    return p.follow ? setxattr(p.text, attr_name, value, size, 0) : lsetxattr(p.text, attr_name, value, size, 0);
}

int entry_removexattr(int dir_fd, const std::string& name) {
    EntryPath p(dir_fd, name);
    return p.follow ? removexattr(p.text, attr_name) : lremovexattr(p.text, attr_name);
}

// The hidden, system and archive bits last read from a regular file, kept
// by its identity with the change time it had then. Every change of an
// extended attribute or of the mode sets a new change time, so an entry
// whose status shows the same change time still has the same value and
// its attribute need not be read again (every listing reads one per
// entry). Two guards keep that exact: a value is kept only when its change
// time lies at least keep_after_seconds in the past when it is read, so
// that a second change within the same tick of a coarse clock cannot hide
// behind an equal change time; and only on file systems that this machine
// alone changes (a server's clock is not ours). Directories are not kept:
// one may be the root of another file system mounted there.
struct FileId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};
struct FileIdHash {
    std::size_t operator()(const FileId& f) const { return std::hash<ino_t>()(f.ino) * 31 + f.dev; }
};
struct KeptBits {
    struct timespec ctime;
    unsigned bits;
};
constexpr std::size_t max_kept_bits = 1 << 17;
std::unordered_map<FileId, KeptBits, FileIdHash> kept_bits;
std::unordered_map<dev_t, bool> device_is_local;  // by st_dev: changed by this machine alone
time_t keep_after_seconds = 2;

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

const KeptBits* kept_bits_of(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return nullptr;
    auto it = kept_bits.find({st.st_dev, st.st_ino});
    return it != kept_bits.end() && same_time(it->second.ctime, st.st_ctim) ? &it->second : nullptr;
}

void keep_bits(int dir_fd, const struct stat& st, unsigned bits) {
    if (!S_ISREG(st.st_mode)) return;
    struct timespec now {};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || st.st_ctim.tv_sec > now.tv_sec - keep_after_seconds) return;
    auto local = device_is_local.find(st.st_dev);
    if (local == device_is_local.end())
        local = device_is_local.emplace(st.st_dev, !fs_changed_from_elsewhere(dir_fd)).first;
    if (!local->second) return;
    if (kept_bits.size() >= max_kept_bits) kept_bits.clear();
    kept_bits[{st.st_dev, st.st_ino}] = {st.st_ctim, bits};
}

// The bits user.DOSATTRIB holds, read by get(value, size) (which answers
// as getxattr does); 0 without it.
template <class Get>
unsigned read_bits_by(Get get) {
    char v[128];
    ssize_t n = get(v, sizeof v);
    if (n > 0) return parse_dosattrib(v, static_cast<std::size_t>(n)) & xattr_bits;
    if (n < 0 && errno == ERANGE) {
        // A long value: Samba keeps more after the text and its NUL.
        std::vector<char> whole(static_cast<std::size_t>(std::max<ssize_t>(0, get(nullptr, 0))));
        n = whole.empty() ? -1 : get(whole.data(), whole.size());
        if (n > 0) return parse_dosattrib(whole.data(), static_cast<std::size_t>(n)) & xattr_bits;
    }
    return 0;
}

unsigned read_bits(int dir_fd, const std::string& host_name) {
    return read_bits_by([&](char* v, std::size_t size) { return entry_getxattr(dir_fd, host_name, v, size); });
}

}  // namespace

void fs_attributes_forget() {
    kept_bits.clear();
    device_is_local.clear();
}

void fs_attribute_keeping_for_tests(long seconds) {
    fs_attributes_forget();
    keep_after_seconds = seconds;
}

void fs_attributes_through_proc_for_tests(bool through_proc) { getxattrat_usable = !through_proc; }

unsigned parse_dosattrib(const char* v, std::size_t n) {
    std::string_view text(v, n);
    text = text.substr(0, text.find('\0'));
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return 0;
    // One to eight hexadecimal digits and nothing else.
    NumberSyntax syntax;
    syntax.base = 16;
    syntax.blanks = LeadingBlanks::none;
    syntax.sign = false;
    ScannedNumber number = scan_dos_number(text.substr(2), syntax);
    if (number.found != NumberFound::number || number.end != text.size() - 2 || number.digits > 8)
        return 0;
    return static_cast<unsigned>(number.magnitude);
}

unsigned fs_attributes(int dir_fd, const std::string& host_name, const struct stat& st) {
    unsigned a = 0;
    if (S_ISDIR(st.st_mode)) a |= FA_DIREC;
    if (fs_readonly_attr(st)) a |= FA_RDONLY;
    if (const KeptBits* kept = kept_bits_of(st)) return a | kept->bits;
    unsigned bits = read_bits(dir_fd, host_name);
    keep_bits(dir_fd, st, bits);
    return a | bits;
}

unsigned fs_open_file_attributes(int fd, const struct stat& st) {
    unsigned a = 0;
    if (S_ISDIR(st.st_mode)) a |= FA_DIREC;
    if (fs_readonly_attr(st)) a |= FA_RDONLY;
    if (const KeptBits* kept = kept_bits_of(st)) return a | kept->bits;
    unsigned bits = read_bits_by([&](char* v, std::size_t size) { return fgetxattr(fd, attr_name, v, size); });
    keep_bits(fd, st, bits);
    return a | bits;
}

void dos_pack_time(std::time_t t, std::uint16_t& date, std::uint16_t& time) {
    struct tm tm {};
    localtime_r(&t, &tm);
    int year = tm.tm_year + 1900;
    if (year < 1980) {
        date = (0 << 9) | (1 << 5) | 1;
        time = 0;
        return;
    }
    if (year > 2107) year = 2107;
    date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

int fs_store_attributes(int dir_fd, const std::string& host_name, mode_t mode, unsigned attrib) {
    mode = (attrib & FA_RDONLY) ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    unsigned bits = attrib & xattr_bits;
    if (bits) {
        char v[8];
        std::snprintf(v, sizeof v, "0x%x", bits);
        if (entry_setxattr(dir_fd, host_name, v, std::char_traits<char>::length(v)) != 0)
            return errno == ENOTSUP ? ENOTSUP : EACCES;
    } else if (entry_removexattr(dir_fd, host_name) != 0 && errno != ENODATA && errno != ENOTSUP) {
        return EACCES;
    }
    // Never through a link: fchmodat refuses one instead of following it.
    if (fchmodat(dir_fd, host_name.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return 0;
}

int dos_getfileattr(const char* path, unsigned* attrib) {
    ResolvedPath p;
    if (int e = fs_resolve(path ? path : "", false, p)) return fs_fail(e);
    if (p.components.empty()) return fs_fail(DOS_ENOFILE);  // the root has no entry
    if (attrib) *attrib = fs_attributes(p.dir.get(), p.host_name, p.st);
    return 0;
}

int dos_setfileattr(const char* path, unsigned attrib) {
    ResolvedPath p;
    if (int e = fs_resolve(path ? path : "", false, p)) return fs_fail(e);
    if (p.components.empty() || fs_medium_write_protected(p.drive)) return fs_fail(DOS_EACCES);
    if (fs_fault_before(WriteOp::attributes, p.drive, fs_dos_text(p))) return fs_fail(dos_errno_for(errno));
    if (int e = fs_store_attributes(p.dir.get(), p.host_name, p.st.st_mode & 07777, attrib))
        return fs_fail(e == EACCES || e == EPERM || e == ENOTSUP ? DOS_EACCES : dos_errno_for(e));
    return 0;
}
