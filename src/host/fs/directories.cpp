// Current directories, and making, removing, deleting and renaming entries.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/fs/directory_index.h"
#include "host/fs/fs_internal.h"

// Joins the components with backslashes and no leading one, the form a drive's cwd is kept in:
// {"GAMES","DOOM"} gives "GAMES\DOOM", and no components (the root) give "".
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
    // A name that is missing is reported as a missing path. Only the cwd of the drive the path
    // resolved to changes; the current drive stays as it was.
    if (int e = fs_resolve(path ? path : "", false, p)) return fs_fail(e == DOS_ENOFILE ? DOS_ENOPATH : e);
    if (!S_ISDIR(p.st.st_mode)) return fs_fail(DOS_ENOPATH);
    fs_drives[p.drive].cwd = join_components(p.components);
    return 0;
}

int dos_getcurdir(int drive, char* dir, std::size_t size) {
    // Drive 0 means the current drive and 1 means A:, so drive 3 picks index 2, C:.
    int d = drive == 0 ? fs_current_drive : drive - 1;
    // The buffer is emptied first, so any failure after this leaves an empty string whenever size
    // is nonzero.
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
    // Drive index 2 with cwd "GAMES" gives "C:\GAMES"; the root gives "C:\".
    std::string full = std::string(1, static_cast<char>('A' + d)) + ":\\" + fs_drives[d].cwd;
    // The buffer must also hold the terminating NUL. A buffer too small fails with DOS_EINVAL
    // instead of being handed back cut short.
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
    if (fs_medium_write_protected(p.drive)) return fs_fail(DOS_EACCES);
    if (fs_fault_before(WriteOp::mkdir, p.drive, fs_dos_text(p))) return fs_fail(dos_errno_for(errno));
    // A name created between resolving and mkdirat gets the same "access denied" as one that
    // already existed.
    if (mkdirat(p.dir.get(), p.host_name.c_str(), 0777) != 0)
        return fs_fail(errno == EEXIST ? DOS_EACCES : dos_errno_for(errno));
    // Adds the new directory to the kept listing of its parent, so a later lookup finds it without
    // reading the parent again.
    fs_dir_note(p.dir.get(), p.host_name, true, &p.dir_id);
    return 0;
}

int dos_rmdir(const char* path) {
    ResolvedPath p;
    if (int e = fs_resolve(path ? path : "", false, p)) return fs_fail(e == DOS_ENOFILE ? DOS_ENOPATH : e);
    if (!S_ISDIR(p.st.st_mode)) return fs_fail(DOS_ENOPATH);
    // No components means the drive's root, which cannot be removed.
    if (p.components.empty()) return fs_fail(DOS_EACCES);
    // Refuses only when the path equals the cwd of its own drive, compared in the same joined
    // form.
    if (join_components(p.components) == fs_drives[p.drive].cwd) return fs_fail(DOS_ECURDIR);
    if (fs_medium_write_protected(p.drive)) return fs_fail(DOS_EACCES);
    if (fs_fault_before(WriteOp::remove, p.drive, fs_dos_text(p))) return fs_fail(dos_errno_for(errno));
    if (unlinkat(p.dir.get(), p.host_name.c_str(), AT_REMOVEDIR) != 0) return fs_fail(dos_errno_for(errno));
    fs_dir_note(p.dir.get(), p.host_name, false, &p.dir_id);
    // The removed directory's own kept listing is dropped by its device and inode, taken from
    // p.st.
    fs_dir_forget(p.st);
    return 0;
}

int dos_unlink(const char* path) {
    ResolvedPath p;
    if (int e = fs_resolve(path ? path : "", false, p)) return fs_fail(e);
    if (S_ISDIR(p.st.st_mode)) return fs_fail(DOS_EACCES);
    // A file with the read-only attribute cannot be deleted, just as on DOS.
    if (fs_medium_write_protected(p.drive) || fs_readonly_attr(p.st)) return fs_fail(DOS_EACCES);
    if (fs_fault_before(WriteOp::remove, p.drive, fs_dos_text(p))) return fs_fail(dos_errno_for(errno));
    // unlinkat removes a directory entry and never follows it: whatever
    // the name holds by now, nothing outside the drive is touched.
    if (unlinkat(p.dir.get(), p.host_name.c_str(), 0) != 0) return fs_fail(dos_errno_for(errno));
    fs_dir_note(p.dir.get(), p.host_name, false, &p.dir_id);
    return 0;
}

// Returns 0, or -1 with errno set; errno is EEXIST when something already holds the new name.
int fs_rename_no_replace(int from_dir, const char* from, int to_dir, const char* to) {
    if (renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
    // The fallback is taken only when the kernel or file system does not support the flag.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without RENAME_NOREPLACE: a hard link never replaces
    // either; a directory, which cannot be linked, is looked at first.
    if (linkat(from_dir, from, to_dir, to, 0) == 0) {
        if (unlinkat(from_dir, from, 0) == 0) return 0;
        // Not moved after all: the new name goes again, the old one stays.
        int saved = errno;
        // Undoes the link so that the old name alone remains, then restores the errno from the
        // failed unlink.
        unlinkat(to_dir, to, 0);
        errno = saved;
        return -1;
    }
    if (errno == EEXIST) return -1;
    // Reached when linking is impossible, as for a directory. The new name is checked to be free
    // before a plain renameat.
    struct stat st {};
    if (fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(from_dir, from, to_dir, to);
}

int dos_rename(const char* from, const char* to) {
    ResolvedPath src, dst;
    if (int e = fs_resolve(from ? from : "", false, src)) return fs_fail(e);
    if (int e = fs_resolve(to ? to : "", true, dst)) return fs_fail(e);
    // Renaming cannot move an entry to another drive.
    if (src.drive != dst.drive) return fs_fail(DOS_ENOTSAM);
    if (src.components.empty() || dst.components.empty()) return fs_fail(DOS_EACCES);
    if (fs_medium_write_protected(src.drive) || fs_readonly_attr(src.st)) return fs_fail(DOS_EACCES);
    if (dst.exists) {
        if (dst.host_path == src.host_path) return 0;  // the same entry named in another case
        return fs_fail(DOS_EACCES);                     // DOS never replaces by renaming
    }
    if (fs_fault_before(WriteOp::rename, src.drive, fs_dos_text(src))) return fs_fail(dos_errno_for(errno));
    if (fs_rename_no_replace(src.dir.get(), src.host_name.c_str(), dst.dir.get(), dst.host_name.c_str()) != 0)
        return fs_fail(errno == EEXIST ? DOS_EACCES : dos_errno_for(errno));
    // Both listings are updated. When both names are in one directory, the old name goes before
    // the new one is added.
    fs_dir_note(src.dir.get(), src.host_name, false, &src.dir_id);
    fs_dir_note(dst.dir.get(), dst.host_name, true, &dst.dir_id);
    return 0;
}
