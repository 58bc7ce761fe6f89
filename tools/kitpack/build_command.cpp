// kitpack build MANIFEST OUTDIR [--images]: the whole distribution from a
// kit manifest (manifest.h) and the kit maker's own files.
//
// In order: the tables given in text form are made, the archives written
// (kept in a work directory), each variant's description computed and
// scen.set written, the files laid out over the diskettes (build_layout.h),
// the diskette directories filled, with --images each diskette also made an
// image, and then kitpack verify runs over what was made: any problem fails
// the build. Everything is made in a directory beside OUTDIR and put in
// OUTDIR's place only when complete, in one step (an atomic exchange where
// the file system has it), so OUTDIR holds the old distribution or the new
// one, never a part. An OUTDIR that holds anything else than what a build
// makes (diskN directories and diskN.img files) is refused, never replaced.
//
// Dates: every file keeps its own date, and what the build makes (the
// descriptions, scen.set, the tables) takes the manifest's; with
// SOURCE_DATE_EPOCH set, every date is that moment, in UTC. Entries come in
// name order. The same manifest and files therefore give the same bytes.
//
// Exit status 0, 1 when the kit cannot be made (the reason names the
// manifest's line where there is one), 2 for usage.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/cp866.h"
#include "kitpack/archive_writer.h"
#include "kitpack/build_kit.h"
#include "kitpack/build_layout.h"
#include "kitpack/commands.h"
#include "kitpack/manifest.h"
#include "kitpack/memory_tuning.h"
#include "kitpack/source_date.h"
#include "kitpack/table_text.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* command = "kitpack build";

int usage() {
    std::fprintf(stderr, "usage: kitpack build MANIFEST OUTDIR [--images]\n");
    return 2;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string disk_dir(int n) { return "disk" + std::to_string(n); }

bool set_date(const fs::path& p, std::time_t t) {
    struct timespec times[2] = {{t, 0}, {t, 0}};
    return utimensat(AT_FDCWD, p.c_str(), times, 0) == 0;
}

std::time_t date_of(const fs::path& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? st.st_mtime : 0;
}

bool write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    return out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) && out.flush();
}

bool read_bytes(const fs::path& p, std::string& bytes) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    if (!in || !(s << in.rdbuf())) return false;
    bytes = s.str();
    return true;
}

// Runs this program again with args in dir; its standard output and error
// into out. Returns its exit status, or -1.
int run_kitpack(const std::vector<std::string>& args, const fs::path& dir, std::string& out) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        dup2(pipe_fds[1], 1);
        dup2(pipe_fds[1], 2);
        if (chdir(dir.c_str()) != 0) _exit(127);
        std::vector<char*> argv = {const_cast<char*>("kitpack")};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every file below dir on the disk before the distribution takes its name.
bool sync_tree(const fs::path& dir) {
    std::error_code ec;
    std::vector<fs::path> paths = {dir};
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        paths.push_back(it->path());
    if (ec) return false;
    for (const fs::path& p : paths) {
        int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        bool ok = fsync(fd) == 0;
        close(fd);
        if (!ok) return false;
    }
    return true;
}

// A file of the distribution: where it is now, what it is called on its
// diskette, and its date there.
struct KitFile {
    std::string name;       // DOS name, upper case
    fs::path source;
    bool made = false;      // made by the build (moved into place) or the maker's (copied)
    std::time_t date = 0;
    std::uint64_t size = 0;
};

class Builder {
public:
    Builder(Manifest m, fs::path out, bool images) : m_(std::move(m)), out_(std::move(out)), images_(images) {}
    bool run();
    const std::string& error() const { return error_; }

private:
    Manifest m_;
    fs::path out_;
    bool images_;
    std::optional<std::time_t> fixed_;
    std::time_t build_date_ = 0;
    fs::path stage_, work_;
    std::vector<EntryPayload> payload_;
    std::vector<KitFile> entry_files_;   // the entries' files, in entry order
    std::vector<int> file_of_;           // entry -> index in entry_files_, -1 for a directory
    std::vector<VariantBuild> variants_;
    std::string variant_list_;
    Layout layout_;
    std::vector<std::string> warnings_;
    std::string error_;

