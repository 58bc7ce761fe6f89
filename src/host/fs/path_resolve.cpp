// DOS paths to host entries, component by component from the descriptor of
// the drive's root. Invariant: resolution never reaches outside the drive:
// no component is ever followed through a symbolic link (links count as
// absent), each directory is opened relative to the one before it, and the
// caller gets the descriptor of the entry's own directory to act through.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "host/cp866.h"
#include "host/fs/directory_index.h"
#include "host/fs/fs_internal.h"
#include "host/host_internal.h"

SharedFd::SharedFd(int fd) {
    if (fd >= 0)
        fd_ = std::shared_ptr<const int>(new int(fd), [](const int* p) {
            close(*p);
            delete p;
        });
}

namespace {

constexpr int dir_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;

bool listed(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode); }

bool no_openat2 = false;  // the kernel refused it once, or a test said so

// Opens the directory rel ("KOVRA/DATA", host names) beneath root without
// following any symbolic link: openat2 where the kernel has it, otherwise
// one openat with O_NOFOLLOW per component. -1 with errno.
int open_beneath(int root, const std::string& rel) {
    if (!no_openat2) {
        struct open_how how {};
        how.flags = dir_flags;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
        long fd = syscall(SYS_openat2, root, rel.c_str(), &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        if (errno != ENOSYS && errno != EPERM) return -1;  // EPERM: refused by a seccomp filter
        no_openat2 = true;
    }
    SharedFd current;
    int at = root;
    std::size_t start = 0;
    while (start <= rel.size()) {
        std::size_t end = rel.find('/', start);
        if (end == std::string::npos) end = rel.size();
        int fd = openat(at, rel.substr(start, end - start).c_str(), dir_flags | O_NOFOLLOW);
        if (fd < 0) return -1;
        current = SharedFd(fd);
        at = fd;
        start = end + 1;
    }
    return fcntl(current.get(), F_DUPFD_CLOEXEC, 0);
}

std::string joined_host(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// One directory component: dir becomes the subdirectory DOS name `name`.
int step_into(SharedFd& dir, const std::string& name, std::string& host) {
    if (!dos_valid_83(name)) return DOS_ENOPATH;
    std::string host_name = cp866::to_utf8(name);
    int fd = openat(dir.get(), host_name.c_str(), dir_flags | O_NOFOLLOW);
    if (fd < 0) {
        // Not under its own name: the listing says which entry has it.
        const DirIndex* index = fs_dir_index(dir.get());
        if (!index) return errno == ENOENT ? DOS_ENOPATH : dos_errno_for(errno);
        const DirIndex::Entry* e = index->by_dos_name(name);
        if (!e) return DOS_ENOPATH;
        host_name = e->host_name;
        fd = openat(dir.get(), host_name.c_str(), dir_flags | O_NOFOLLOW);
        if (fd < 0) return errno == EACCES ? DOS_EACCES : DOS_ENOPATH;  // a file, a link, gone
    }
    dir = SharedFd(fd);
    host = joined_host(host, host_name);
    return 0;
}

// The last component: the entry of DOS name `name` in dir, or with
// for_create the host name a new entry of that name gets.
int resolve_last(const SharedFd& dir, const DirId& dir_id, const std::string& name, bool for_create,
                 ResolvedPath& out) {
    out.dir_id = dir_id;
    if (!dos_valid_83(name)) return for_create ? DOS_ENOPATH : DOS_ENOFILE;
    std::string exact = cp866::to_utf8(name);
    struct stat st {};
    std::string host_name;
    // A kept listing answers at once, a missing name included; otherwise
    // the name itself is tried first (an upper-case 8.3 host name is always
    // its own DOS name) and the directory is read only when that fails.
    bool listing_first = fs_dir_is_kept(dir_id);
    if (!listing_first && fstatat(dir.get(), exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && listed(st)) {
        host_name = exact;
    } else {
        const DirIndex* index = fs_dir_index(dir.get(), &out.dir_id);
        if (!index) return dos_errno_for(errno);
        const DirIndex::Entry* e = index->by_dos_name(name);
        if (e && fstatat(dir.get(), e->host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && listed(st))
            host_name = e->host_name;
    }
    out.components.push_back(name);
    out.dir = dir;
    out.exists = !host_name.empty();
    if (out.exists) {
        out.st = st;
    } else {
        if (!for_create) return DOS_ENOFILE;
        host_name = exact;  // a new entry: exactly its DOS name
    }
    out.host_name = host_name;
    out.host_path = joined_host(out.host_path, host_name);
    return 0;
}

// Splits at "\" and "/".
void split_components(std::string_view s, std::vector<std::string>& out) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '\\' || s[i] == '/') {
            out.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
}

}  // namespace

void fs_allow_openat2(bool allowed) { no_openat2 = !allowed; }

int fs_resolve(std::string_view s, bool for_create, ResolvedPath& out) {
    out = ResolvedPath{};
    int drive = fs_current_drive;
    if (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))) {
        drive = std::toupper(static_cast<unsigned char>(s[0])) - 'A';
        s.remove_prefix(2);
    }
    out.drive = drive;
    if (!fs_drive_ready(drive)) return DOS_EINVDRV;
    const Medium& medium = fs_drives[drive].media[fs_drives[drive].medium];

    std::vector<std::string> raw;
    bool absolute = !s.empty() && (s[0] == '\\' || s[0] == '/');
    if (!absolute && !fs_drives[drive].cwd.empty()) split_components(fs_drives[drive].cwd, raw);
    split_components(s, raw);
    std::vector<std::string> parts;
    for (auto& piece : raw) {
        if (piece == "..") {
            if (!parts.empty()) parts.pop_back();  // ".." at the root stays there
            continue;
        }
        while (!piece.empty() && piece.back() == '.') piece.pop_back();  // "NAME." is NAME
        if (piece.empty()) continue;                                      // "", "." and "..."
        parts.push_back(dos_component_name(piece));
    }

    out.host_path = medium.root;
    if (parts.empty()) {
        out.dir = medium.root_fd;
        if (fstat(medium.root_fd.get(), &out.st) != 0) return DOS_ENOPATH;
        out.exists = true;
        return 0;
    }

    // The directories on the way: in one call when each has its DOS name
    // as host name (what the layer creates), otherwise step by step.
    SharedFd dir = medium.root_fd;
    std::size_t dirs = parts.size() - 1;
    if (dirs > 0) {
        std::string rel;
        bool all_own_names = true;
        for (std::size_t i = 0; i < dirs && all_own_names; ++i) {
            all_own_names = dos_valid_83(parts[i]);
            rel += (i ? "/" : "") + cp866::to_utf8(parts[i]);
        }
        int fd = all_own_names ? open_beneath(medium.root_fd.get(), rel) : -1;
        if (fd >= 0) {
            dir = SharedFd(fd);
            out.host_path = joined_host(out.host_path, rel);
        } else {
            for (std::size_t i = 0; i < dirs; ++i)
                if (int e = step_into(dir, parts[i], out.host_path)) return e;
        }
        out.components.assign(parts.begin(), parts.end() - 1);
    }
    return resolve_last(dir, DirId{}, parts.back(), for_create, out);
}

