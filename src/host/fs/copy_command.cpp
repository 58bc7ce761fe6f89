// The built-in COPY: copy SRC [DST]. SRC is a file, a wildcard or a
// directory (its files; hidden, system and subdirectories are left out);
// DST is a directory or a file name, the current directory by default.
// It prints what DOS prints and succeeds only when every file was copied.
// Each file is copied all or nothing: a copy that fails leaves the
// destination as it was, an existing file included.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "host/fs/directory_index.h"
#include "host/fs/fs_internal.h"

namespace {

bool ends_with_separator(const std::string& s) {
    return !s.empty() && (s.back() == '\\' || s.back() == '/' || s.back() == ':');
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty() || ends_with_separator(dir)) return dir + name;
    return dir + "\\" + name;
}

// A directory of the command, resolved and opened once: names in it are
// resolved against it instead of from the drive's root.
struct CommandDir {
    bool resolved = false;
    ResolvedPath dir;
    SharedFd fd;
    DirId id;
    bool open(std::string_view dos_path, bool for_create) {
        resolved = fs_resolve(dos_path, for_create, dir) == 0 && dir.exists && S_ISDIR(dir.st.st_mode);
        if (resolved) fd = SharedFd(fs_open_entry(dir, O_PATH | O_DIRECTORY));
        struct stat st {};
        resolved = resolved && fd && fstat(fd.get(), &st) == 0;
        id = {st.st_dev, st.st_ino, resolved};
        return resolved;
    }
};

// name inside d (full_text is the same file as a DOS path); names that are
// not a single component go the whole way through fs_resolve.
int resolve_in(const CommandDir& d, const std::string& name, const std::string& full_text, bool for_create,
               ResolvedPath& out) {
    if (!d.resolved || !fs_plain_name(name)) return fs_resolve(full_text, for_create, out);
    return fs_resolve_name(d.dir, d.fd, d.id, name, for_create, out);
}

// Copies one file with its date, all or nothing; on failure prints why and
// returns false. src and dst are the DOS texts of the two files, s and d
// what they resolved to (src_error, dst_error: the results of resolving).
bool copy_one(const std::string& src, int src_error, const ResolvedPath& s, const std::string& dst,
              int dst_error, const ResolvedPath& d, std::FILE* out) {
    if (src_error != 0) {
        std::fprintf(out, "File not found - %s\n", src.c_str());
        return false;
    }
    if (dst_error != 0) {
        fs_fail(dst_error);
        std::fprintf(out, "Path not found - %s\n", dst.c_str());
        return false;
    }
    if (d.exists && d.st.st_dev == s.st.st_dev && d.st.st_ino == s.st.st_ino) {
        std::fprintf(out, "File cannot be copied onto itself\n");
        fs_fail(DOS_EACCES);
        return false;
    }
    char step = 0;
    int e = fs_copy_file(s, d, &step);
    if (e == 0) return true;
    if (step == 'r') std::fprintf(out, "File not found - %s\n", src.c_str());
    else if (e == DOS_EDISKFULL) std::fprintf(out, "Insufficient disk space\n");
    else if (step == 'c' && e == DOS_EACCES) std::fprintf(out, "Access denied - %s\n", dst.c_str());
    else std::fprintf(out, "File creation error - %s\n", dst.c_str());
    fs_fail(e);
    return false;
}

// The command itself, printing to out.
int run_copy(const std::vector<std::string>& args, std::FILE* out) {
    std::vector<std::string> names;
    for (const auto& a : args)
        if (a[0] != '/') names.push_back(a);  // switches (/B, /V, /Y) change nothing here
    if (names.empty()) {
        std::fprintf(out, "Required parameter missing\n");
        return fs_fail(DOS_EINVAL), 1;
    }
    if (names.size() > 2) {
        std::fprintf(out, "Too many parameters - %s\n", names[2].c_str());
        return fs_fail(DOS_EINVAL), 1;
    }
    const std::string& src = names[0];
    std::string dst = names.size() > 1 ? names[1] : "";

    // The source files, in name order.
    std::string prefix, pattern;
    bool directory_source = false;
    ResolvedPath sp;
    if (!dos_has_wildcards(src) && fs_resolve(src, false, sp) == 0 && S_ISDIR(sp.st.st_mode)) {
        directory_source = true;
        prefix = ends_with_separator(src) || src.empty() ? src : src + "\\";
        pattern = prefix + "*.*";
    } else {
        std::string name;
        fs_split_last(src, prefix, name);
        pattern = src;
    }
    bool several = directory_source || dos_has_wildcards(src);
    std::vector<std::string> files;
    DosFind f;
    if (dos_findfirst(pattern.c_str(), &f, FA_RDONLY | FA_ARCH) == 0) {
        do files.emplace_back(f.name); while (dos_findnext(&f) == 0);
    }
    if (files.empty()) {
        if (directory_source) {
            std::fprintf(out, "%9d file(s) copied\n", 0);
            return 0;
        }
        std::fprintf(out, "File not found - %s\n", src.c_str());
        std::fprintf(out, "%9d file(s) copied\n", 0);
        return fs_fail(DOS_ENOFILE), 1;
    }

    // The destination: an existing directory takes the files under their
    // names; anything else is the name of the one copy.
    ResolvedPath dp;
    int e = fs_resolve(dst, true, dp);
    bool dst_is_dir = e == 0 && dp.exists && S_ISDIR(dp.st.st_mode);
    if (!dst_is_dir && (e != 0 || several || ends_with_separator(dst))) {
        // Several files are never run together into one file: that would
        // silently lose all but the concatenation DOS made of them.
        std::fprintf(out, "Invalid directory\n");
        std::fprintf(out, "%9d file(s) copied\n", 0);
        return fs_fail(e ? e : DOS_ENOPATH), 1;
    }

    CommandDir source, target;
    source.open(prefix, false);
    if (dst_is_dir) target.open(dst, true);

    int copied = 0;
    bool all_ok = true;
    for (const auto& name : files) {
        std::string from = join(prefix, name);
        if (several) std::fprintf(out, "%s\n", dos_upper(from).c_str());
        std::string to = dst_is_dir ? join(dst, name) : dst;
        DirReportsScope one_operation;
        ResolvedPath s, d;
        int src_error = resolve_in(source, name, from, false, s);
        int dst_error = 0;
        if (src_error == 0)
            dst_error = dst_is_dir ? resolve_in(target, name, to, true, d) : fs_resolve(to, true, d);
        if (copy_one(from, src_error, s, to, dst_error, d, out)) ++copied;
        else all_ok = false;
    }
    std::fprintf(out, "%9d file(s) copied\n", copied);
    if (!all_ok) return 1;
    return 0;
}

}  // namespace

int copy_command(const std::vector<std::string>& args, std::FILE* out) {
    // What COPY prints reaches out in one write when it ends: a line for
    // every file would cost a write each (the log is written unbuffered).
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* printed = out ? open_memstream(&text, &size) : nullptr;
    if (!printed) {
        static std::FILE* null_out = std::fopen("/dev/null", "w");
        return run_copy(args, out ? out : null_out);
    }
    const int result = run_copy(args, printed);
    const int saved = dos_errno;
    std::fclose(printed);
    std::fwrite(text, 1, size, out);
    std::free(text);
    dos_errno = saved;
    return result;
}