    bool fail(const std::string& why) {
        error_ = why;
        return false;
    }
    std::string at(int line) const { return m_.path.string() + (line > 0 ? ":" + std::to_string(line) : ""); }
    std::time_t date_for(const fs::path& p) const { return dos_time_of(fixed_ ? *fixed_ : date_of(p)); }

    bool check_out_dir();
    bool make_tables();
    bool make_entry_files();
    bool make_descriptions();
    bool lay_out();
    bool fill_diskettes();
    bool make_images();
    bool verify(const std::vector<std::string>& media, bool quiet);
    bool put_in_place();
    void report() const;
};

// OUTDIR may be new, empty, or hold what a build made; nothing else is
// ever replaced.
bool Builder::check_out_dir() {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(out_, ec);
    if (!fs::exists(st)) return true;
    if (!fs::is_directory(st)) return fail(out_.string() + ": not a directory");
    static const std::regex made_by_build("disk[0-9]+(\\.img)?");
    for (const fs::directory_entry& e : fs::directory_iterator(out_, ec)) {
        const std::string name = e.path().filename().string();
        const bool image = name.size() > 4 && name.compare(name.size() - 4, 4, ".img") == 0;
        if (!std::regex_match(name, made_by_build) || (image ? !e.is_regular_file(ec) || e.is_symlink(ec)
                                                             : !e.is_directory(ec) || e.is_symlink(ec)))
            return fail(out_.string() + " holds " + name + ", which kitpack build did not make; give a new or "
                                                         "empty directory, or one an earlier build made");
    }
    if (ec) return fail(out_.string() + ": " + ec.message());
    return true;
}

bool Builder::make_tables() {
    fs::create_directories(work_ / "tables");
    for (const auto& [name, table] : m_.tables) {
        TableText parsed;
        std::string why;
        if (!parse_table_text(table.text, parsed, why)) {
            // "line N: why" of the text: the manifest's line where the text has it.
            int line = table.line;
            if (why.rfind("line ", 0) == 0) {
                line += std::atoi(why.c_str() + 5) - 1;
                why = why.substr(why.find(": ") + 2);
            }
            return fail(at(line) + ": table " + name + ": " + why);
        }
        const fs::path scratch = work_ / "table-scratch";
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        std::string bytes;
        if (!make_table_file(parsed, scratch, why) || !read_bytes(scratch / "T.DBF", bytes))
            return fail(at(table.line) + ": table " + name + ": " + (why.empty() ? "cannot be made" : why));
        // The header's date of last update (bytes 1-3) is the build's date,
        // not the day it ran.
        struct tm tm {};
        localtime_r(&build_date_, &tm);
        if (bytes.size() > 3) {
            bytes[1] = static_cast<char>(tm.tm_year);
            bytes[2] = static_cast<char>(tm.tm_mon + 1);
            bytes[3] = static_cast<char>(tm.tm_mday);
        }
        const fs::path made = work_ / "tables" / name;
        if (!write_bytes(made, bytes) || !set_date(made, build_date_))
            return fail(made.string() + ": cannot be written");
        fs::remove_all(scratch);
    }
    return true;
}

