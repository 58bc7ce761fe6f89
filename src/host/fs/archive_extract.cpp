// The built-in extractor: reads the whole archive with libarchive's
// seekable ZIP reader (which also finds a ZIP behind a program), checks it,
// asks the overwrite questions, unpacks every file under a temporary name
// and renames them all into place at the end. Files, directories and
// renames go through the DOS file services, so the drive's confinement and
// DOS names hold for everything written.
#include "host/fs/archive_extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <vector>

#include "host/cp866.h"
#include "host/fs/archive_names.h"
#include "host/fs/directory_index.h"
#include "host/fs/fs_internal.h"

namespace {

constexpr std::size_t read_block = 64 * 1024;
constexpr std::size_t write_buffer = 64 * 1024;
constexpr unsigned temp_names = 100000;  // ~UN00000.TMP to ~UN99999.TMP

struct Entry {
    std::string raw_name;    // as the archive gives it (UTF-8), to match the second reading
    std::string path;        // DOS path below the current directory, upper case
    bool directory = false;
    struct timespec mtime {};
    bool keep = false;       // an existing file the answer keeps
    bool replaces = false;   // an existing file the answer overwrites
    std::string temp;        // DOS path of the unpacked copy once it is made
};

// The first failure decides the exit status.
// The first failure, and for one that could not write, the DOS error of
// the call that failed (the caller's dos_errno at that moment).
struct Failure {
    ExtractStatus status = extract_ok;
    int error = 0;
    void set(ExtractStatus s) {
        if (status != extract_ok) return;
        status = s;
        if (s == extract_write_failed) error = dos_errno;
    }
};

// Entry names are converted by libarchive into the locale's multibyte text;
// under a UTF-8 locale that is UTF-8 whatever the archive stores (CP866, or
// UTF-8 where the entry is marked so). The locale is the calling thread's
// only, and only while the extractor runs.
class Utf8Locale {
public:
    Utf8Locale() {
        locale_ = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (locale_) previous_ = uselocale(locale_);
    }
    ~Utf8Locale() {
        if (!locale_) return;
        uselocale(previous_);
        freelocale(locale_);
    }
    bool ok() const { return locale_ != static_cast<locale_t>(0); }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t locale_ = static_cast<locale_t>(0);
    locale_t previous_ = static_cast<locale_t>(0);
};

class Reader {
public:
    ~Reader() {
        if (a_) archive_read_free(a_);
    }
    // Opens the archive from its start; false with the reason.
    bool open(int fd, std::string& why) {
        a_ = archive_read_new();
        if (!a_) {
            why = "out of memory";
            return false;
        }
        archive_read_support_format_zip_seekable(a_);
        // Names without the archive's UTF-8 mark are DOS names in CP866.
        archive_read_set_format_option(a_, "zip", "hdrcharset", "CP866");
        if (lseek(fd, 0, SEEK_SET) != 0 || archive_read_open_fd(a_, fd, read_block) != ARCHIVE_OK) {
            why = error_text();
            return false;
        }
        return true;
    }
    archive* get() const { return a_; }
    std::string error_text() const {
        const char* e = a_ ? archive_error_string(a_) : nullptr;
        return cp866::from_utf8(e ? e : "cannot be read");
    }

private:
    archive* a_ = nullptr;
};

// The answers to the overwrite questions: one line each; the end of the
// input, or a Ctrl-Z as DOS reads it, answers every further question.
class Answers {
public:
    explicit Answers(int fd) : fd_(fd) {}
    // The next line without its line end; false at the end of the input.
    bool next(std::string& line) {
        line.clear();
        if (ended_) return false;
        bool any = false;
        for (;;) {
            if (pos_ == len_ && !fill()) return any;
            char c = buf_[pos_++];
            if (c == 0x1A) {
                ended_ = true;
                return any;
            }
            any = true;
            if (c == '\n') break;
            line += c;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

private:
    bool fill() {
        if (ended_ || fd_ < 0) return false;
        ssize_t n;
        do n = read(fd_, buf_, sizeof buf_); while (n < 0 && errno == EINTR);
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        pos_ = 0;
        len_ = static_cast<std::size_t>(n);
        return true;
    }
    int fd_;
    char buf_[512];
    std::size_t pos_ = 0, len_ = 0;
    bool ended_ = false;
};

// Y or y, blanks around it aside, overwrites; anything else keeps.
bool is_yes(const std::string& answer) {
    auto first = answer.find_first_not_of(" \t");
    auto last = answer.find_last_not_of(" \t");
    return first != std::string::npos && first == last && (answer[first] == 'Y' || answer[first] == 'y');
}

std::string parent_of(const std::string& path) {
    auto slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// ---- reading the archive ----------------------------------------------------

// The first reading: every entry's name and kind, checked. Nothing is
// written; the first problem ends it.
bool read_entries(int archive_fd, std::vector<Entry>& entries, Failure& failure, std::FILE* out) {
    Reader reader;
    std::string why;
    if (!reader.open(archive_fd, why)) {
        std::fprintf(out, "Archive damaged - %s\n", why.c_str());
        failure.set(extract_damaged);
        return false;
    }
    // What each path is so far: true a directory, false a file.
    std::map<std::string, bool> kinds;
    for (;;) {
        archive_entry* e = nullptr;
        int r = archive_read_next_header(reader.get(), &e);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) {
            // Warnings included: a name that cannot be converted, sizes
            // that disagree; an archive the kit maker should make again.
            std::fprintf(out, "Archive damaged - %s\n", reader.error_text().c_str());
            failure.set(extract_damaged);
            return false;
        }
        Entry entry;
        const char* name = archive_entry_pathname_utf8(e);
        entry.raw_name = name ? name : "";
        std::string shown = cp866::from_utf8(entry.raw_name);
        if (!name) {
            std::fprintf(out, "Entry refused - its name cannot be read\n");
            failure.set(extract_refused);
            return false;
        }
        auto type = archive_entry_filetype(e);
        if (archive_entry_hardlink(e) || type == AE_IFLNK) {
            std::fprintf(out, "Entry refused - %s is a link\n", shown.c_str());
            failure.set(extract_refused);
            return false;
        }
        if (type != AE_IFREG && type != AE_IFDIR) {
            std::fprintf(out, "Entry refused - %s is not a file\n", shown.c_str());
            failure.set(extract_refused);
            return false;
        }
        if (archive_entry_is_encrypted(e)) {
            std::fprintf(out, "Archive damaged - %s is encrypted\n", shown.c_str());
            failure.set(extract_damaged);
            return false;
        }
        bool marked_directory = false;
        EntryNameProblem problem = archive_entry_dos_path(shown, entry.path, marked_directory);
        if (problem != EntryNameProblem::none) {
            std::fprintf(out, "Entry refused - %s %s\n", shown.c_str(), entry_name_problem_text(problem));
            failure.set(extract_refused);
            return false;
        }
        entry.directory = marked_directory || type == AE_IFDIR;
        if (archive_entry_mtime_is_set(e)) {
            entry.mtime.tv_sec = archive_entry_mtime(e);
            entry.mtime.tv_nsec = archive_entry_mtime_nsec(e);
        } else {
            clock_gettime(CLOCK_REALTIME, &entry.mtime);
        }

        // Every parent is a directory; a path is one thing only (the same
        // directory may be named again).
        for (std::string dir = parent_of(entry.path); !dir.empty(); dir = parent_of(dir)) {
            auto [it, added] = kinds.emplace(dir, true);
            if (!it->second) {
                std::fprintf(out, "Archive damaged - %s is both a file and a directory\n", dir.c_str());
                failure.set(extract_damaged);
                return false;
            }
            if (!added) break;  // its parents are known already
        }
        auto [it, added] = kinds.emplace(entry.path, entry.directory);
        if (!added && !(it->second && entry.directory)) {
            std::fprintf(out, "Archive damaged - %s is named twice\n", entry.path.c_str());
            failure.set(extract_damaged);
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

// ---- the target directory ---------------------------------------------------

struct Plan {
    std::vector<std::string> make_dirs;  // in order, parents first
    std::set<std::string> taken;         // every path the archive names
};

// Checks what stands on the disk where the entries go and asks the
// overwrite questions. Nothing is written.
bool plan_targets(std::vector<Entry>& entries, Answers& answers, Plan& plan, Failure& failure,
                  std::FILE* out) {
    std::set<std::string> dirs_seen;
    auto need_dir = [&](const std::string& dir) {
        // Parents first, each once.
        std::vector<std::string> chain;
        for (std::string d = dir; !d.empty() && !dirs_seen.count(d); d = parent_of(d)) chain.push_back(d);
        for (auto d = chain.rbegin(); d != chain.rend(); ++d) {
            dirs_seen.insert(*d);
            plan.taken.insert(*d);
            unsigned attrib = 0;
            if (dos_getfileattr(d->c_str(), &attrib) != 0) {
                plan.make_dirs.push_back(*d);
            } else if (!(attrib & FA_DIREC)) {
                std::fprintf(out, "Cannot make directory - %s: a file has that name\n", d->c_str());
                dos_errno = DOS_EACCES;
                failure.set(extract_write_failed);
                return false;
            }
        }
        return true;
    };
    for (auto& entry : entries) {
        if (entry.directory) {
            if (!need_dir(entry.path)) return false;
            continue;
        }
        if (!need_dir(parent_of(entry.path))) return false;
        plan.taken.insert(entry.path);
        unsigned attrib = 0;
        if (dos_getfileattr(entry.path.c_str(), &attrib) != 0) continue;  // a new file
        if (attrib & FA_DIREC) {
            std::fprintf(out, "Cannot write - %s: a directory has that name\n", entry.path.c_str());
            dos_errno = DOS_EACCES;
            failure.set(extract_write_failed);
            return false;
        }
        std::fprintf(out, "Overwrite %s (Y/N)?", entry.path.c_str());
        std::string answer;
        bool answered = answers.next(answer);
        std::fprintf(out, "%s\n", answered ? answer.c_str() : "");
        if (!is_yes(answer)) {
            entry.keep = true;
            continue;
        }
        if (attrib & FA_RDONLY) {
            std::fprintf(out, "Access denied - %s\n", entry.path.c_str());
            dos_errno = DOS_EACCES;
            failure.set(extract_write_failed);
            return false;
        }
        entry.replaces = true;
    }
    return true;
}

// ---- writing ------------------------------------------------------------------

// A name for an unpacked copy in dir that nothing uses: neither an entry on
// the disk nor a name of the archive.
bool choose_temp_name(const std::string& dir, const Plan& plan, unsigned& counter, std::string& temp) {
    for (; counter < temp_names; ++counter) {
        char name[16];
        std::snprintf(name, sizeof name, "~UN%05u.TMP", counter);
        temp = dir.empty() ? std::string(name) : dir + "\\" + name;
        if (plan.taken.count(temp)) continue;
        unsigned attrib;
        if (dos_getfileattr(temp.c_str(), &attrib) == 0) continue;
        if (dos_errno != DOS_ENOFILE) return false;
        ++counter;
        return true;
    }
    return false;
}

// The date of an unpacked copy, set through its directory.
int set_file_time(const std::string& dos_path, const struct timespec& mtime) {
    ResolvedPath p;
    if (int e = fs_resolve(dos_path, false, p)) return fs_fail(e);
    if (!S_ISREG(p.st.st_mode)) return fs_fail(DOS_EACCES);
    if (fs_fault_before(WriteOp::attributes, p.drive, fs_dos_text(p))) return fs_fail(dos_errno_for(errno));
    struct timespec times[2] = {mtime, mtime};
    if (utimensat(p.dir.get(), p.host_name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return fs_fail(dos_errno_for(errno));
    return 0;
}

// Puts the unpacked copy temp in the place of the existing file target in
// one step: at every moment the target holds the old file or the new one.
// (DOS's own rename never replaces; the extractor was told to.)
int replace_file(const std::string& temp, const std::string& target) {
    ResolvedPath from, to;
    if (int e = fs_resolve(temp, false, from)) return fs_fail(e);
    if (int e = fs_resolve(target, false, to)) return fs_fail(e);
    if (from.drive != to.drive) return fs_fail(DOS_ENOTSAM);
    if (!S_ISREG(from.st.st_mode) || !S_ISREG(to.st.st_mode)) return fs_fail(DOS_EACCES);
    if (fs_drives[to.drive].readonly || fs_readonly_attr(to.st)) return fs_fail(DOS_EACCES);
    if (fs_fault_before(WriteOp::rename, to.drive, fs_dos_text(to))) return fs_fail(dos_errno_for(errno));
    if (renameat(from.dir.get(), from.host_name.c_str(), to.dir.get(), to.host_name.c_str()) != 0)
        return fs_fail(dos_errno_for(errno));
    fs_dir_note(from.dir.get(), from.host_name, false);
    fs_dir_note(to.dir.get(), to.host_name, true);
    return 0;
}

// Unpacks the data of the current entry into a new file at temp.
bool write_entry_data(archive* a, const Entry& entry, la_int64_t expected_size, const std::string& temp,
                      Failure& failure, std::FILE* out) {
    std::FILE* f = dos_fopen(temp.c_str(), "wb");
    if (!f) {
        std::fprintf(out, "Cannot write - %s\n", entry.path.c_str());
        failure.set(extract_write_failed);
        return false;
    }
    std::setvbuf(f, nullptr, _IOFBF, write_buffer);
    la_int64_t written = 0;
    bool ok = true;
    int write_errno = 0;
    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int r = archive_read_data_block(a, &block, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK || offset != written) {
            const char* why = archive_error_string(a);
            std::fprintf(out, "Archive damaged - %s: %s\n", entry.path.c_str(),
                         cp866::from_utf8(why ? why : "data out of order").c_str());
            failure.set(extract_damaged);
            ok = false;
            break;
        }
        if (size && std::fwrite(block, 1, size, f) != size) {
            write_errno = errno;
            ok = false;
            break;
        }
        written += static_cast<la_int64_t>(size);
    }
    if (std::fclose(f) != 0 && ok) {
        write_errno = errno;
        ok = false;
    }
    if (ok && expected_size >= 0 && written != expected_size) {
        std::fprintf(out, "Archive damaged - %s: %lld bytes instead of %lld\n", entry.path.c_str(),
                     static_cast<long long>(written), static_cast<long long>(expected_size));
        failure.set(extract_damaged);
        ok = false;
    }
    if (!ok && failure.status == extract_ok) {
        if (write_errno == ENOSPC) std::fprintf(out, "Insufficient disk space - %s\n", entry.path.c_str());
        else std::fprintf(out, "Cannot write - %s\n", entry.path.c_str());
        failure.set(extract_write_failed);
    }
    if (ok && set_file_time(temp, entry.mtime) != 0) {
        std::fprintf(out, "Cannot write - %s: its date cannot be set\n", entry.path.c_str());
        failure.set(extract_write_failed);
        ok = false;
    }
    return ok;
}

// The second reading: every file that is to be written goes into its
// unpacked copy. The entries are those of the first reading, in order.
bool unpack_files(int archive_fd, std::vector<Entry>& entries, const Plan& plan, Failure& failure,
                  std::FILE* out) {
    Reader reader;
    std::string why;
    if (!reader.open(archive_fd, why)) {
        std::fprintf(out, "Archive damaged - %s\n", why.c_str());
        failure.set(extract_damaged);
        return false;
    }
    std::map<std::string, unsigned> counters;  // per directory
    for (auto& entry : entries) {
        archive_entry* e = nullptr;
        int r = archive_read_next_header(reader.get(), &e);
        const char* name = r == ARCHIVE_OK ? archive_entry_pathname_utf8(e) : nullptr;
        if (!name || entry.raw_name != name) {
            std::fprintf(out, "Archive damaged - it reads differently the second time\n");
            failure.set(extract_damaged);
            return false;
        }
        if (entry.directory) continue;
        if (entry.keep) {
            std::fprintf(out, "    Keeping: %s\n", entry.path.c_str());
            continue;
        }
        std::string dir = parent_of(entry.path);
        std::string temp;
        if (!choose_temp_name(dir, plan, counters[dir], temp)) {
            std::fprintf(out, "Cannot write - %s: no free temporary name\n", entry.path.c_str());
            failure.set(extract_write_failed);
            return false;
        }
        std::fprintf(out, " Extracting: %s\n", entry.path.c_str());
        la_int64_t size = archive_entry_size_is_set(e) ? archive_entry_size(e) : -1;
        bool ok = write_entry_data(reader.get(), entry, size, temp, failure, out);
        // Remembered even when it failed: whatever was made is removed.
        entry.temp = temp;
        if (!ok) return false;
    }
    return true;
}

// Everything unpacked goes to its own name. A rename that fails here
// leaves the files before it in place: they are complete.
bool commit_files(std::vector<Entry>& entries, Failure& failure, std::FILE* out, int& count) {
    count = 0;
    for (auto& entry : entries) {
        if (entry.temp.empty()) continue;
        int r = entry.replaces ? replace_file(entry.temp, entry.path)
                               : dos_rename(entry.temp.c_str(), entry.path.c_str());
        if (r != 0) {
            std::fprintf(out, "Cannot write - %s\n", entry.path.c_str());
            failure.set(extract_write_failed);
            return false;
        }
        entry.temp.clear();
        ++count;
    }
    return true;
}

// After a failure: the unpacked copies and the directories made for the
// archive go (those that hold files renamed into place already stay); what
// stood there before stays as it was.
void undo(std::vector<Entry>& entries, const std::vector<std::string>& made_dirs) {
    for (auto& entry : entries) {
        if (entry.temp.empty()) continue;
        unsigned attrib;
        if (dos_getfileattr(entry.temp.c_str(), &attrib) == 0) dos_unlink(entry.temp.c_str());
        entry.temp.clear();
    }
    for (auto d = made_dirs.rbegin(); d != made_dirs.rend(); ++d) dos_rmdir(d->c_str());
}

}  // namespace

ExtractStatus extract_archive(int archive_fd, int answers_fd, std::FILE* out, int* dos_error) {
    static std::FILE* null_out = nullptr;
    if (!out) {
        if (!null_out) null_out = std::fopen("/dev/null", "w");
        out = null_out;
    }
    Failure failure;
    Utf8Locale locale;
    std::vector<Entry> entries;
    Plan plan;
    Answers answers(answers_fd);
    std::vector<std::string> made_dirs;
    int count = 0;
    bool ok = locale.ok() || (std::fprintf(out, "Archive damaged - names cannot be read here\n"),
                              failure.set(extract_damaged), false);
    ok = ok && read_entries(archive_fd, entries, failure, out);
    ok = ok && plan_targets(entries, answers, plan, failure, out);
    std::fflush(out);
    if (ok) {
        for (const auto& dir : plan.make_dirs) {
            if (dos_mkdir(dir.c_str()) != 0) {
                std::fprintf(out, "Cannot make directory - %s\n", dir.c_str());
                failure.set(extract_write_failed);
                ok = false;
                break;
            }
            made_dirs.push_back(dir);
        }
    }
    ok = ok && unpack_files(archive_fd, entries, plan, failure, out);
    ok = ok && commit_files(entries, failure, out, count);
    if (dos_error) *dos_error = failure.error;
    if (!ok) {
        undo(entries, made_dirs);
        if (count == 0) std::fprintf(out, "Archive not unpacked: nothing was written\n");
        else std::fprintf(out, "Archive not fully unpacked: %d file(s) written\n", count);
        std::fflush(out);
        return failure.status == extract_ok ? extract_write_failed : failure.status;
    }
    std::fprintf(out, "%9d file(s) unpacked\n", count);
    std::fflush(out);
    return extract_ok;
}
