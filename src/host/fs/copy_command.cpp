// The built-in COPY: copy SRC [DST]. SRC is a file, a wildcard or a
// directory (its files; hidden, system and subdirectories are left out);
// DST is a directory or a file name, the current directory by default.
// It prints what DOS prints and succeeds only when every file was copied.
// A copy that fails leaves the destination as it was, an existing file
// included. A file that replaces another is written whole before it takes
// the name, so it is old or new at every moment; a file of a directory or
// wildcard copy whose name is free is written straight under it (see
// fs_copy_open_file), so only a kill can leave it short.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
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

// What COPY prints when the copy of src onto dst failed at step (see
// fs_copy_file) with DOS error e; sets dos_errno.
void report_copy_failure(char step, int e, const std::string& src, const std::string& dst, std::FILE* out) {
    if (step == 'r') std::fprintf(out, "File not found - %s\n", src.c_str());
    else if (e == DOS_EDISKFULL) std::fprintf(out, "Insufficient disk space\n");
    else if (step == 'c' && e == DOS_EACCES) std::fprintf(out, "Access denied - %s\n", dst.c_str());
    else std::fprintf(out, "File creation error - %s\n", dst.c_str());
    fs_fail(e);
}

// What COPY prints when dst cannot take the file; false.
bool refuse_destination(int dst_error, const std::string& dst, std::FILE* out) {
    fs_fail(dst_error);
    std::fprintf(out, "Path not found - %s\n", dst.c_str());
    return false;
}

bool refuse_onto_itself(std::FILE* out) {
    std::fprintf(out, "File cannot be copied onto itself\n");
    fs_fail(DOS_EACCES);
    return false;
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
    if (dst_error != 0) return refuse_destination(dst_error, dst, out);
    if (d.exists && d.st.st_dev == s.st.st_dev && d.st.st_ino == s.st.st_ino) return refuse_onto_itself(out);
    char step = 0;
    int e = fs_copy_file(s, d, &step);
    if (e == 0) return true;
    report_copy_failure(step, e, src, dst, out);
    return false;
}

// The destination of a COPY: an existing directory takes the files under
// their names; anything else is the name of the one copy.
struct Destination {
    std::string text;
    bool is_dir = false;
    CommandDir dir;
    // false, with the messages printed, when it cannot take what is copied.
    bool check(bool several, std::FILE* out) {
        ResolvedPath dp;
        int e = fs_resolve(text, true, dp);
        is_dir = e == 0 && dp.exists && S_ISDIR(dp.st.st_mode);
        if (!is_dir && (e != 0 || several || ends_with_separator(text))) {
            // Several files are never run together into one file: that would
            // silently lose all but the concatenation DOS made of them.
            std::fprintf(out, "Invalid directory\n");
            std::fprintf(out, "%9d file(s) copied\n", 0);
            fs_fail(e ? e : DOS_ENOPATH);
            return false;
        }
        if (is_dir) dir.open(text, true);
        return true;
    }
    // The destination of the file name (from, the source's DOS text).
    std::string of(const std::string& name) const { return is_dir ? join(text, name) : text; }
    int resolve(const std::string& name, ResolvedPath& out) const {
        return is_dir ? resolve_in(dir, name, of(name), true, out) : fs_resolve(text, true, out);
    }
};

// One file named without wildcards.
int copy_single(const std::string& src, Destination& dst, std::FILE* out) {
    DosFind f;
    if (dos_findfirst(src.c_str(), &f, FA_RDONLY | FA_ARCH) != 0) {
        std::fprintf(out, "File not found - %s\n", src.c_str());
        std::fprintf(out, "%9d file(s) copied\n", 0);
        return fs_fail(DOS_ENOFILE), 1;
    }
    dos_findclose(&f);
    if (!dst.check(false, out)) return 1;
    std::string prefix, name;
    fs_split_last(src, prefix, name);
    std::string from = join(prefix, f.name);
    std::string to = dst.of(f.name);
    DirReportsScope one_operation;
    ResolvedPath s, d;
    int src_error = fs_resolve(from, false, s);
    int dst_error = src_error == 0 ? dst.resolve(f.name, d) : 0;
    bool copied = copy_one(from, src_error, s, to, dst_error, d, out);
    std::fprintf(out, "%9d file(s) copied\n", copied ? 1 : 0);
    return copied ? 0 : 1;
}