bool Builder::make_entry_files() {
    fs::create_directories(work_ / "archives");
    payload_.assign(m_.entries.size(), EntryPayload{});
    file_of_.assign(m_.entries.size(), -1);
    // What each archive stores, collected and checked in entry order; the
    // archives are then written side by side, one a core.
    struct Job {
        std::size_t entry;
        std::vector<ArchiveItem> items;
        ArchiveOptions options;
        std::string path, what, error;
    };
    std::vector<Job> jobs;
    for (std::size_t i = 0; i < m_.entries.size(); ++i) {
        const ManifestEntry& e = m_.entries[i];
        if (e.type == EntryType::directory) continue;
        KitFile f;
        f.name = upper(e.name);
        const std::string what = at(e.line) + ": " + (e.type == EntryType::archive ? "archive " : "file ") + e.name;
        std::error_code ec;
        if (e.type == EntryType::file) {
            if (!fs::is_regular_file(e.from, ec)) return fail(what + ": " + e.from.string() + " is not a file");
            f.source = e.from;
            f.size = fs::file_size(e.from, ec);
            f.date = date_for(e.from);
            payload_[i].kb = (f.size + 1023) / 1024;
        } else {
            // Every input stored at the top under its own name, in name order.
            std::vector<ArchiveInput> inputs;
            if (!e.from.empty()) {
                if (!fs::is_directory(e.from, ec)) return fail(what + ": " + e.from.string() + " is not a folder");
                for (const fs::directory_entry& d : fs::directory_iterator(e.from, ec)) inputs.push_back({d.path(), ""});
            }
            for (const fs::path& p : e.files) {
                if (!fs::exists(fs::symlink_status(p, ec))) return fail(what + ": " + p.string() + " does not exist");
                inputs.push_back({p, ""});
            }
            for (const std::string& t : e.tables) inputs.push_back({work_ / "tables" / upper(t), upper(t)});
            std::sort(inputs.begin(), inputs.end(), [](const ArchiveInput& a, const ArchiveInput& b) {
                return upper(a.name.empty() ? a.host.filename().string() : a.name) <
                       upper(b.name.empty() ? b.host.filename().string() : b.name);
            });
            if (inputs.empty()) return fail(what + ": nothing to store (" + e.from.string() + " is empty)");
            if (!e.program.empty() && !fs::is_regular_file(e.program, ec))
                return fail(what + ": program " + e.program.string() + " is not a file");
            Job job{i, {}, {}, (work_ / "archives" / f.name).string(), what, ""};
            std::string why;
            if (!collect_archive_items(inputs, job.items, why)) return fail(what + ": " + why);
            job.options.stub = e.program.string();
            job.options.fixed_time = fixed_;
            job.options.durable = false;   // the whole distribution is synced once
            f.source = job.path;
            f.made = true;
            jobs.push_back(std::move(job));
        }
        file_of_[i] = static_cast<int>(entry_files_.size());
        entry_files_.push_back(f);
    }

    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t j; (j = next++) < jobs.size();)
            if (!write_kit_archive(jobs[j].path, jobs[j].items, jobs[j].options, jobs[j].error) &&
                jobs[j].error.empty())
                jobs[j].error = "cannot be written";
    };
    const std::size_t workers = std::min<std::size_t>(jobs.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads) t.join();

    for (Job& job : jobs) {
        if (!job.error.empty()) return fail(job.what + ": " + job.error);
        KitFile& f = entry_files_[static_cast<std::size_t>(file_of_[job.entry])];
        const ManifestEntry& e = m_.entries[job.entry];
        std::time_t newest = 0;
        for (const ArchiveItem& item : job.items) {
            newest = std::max(newest, item.st.st_mtime);
            if (!item.directory) payload_[job.entry].kb += (static_cast<std::uint64_t>(item.st.st_size) + 1023) / 1024;
        }
        if (!e.program.empty()) newest = std::max(newest, date_of(e.program));
        f.date = dos_time_of(fixed_ ? *fixed_ : newest);
        std::error_code ec;
        f.size = fs::file_size(f.source, ec);
        if (ec || !set_date(f.source, f.date)) return fail(f.source.string() + ": cannot set its date");
    }
    return true;
}

bool Builder::make_descriptions() {
    for (const ManifestVariant& v : m_.variants) {
        VariantBuild vb;
        if (!build_description(m_, v, payload_, vb, error_, warnings_)) return false;
        variants_.push_back(std::move(vb));
    }
    if (m_.variants.size() > 1 && !build_variant_list(m_, variant_list_, error_)) return false;
    return true;
}

bool Builder::lay_out() {
    DisketteGeometry g;
    std::string why;
    if (!diskette_geometry(m_.disk_size_kb, g, why)) return fail(why);
    std::error_code ec;
    std::vector<LayoutFile> own = {{"START.EXE", fs::file_size(m_.start, ec), true}};
    if (ec) return fail(at(m_.start_line) + ": start: " + m_.start.string() + " is not a file");
    for (const VariantBuild& vb : variants_) own.push_back({upper(vb.variant->file), vb.file.size(), true});
    if (!variant_list_.empty()) own.push_back({"SCEN.SET", variant_list_.size(), true});
    for (const fs::path& p : m_.disk1_files) {
        if (!fs::is_regular_file(p, ec)) return fail(at(m_.disk1_files_line) + ": " + p.string() + " is not a file");
        own.push_back({upper(p.filename().string()), fs::file_size(p, ec), true});
    }
    std::vector<LayoutFile> files;
    for (std::size_t i = 0; i < m_.entries.size(); ++i) {
        if (file_of_[i] < 0) continue;
        const KitFile& f = entry_files_[static_cast<std::size_t>(file_of_[i])];
        files.push_back({f.name, f.size, m_.entries[i].disk1, m_.entries[i].new_disk});
    }
    if (!lay_out_diskettes(g, own, files, installation_roads(m_, variants_, file_of_), layout_, why))
        return fail(at(0) + ": " + why);
    return true;
}