int fs_resolve_name(const ResolvedPath& dir, const SharedFd& dir_fd, const DirId& dir_fd_id,
                    const std::string& name, bool for_create, ResolvedPath& out) {
    out = ResolvedPath{};
    out.drive = dir.drive;
    out.components = dir.components;
    out.host_path = dir.host_path;
    if (!fs_drive_ready(dir.drive)) return DOS_EINVDRV;
    int e = resolve_last(dir_fd, dir_fd_id, dos_component_name(name), for_create, out);
    if (e) out.components.clear();
    return e;
}

int fs_open_entry(const ResolvedPath& p, int flags) {
    if (p.host_name.empty()) return openat(p.dir.get(), ".", flags | O_CLOEXEC);
    return openat(p.dir.get(), p.host_name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
}

bool fs_plain_name(std::string_view name) {
    return !name.empty() && name.back() != '.' && name.find_first_of("\\/") == std::string_view::npos;
}

int host_resolve(const char* dos_path, std::string& host_path, bool for_create) {
    ResolvedPath p;
    int e = fs_resolve(dos_path ? dos_path : "", for_create, p);
    if (e == 0) host_path = p.host_path;
    return e;
}

void fs_split_last(std::string_view s, std::string& dir, std::string& name) {
    auto pos = s.find_last_of("\\/");
    if (pos == std::string_view::npos && s.size() >= 2 && s[1] == ':') pos = 1;
    if (pos == std::string_view::npos) {
        dir.clear();
        name = s;
    } else {
        dir = s.substr(0, pos + 1);
        name = s.substr(pos + 1);
    }
}

std::string fs_dos_text(const ResolvedPath& p) {
    std::string out;
    out += static_cast<char>('A' + p.drive);
    out += ":\\";
    for (std::size_t i = 0; i < p.components.size(); ++i) {
        if (i) out += '\\';
        out += p.components[i];
    }
    return out;
}

// The DOS path of a host directory: the drive whose root holds it, then the
// DOS name of each directory on the way, read from their listings.
std::string host_dos_path_of(const std::string& host_dir) {
    char buf[PATH_MAX];
    if (!realpath(host_dir.c_str(), buf)) return "";
    std::string real = buf;
    for (int d = 0; d < drive_count; ++d) {
        const std::string& root = fs_drive_root(d);
        if (root.empty()) continue;
        bool inside = root == "/" || real == root ||
                      (real.size() > root.size() && real.compare(0, root.size(), root) == 0 && real[root.size()] == '/');
        if (!inside) continue;
        std::string out;
        out += static_cast<char>('A' + d);
        out += ":\\";
        std::vector<std::string> parts;
        std::string rest = real.substr(root == "/" ? 1 : root.size());
        if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
        if (!rest.empty()) split_components(rest, parts);
        SharedFd dir(fcntl(fs_drive_root_fd(d), F_DUPFD_CLOEXEC, 0));
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const DirIndex* index = fs_dir_index(dir.get());
            const DirIndex::Entry* e = index ? index->by_host_name(parts[i]) : nullptr;
            if (!e) return "";
            if (i) out += '\\';
            out += e->dos_name;
            dir = SharedFd(openat(dir.get(), parts[i].c_str(), dir_flags | O_NOFOLLOW));
            if (!dir) return "";
        }
        return out;
    }
    return "";
}