// The files of a directory, or those a wildcard names, in name order. Each
// is opened once, as it is read for the copy, and what it is (a file or a
// directory, hidden or system) is taken from the open file itself, so what
// is copied is exactly the file that was judged. A file removed or
// replaced by a link after the directory was listed is reported as not
// found. Other programs' changes are taken in once, at the start: one made
// while the command runs is as one made just after it (a name taken
// meanwhile is replaced whole, as any existing file is).
int copy_several(const std::string& src, bool directory_source, Destination& dst, std::FILE* out) {
    DirReportsScope whole_command;
    std::string prefix, pattern;
    if (directory_source) {
        prefix = ends_with_separator(src) || src.empty() ? src : src + "\\";
        pattern = "*.*";
    } else {
        fs_split_last(src, prefix, pattern);
    }
    CommandDir source;
    struct Name {
        std::string dos, host;
    };
    std::vector<Name> names;
    if (source.open(prefix, false) && !pattern.empty()) {
        const DirIndex* index = fs_dir_index(source.fd.get(), &source.id);
        if (index) {
            names.reserve(index->entries.size());
            for (const auto& entry : index->entries)
                if (dos_wildcard_match(pattern, entry.dos_name)) names.push_back({entry.dos_name, entry.host_name});
        }
    }
    std::sort(names.begin(), names.end(), [](const Name& a, const Name& b) { return a.dos < b.dos; });

    bool destination_checked = false;
    int copied = 0;
    bool all_ok = true;
    // Files written straight under new names: the destination's listing is
    // read afresh when next needed instead of being told of each.
    struct ForgetListing {
        const Destination& dst;
        bool wanted = false;
        ~ForgetListing() {
            if (wanted) fs_dir_forget(dst.dir.id);
        }
    } new_names{dst};
    for (const Name& name : names) {
        SharedFd in(openat(source.fd.get(), name.host.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        bool opened = in && fstat(in.get(), &st) == 0;
        if (opened) {
            if (!S_ISREG(st.st_mode)) continue;  // a directory (or what took the name meanwhile)
            if (fs_open_file_attributes(in.get(), st) & (FA_HIDDEN | FA_SYSTEM)) continue;
        } else {
            // Unreadable, or gone: a directory or a hidden or system file is
            // passed over as ever, a file is reported.
            struct stat now {};
            if (fstatat(source.fd.get(), name.host.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                (S_ISDIR(now.st_mode) ||
                 (S_ISREG(now.st_mode) && (fs_attributes(source.fd.get(), name.host, now) & (FA_HIDDEN | FA_SYSTEM)))))
                continue;
        }
        if (!destination_checked) {
            if (!dst.check(true, out)) return 1;
            destination_checked = true;
        }
        std::string from = join(prefix, name.dos);
        std::string to = dst.of(name.dos);
        std::fputs(dos_upper(from).c_str(), out);
        std::fputc('\n', out);
        if (!opened) {
            std::fprintf(out, "File not found - %s\n", from.c_str());
            fs_fail(DOS_ENOFILE);
            all_ok = false;
            continue;
        }
        ResolvedPath d;
        if (int e = dst.resolve(name.dos, d)) {
            all_ok = refuse_destination(e, to, out) && all_ok;
            continue;
        }
        if (d.exists && d.st.st_dev == st.st_dev && d.st.st_ino == st.st_ino) {
            all_ok = refuse_onto_itself(out) && all_ok;
            continue;
        }
        char step = 0;
        // (A destination that could not be held open keeps the plain way.)
        NewName how = dst.dir.resolved ? NewName::direct : NewName::whole;
        new_names.wanted = new_names.wanted || (how == NewName::direct && !d.exists);
        if (int e = fs_copy_open_file(in.get(), st, d, &step, how)) {
            report_copy_failure(step, e, from, to, out);
            all_ok = false;
            continue;
        }
        ++copied;
    }
    if (!destination_checked) {
        // Nothing to copy: an empty directory is no failure, a wildcard
        // that names nothing is.
        if (directory_source) {
            std::fprintf(out, "%9d file(s) copied\n", 0);
            return 0;
        }
        std::fprintf(out, "File not found - %s\n", src.c_str());
        std::fprintf(out, "%9d file(s) copied\n", 0);
        return fs_fail(DOS_ENOFILE), 1;
    }
    std::fprintf(out, "%9d file(s) copied\n", copied);
    return all_ok ? 0 : 1;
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
    Destination dst;
    dst.text = names.size() > 1 ? names[1] : "";

    ResolvedPath sp;
    bool directory_source =
        !dos_has_wildcards(src) && fs_resolve(src, false, sp) == 0 && S_ISDIR(sp.st.st_mode);
    if (directory_source || dos_has_wildcards(src)) return copy_several(src, directory_source, dst, out);
    return copy_single(src, dst, out);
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