bool Builder::fill_diskettes() {
    for (int d = 1; d <= layout_.disks; ++d) fs::create_directories(stage_ / disk_dir(d));
    const fs::path disk1 = stage_ / disk_dir(1);
    auto made = [&](const std::string& name, const std::string& bytes) {
        return write_bytes(disk1 / name, bytes) && set_date(disk1 / name, build_date_) ? true
               : fail((disk1 / name).string() + ": cannot be written");
    };
    auto copy = [&](const fs::path& from, const fs::path& to) {
        std::error_code ec;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec || !set_date(to, date_for(from))) return fail(to.string() + ": " + ec.message());
        return true;
    };
    for (const VariantBuild& vb : variants_)
        if (!made(upper(vb.variant->file), vb.file)) return false;
    if (!variant_list_.empty() && !made("SCEN.SET", variant_list_)) return false;
    if (!copy(m_.start, disk1 / "START.EXE")) return false;
    for (const fs::path& p : m_.disk1_files)
        if (!copy(p, disk1 / upper(p.filename().string()))) return false;
    for (std::size_t i = 0; i < entry_files_.size(); ++i) {
        const KitFile& f = entry_files_[i];
        const fs::path to = stage_ / disk_dir(layout_.disk_of[i]) / f.name;
        if (f.made) {
            std::error_code ec;
            fs::rename(f.source, to, ec);
            if (ec) return fail(to.string() + ": " + ec.message());
        } else if (!copy(f.source, to)) {
            return false;
        }
    }
    return true;
}

bool Builder::make_images() {
    if (!images_) return true;
    for (int d = 1; d <= layout_.disks; ++d) {
        std::string out;
        if (run_kitpack({"image", disk_dir(d), disk_dir(d) + ".img", "--size", std::to_string(m_.disk_size_kb)},
                        stage_, out) != 0)
            return fail("the image of disk " + std::to_string(d) + " cannot be made: " + out);
    }
    return true;
}

// kitpack verify over what was made, run as the kit maker would run it.
bool Builder::verify(const std::vector<std::string>& media, bool quiet) {
    std::vector<std::string> args = {"verify"};
    args.insert(args.end(), media.begin(), media.end());
    std::string out;
    const int status = run_kitpack(args, stage_, out);
    // Warnings and notes are passed on (once: the images repeat the
    // directories); "ok" is said at the end.
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line != "ok" && (status != 0 || !quiet)) std::printf("verify: %s\n", line.c_str());
    if (status == 0) return true;
    return fail("kitpack verify found problems in what was built; " + out_.string() + " is left as it was");
}

