// Current directories, and making, removing, deleting and renaming entries.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/fs/directory_index.h"
#include "host/fs/fs_internal.h"

static std::string join_components(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '\\';
        out += parts[i];
    }
    return out;
}

int dos_chdir(const char* path) {
    ResolvedPath p;
    if (int e = fs_resolve(path ? path : "", false, p)) return fs_fail(e == DOS_ENOFILE ? DOS_ENOPATH : e);
    if (!S_ISDIR(p.st.st_mode)) return fs_fail(DOS_ENOPATH);
    fs_drives[p.drive].cwd = join_components(p.components);
    return 0;
}

int dos_getcurdir(int drive, char* dir, std::size_t size) {
    int d = drive == 0 ? fs_current_drive : drive - 1;
    if (size) dir[0] = 0;
    if (d < 0 || d >= drive_count || !fs_drives[d].mapped) return fs_fail(DOS_EINVDRV);
    if (!fs_drive_ready(d)) return fs_fail(DOS_EINVDRV);
    if (size) std::snprintf(dir, size, "%s", fs_drives[d].cwd.c_str());
    return 0;
}

char* dos_getcwd(char* dir, std::size_t size) {
    int d = fs_current_drive;
    if (!fs_drive_ready(d)) {
        fs_fail(DOS_EINVDRV);
        return nullptr;
    }
    std::string full = std::string(1, static_cast<char>('A' + d)) + ":\\" + fs_drives[d].cwd;
    if (!dir || full.size() + 1 > size) {
        fs_fail(DOS_EINVAL);
        return nullptr;
    }
    std::snprintf(dir, size, "%s", full.c_str());
    return dir;
}

int dos_mkdir(const char* path) {
    ResolvedPath p;
    if (int e = fs_resolve(path ? path : "", true, p)) return fs_fail(e);
    // DOS answers "access denied" for a name that exists already.
    if (p.exists || p.components.empty()) return fs_fail(DOS_EACCES);
    if (fs_drives[p.drive].readonly) return fs_fail(DOS_EACCES);
    int made = mkdir(p.host_path.c_str(), 0777);
    int saved = errno;
    fs_entry_changed(p.host_path);
    if (made != 0) return fs_fail(saved == EEXIST ? DOS_EACCES : dos_errno_for(saved));
    return 0;
}

int dos_rmdir(const char* path) {
    ResolvedPath p;
    if (int e = fs_resolve(path ? path : "", false, p)) return fs_fail(e == DOS_ENOFILE ? DOS_ENOPATH : e);
    if (!S_ISDIR(p.st.st_mode)) return fs_fail(DOS_ENOPATH);
    if (p.components.empty()) return fs_fail(DOS_EACCES);
    if (join_components(p.components) == fs_drives[p.drive].cwd) return fs_fail(DOS_ECURDIR);
    if (fs_drives[p.drive].readonly) return fs_fail(DOS_EACCES);
    int removed = rmdir(p.host_path.c_str());
    int saved = errno;
    fs_entry_changed(p.host_path);
    if (removed != 0) return fs_fail(dos_errno_for(saved));
    return 0;
}

int dos_unlink(const char* path) {
    ResolvedPath p;
    if (int e = fs_resolve(path ? path : "", false, p)) return fs_fail(e);
    if (S_ISDIR(p.st.st_mode)) return fs_fail(DOS_EACCES);
    if (fs_drives[p.drive].readonly || fs_readonly_attr(p.st)) return fs_fail(DOS_EACCES);
    int removed = unlink(p.host_path.c_str());
    int saved = errno;
    fs_entry_changed(p.host_path);
    if (removed != 0) return fs_fail(dos_errno_for(saved));
    return 0;
}

int dos_rename(const char* from, const char* to) {
    ResolvedPath src, dst;
    if (int e = fs_resolve(from ? from : "", false, src)) return fs_fail(e);
    if (int e = fs_resolve(to ? to : "", true, dst)) return fs_fail(e);
    if (src.drive != dst.drive) return fs_fail(DOS_ENOTSAM);
    if (src.components.empty() || dst.components.empty()) return fs_fail(DOS_EACCES);
    if (fs_drives[src.drive].readonly || fs_readonly_attr(src.st)) return fs_fail(DOS_EACCES);
    if (dst.exists) {
        if (dst.host_path == src.host_path) return 0;  // the same entry named in another case
        return fs_fail(DOS_EACCES);                     // DOS never replaces by renaming
    }
    int renamed = rename(src.host_path.c_str(), dst.host_path.c_str());
    int saved = errno;
    fs_entry_changed(src.host_path);
    fs_entry_changed(dst.host_path);
    if (renamed != 0) return fs_fail(dos_errno_for(saved));
    return 0;
}