bool Builder::put_in_place() {
    std::error_code ec;
    fs::remove_all(work_, ec);
    if (!sync_tree(stage_)) return fail("the distribution cannot be written to the disk");
    if (!fs::exists(fs::symlink_status(out_, ec))) {
        if (rename(stage_.c_str(), out_.c_str()) != 0)
            return fail(out_.string() + ": " + std::strerror(errno));
        stage_.clear();
        return true;
    }
    // The old distribution and the new change places in one step, and the
    // old one, now under the scratch name, goes.
    if (renameat2(AT_FDCWD, stage_.c_str(), AT_FDCWD, out_.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return fail(out_.string() + ": " + std::strerror(errno));
        // A file system without the exchange: the old one is moved aside first.
        fs::path aside = stage_.string() + ".old";
        if (rename(out_.c_str(), aside.c_str()) != 0) return fail(out_.string() + ": " + std::strerror(errno));
        if (rename(stage_.c_str(), out_.c_str()) != 0) {
            const int e = errno;
            static_cast<void>(rename(aside.c_str(), out_.c_str()));
            return fail(out_.string() + ": " + std::strerror(e));
        }
        stage_ = aside;
    }
    return true;
}

void Builder::report() const {
    for (const VariantBuild& vb : variants_) {
        std::string modes;
        if (allows_new_installation(*vb.variant))
            modes += "; a new installation writes " + std::to_string(vb.new_install_kb) + " KB";
        if (allows_update(*vb.variant)) modes += "; an update " + std::to_string(vb.update_kb) + " KB";
        std::printf("%s: %zu entries%s\n", upper(vb.variant->file).c_str(), vb.entries.size(), modes.c_str());
    }
    for (int d = 1; d <= layout_.disks; ++d) {
        std::uint64_t bytes = 0;
        std::size_t count = 0;
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(out_ / disk_dir(d), ec)) {
            if (!e.is_regular_file(ec)) continue;
            bytes += e.file_size(ec);
            ++count;
        }
        std::printf("%s: %zu files, %llu KB%s\n", (out_ / disk_dir(d)).string().c_str(), count,
                    static_cast<unsigned long long>((bytes + 1023) / 1024),
                    images_ ? (", " + (out_ / (disk_dir(d) + ".img")).string()).c_str() : "");
    }
    std::printf("verified: ok\n");
}

bool Builder::run() {
    std::string why;
    if (!source_date_epoch(fixed_, why)) return fail(why);
    build_date_ = date_for(m_.path);
    if (images_ && m_.disk_size_kb == 0)
        return fail(at(0) + ": --images makes diskette images, and disk-size = \"any\" makes one directory");
    // OUTDIR is replaced as a whole: it must name a directory of its own.
    fs::path normal = out_.lexically_normal();
    if (!normal.has_filename()) normal = normal.parent_path();
    if (normal.empty() || normal == normal.root_path() || normal.filename() == "." || normal.filename() == "..")
        return fail(out_.string() + ": give the distribution a directory of its own, such as kit-out");
    out_ = normal;
    if (!check_out_dir()) return false;

    // The distribution is made beside OUTDIR, on the same file system, so
    // that it can take OUTDIR's place in one rename.
    fs::path parent = fs::absolute(out_).parent_path();
    std::error_code ec;
    fs::create_directories(parent, ec);
    std::string stage_name = (parent / (out_.filename().string() + ".kitpack-XXXXXX")).string();
    if (ec || !mkdtemp(stage_name.data()))
        return fail(parent.string() + ": no directory can be made there: " +
                    (ec ? ec.message() : std::string(std::strerror(errno))));
    stage_ = stage_name;
    work_ = stage_ / ".work";
    // mkdtemp makes it private; the distribution is as open as any new
    // directory.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(stage_.c_str(), 0777 & ~mask);

    bool ok = make_tables() && make_entry_files() && make_descriptions() && lay_out() && fill_diskettes() &&
              make_images();
    if (ok) {
        std::vector<std::string> dirs, imgs;
        for (int d = 1; d <= layout_.disks; ++d) {
            dirs.push_back(disk_dir(d));
            imgs.push_back(disk_dir(d) + ".img");
        }
        ok = verify(dirs, false) && (!images_ || verify(imgs, true)) && put_in_place();
    }
    if (!stage_.empty()) fs::remove_all(stage_, ec);
    if (!ok) return false;
    for (const std::string& w : warnings_) std::printf("warning: %s\n", w.c_str());
    report();
    return true;
}

}  // namespace

int kitpack_build(int argc, char** argv) {
    keep_freed_memory_for_reuse();
    std::vector<std::string> positional;
    bool images = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--images")) images = true;
        else if (argv[i][0] == '-' && argv[i][1]) return usage();
        else positional.push_back(argv[i]);
    }
    if (positional.size() != 2) return usage();
    Manifest manifest;
    std::string error;
    if (!read_manifest(positional[0], manifest, error)) {
        std::fprintf(stderr, "%s: %s\n", command, error.c_str());
        return 1;
    }
    Builder builder(std::move(manifest), positional[1], images);
    if (builder.run()) return 0;
    std::fprintf(stderr, "%s: %s\n", command, builder.error().c_str());
    return 1;
}
