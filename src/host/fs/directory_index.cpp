// DOS names of host directories, and the listings kept between calls so
// that a lookup that misses the exact host name costs a hash lookup instead
// of a read of the whole directory.
//
// Invariant: a listing handed out never misses or invents an entry as the
// directory stood when the call began. The layer's own creates, deletes and
// renames update the listing of the directory they touch. Changes made by
// anyone else are seen precisely: inotify reports every name created,
// deleted or moved in a kept directory, and the listing looks at those
// names again before it is used. On a file system where inotify does not
// see everything (network and FUSE file systems see only this machine's
// changes) or cannot be had, a directory whose change time, modification
// time (to the nanosecond) or size differs from what the listing last saw,
// without such a report, is read again.
#include "host/fs/directory_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <set>
#include <utility>

#include "host/cp866.h"

namespace {

// ---- naming ----

struct NameSlot {
    std::string stem, ext;
};

std::string number_key(const NameSlot& slot) { return slot.stem + "." + slot.ext; }

void put_entry(DirIndex& index, std::string host_name, std::string dos_name) {
    auto at = static_cast<std::uint32_t>(index.entries.size());
    index.dos_to_entry[dos_name] = at;
    index.host_to_entry[host_name] = at;
    index.entries.push_back({std::move(host_name), std::move(dos_name)});
}

// A generated name for host_name not held by anything in index: its stem's
// counter gives the first number to try.
std::string free_generated_name(DirIndex& index, const std::string& host_name) {
    NameSlot slot;
    dos_generated_name_parts(host_name, slot.stem, slot.ext);
    unsigned& next = index.next_number[number_key(slot)];
    if (next == 0) next = 1;
    for (;; ++next) {
        std::string name = dos_generated_name(slot.stem, slot.ext, next);
        if (!index.dos_to_entry.count(name)) {
            ++next;
            return name;
        }
    }
}

bool is_exact(const std::string& host_name, const std::string& natural) {
    return !natural.empty() && cp866::to_utf8(natural) == host_name;
}

}  // namespace

const DirIndex::Entry* DirIndex::by_dos_name(const std::string& dos_name) const {
    auto it = dos_to_entry.find(dos_name);
    return it == dos_to_entry.end() ? nullptr : &entries[it->second];
}

const DirIndex::Entry* DirIndex::by_host_name(const std::string& host_name) const {
    auto it = host_to_entry.find(host_name);
    return it == host_to_entry.end() ? nullptr : &entries[it->second];
}

void fs_index_assign(DirIndex& index, std::vector<std::string> host_names, const DirIndex* previous) {
    index = DirIndex{};
    std::sort(host_names.begin(), host_names.end());
    index.entries.reserve(host_names.size());
    index.dos_to_entry.reserve(host_names.size());
    index.host_to_entry.reserve(host_names.size());
    auto held_before = [&](const std::string& host_name) -> const std::string* {
        const DirIndex::Entry* e = previous ? previous->by_host_name(host_name) : nullptr;
        return e ? &e->dos_name : nullptr;
    };

    // Rule 1, then rule 2 for names that held their natural name before,
    // then for the rest in byte order.
    std::vector<std::string> naturals(host_names.size());
    for (std::size_t i = 0; i < host_names.size(); ++i) {
        naturals[i] = dos_natural_name(host_names[i]);
        if (is_exact(host_names[i], naturals[i])) put_entry(index, host_names[i], naturals[i]);
    }
    std::vector<bool> named(host_names.size());
    for (std::size_t i = 0; i < host_names.size(); ++i) named[i] = index.host_to_entry.count(host_names[i]) > 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < host_names.size(); ++i) {
            if (named[i] || naturals[i].empty() || index.dos_to_entry.count(naturals[i])) continue;
            const std::string* before = held_before(host_names[i]);
            if (pass == 0 && !(before && *before == naturals[i])) continue;
            put_entry(index, host_names[i], naturals[i]);
            named[i] = true;
        }
    }
    // Rule 3: generated names kept where still free, then new ones.
    for (std::size_t i = 0; i < host_names.size(); ++i) {
        if (named[i]) continue;
        const std::string* before = held_before(host_names[i]);
        if (!before || index.dos_to_entry.count(*before)) continue;
        put_entry(index, host_names[i], *before);
        named[i] = true;
    }
    if (previous) index.next_number = previous->next_number;
    for (std::size_t i = 0; i < host_names.size(); ++i)
        if (!named[i]) put_entry(index, host_names[i], free_generated_name(index, host_names[i]));
}

void fs_index_remove(DirIndex& index, const std::string& host_name) {
    auto it = index.host_to_entry.find(host_name);
    if (it == index.host_to_entry.end()) return;
    std::uint32_t at = it->second;
    index.dos_to_entry.erase(index.entries[at].dos_name);
    index.host_to_entry.erase(it);
    auto last = static_cast<std::uint32_t>(index.entries.size() - 1);
    if (at != last) {
        index.entries[at] = std::move(index.entries[last]);
        index.dos_to_entry[index.entries[at].dos_name] = at;
        index.host_to_entry[index.entries[at].host_name] = at;
    }
    index.entries.pop_back();
}

void fs_index_add(DirIndex& index, const std::string& host_name) {
    if (index.host_to_entry.count(host_name)) return;
    std::string natural = dos_natural_name(host_name);
    if (is_exact(host_name, natural)) {
        // Rule 1 wins: whoever had the name gets another.
        if (const DirIndex::Entry* holder = index.by_dos_name(natural)) {
            std::string displaced = holder->host_name;
            fs_index_remove(index, displaced);
            put_entry(index, host_name, natural);
            put_entry(index, displaced, free_generated_name(index, displaced));
            return;
        }
        put_entry(index, host_name, natural);
        return;
    }
    if (!natural.empty() && !index.dos_to_entry.count(natural)) {
        put_entry(index, host_name, natural);
        return;
    }
    put_entry(index, host_name, free_generated_name(index, host_name));
}

// ---- reading a directory ----

namespace {

using Type = DirIndex::Type;

Type type_of(const struct stat& st) {
    return S_ISREG(st.st_mode) ? Type::file : S_ISDIR(st.st_mode) ? Type::directory : Type::unknown;
}

// Regular files and directories are listed; links and special files not
// (Type::unknown).
Type listed_type(int dir_fd, const char* name, unsigned char type) {
    if (type == DT_REG) return Type::file;
    if (type == DT_DIR) return Type::directory;
    if (type != DT_UNKNOWN) return Type::unknown;
    struct stat st {};
    return fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? type_of(st) : Type::unknown;
}

}  // namespace

bool fs_scan_directory(int dir_fd, DirIndex& out, const DirIndex* previous) {
    int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* d = fdopendir(fd);
    if (!d) {
        int saved = errno;
        close(fd);
        errno = saved;
        return false;
    }
    std::vector<std::string> names;
    std::vector<std::string> directories;  // of names: every other one is a file
    errno = 0;
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        Type type = listed_type(dirfd(d), e->d_name, e->d_type);
        if (type == Type::unknown) continue;
        names.emplace_back(e->d_name);
        if (type == Type::directory) directories.emplace_back(e->d_name);
    }
    int failed = errno;
    closedir(d);
    if (failed) {
        errno = failed;
        return false;
    }
    fs_index_assign(out, std::move(names), previous);
    for (auto& entry : out.entries) entry.type = Type::file;
    for (const auto& name : directories) out.entries[out.host_to_entry.at(name)].type = Type::directory;
    return true;
}

// ---- the kept listings ----

namespace {

// Enough that the listings a walk over a saved tree made are still kept
// when its copy comes back to them; each costs one inotify watch.
constexpr std::size_t max_kept_directories = 1024;

struct DirKey {
    dev_t dev;
    ino_t ino;
    bool operator==(const DirKey& o) const { return dev == o.dev && ino == o.ino; }
};

struct KeptDir {
    DirIndex index;
    struct timespec ctime {}, mtime {};
    off_t size = 0;
    int watch = -1;                  // inotify watch, -1 when none
    bool complete = false;           // the watch sees every change: the times need no check
    bool stale = false;              // to be read again at the next use
    std::set<std::string> recheck;   // names inotify reported
    // Reports still to come of the layer's own changes, by name: such a
    // report needs no second look (see note_own_report).
    std::unordered_map<std::string, int> own_reports;
    unsigned long last_use = 0;
};

struct DirKeyHash {
    std::size_t operator()(const DirKey& k) const { return std::hash<ino_t>()(k.ino) * 31 + k.dev; }
};

// Hashed: every lookup of a file copied or found looks its directory up.
std::unordered_map<DirKey, KeptDir, DirKeyHash> kept;
std::unordered_map<int, DirKey> watched;  // inotify watch -> directory
int notify_fd = -1;
bool notify_unavailable = false;
bool notify_wanted = true;
int reports_read_for_operation = 0;  // nesting of DirReportsScope
unsigned long use_clock = 0;

constexpr std::uint32_t watch_mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR;

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool unchanged(const KeptDir& k, const struct stat& st) {
    return same_time(k.ctime, st.st_ctim) && same_time(k.mtime, st.st_mtim) && k.size == st.st_size;
}

void remember_times(KeptDir& k, const struct stat& st) {
    k.ctime = st.st_ctim;
    k.mtime = st.st_mtim;
    k.size = st.st_size;
}

void drop_watch(KeptDir& k) {
    if (k.watch < 0) return;
    watched.erase(k.watch);
    inotify_rm_watch(notify_fd, k.watch);
    k.watch = -1;
}

void add_watch(int dir_fd, const DirKey& key, KeptDir& k) {
    if (notify_unavailable || !notify_wanted) return;
    if (notify_fd < 0) {
        notify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (notify_fd < 0) {
            notify_unavailable = true;
            return;
        }
    }
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", dir_fd);
    int wd = inotify_add_watch(notify_fd, path, watch_mask);
    if (wd < 0) return;  // out of watches, no /proc: the times alone decide
    k.watch = wd;
    watched[wd] = key;
}

// Takes every report inotify holds into the kept listings.
void read_reports() {
    if (notify_fd < 0 || watched.empty()) return;
    alignas(struct inotify_event) char buf[16384];
    for (;;) {
        ssize_t n = read(notify_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // Room left for a further report: the queue was empty.
        bool drained = static_cast<std::size_t>(n) + sizeof(struct inotify_event) + NAME_MAX + 1 <= sizeof buf;
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const struct inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof *ev + ev->len);
            if (ev->mask & IN_Q_OVERFLOW) {
                for (auto& [key, k] : kept) {
                    k.stale = true;
                    k.own_reports.clear();
                }
                continue;
            }
            auto w = watched.find(ev->wd);
            if (w == watched.end()) continue;
            KeptDir& k = kept.at(w->second);
            if (ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                k.stale = true;
                if (ev->mask & IN_IGNORED) {
                    watched.erase(w);
                    k.watch = -1;
                }
            } else if (ev->len > 0) {
                auto own = k.own_reports.find(ev->name);
                if (own == k.own_reports.end()) {
                    k.recheck.insert(ev->name);
                } else if (--own->second == 0) {
                    k.own_reports.erase(own);
                }
            }
        }
        if (drained) return;
    }
}

}  // namespace

bool fs_changed_from_elsewhere(int dir_fd) {
    struct statfs fs {};
    if (fstatfs(dir_fd, &fs) != 0) return true;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case NFS_SUPER_MAGIC: case SMB_SUPER_MAGIC: case 0xFF534D42UL /* cifs */: case 0xFE534D42UL /* smb2 */:
    case 0x65735546UL /* fuse */: case V9FS_MAGIC: case CEPH_SUPER_MAGIC: case AFS_SUPER_MAGIC:
    case CODA_SUPER_MAGIC: case 0x7461636fUL /* ocfs2 */: case 0x01161970UL /* gfs2 */:
        return true;
    default:
        return false;
    }
}

namespace {

void forget(decltype(kept)::iterator it) {
    drop_watch(it->second);
    kept.erase(it);
}

// Looks again at the names inotify reported in a kept directory.
void apply_rechecks(int dir_fd, KeptDir& k) {
    for (const auto& name : k.recheck) {
        struct stat st {};
        bool present = fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                       (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
        if (present) {
            fs_index_add(k.index, name);
            auto at = k.index.host_to_entry.find(name);
            if (at != k.index.host_to_entry.end()) k.index.entries[at->second].type = type_of(st);
        } else {
            fs_index_remove(k.index, name);
        }
    }
    k.recheck.clear();
}

}  // namespace

DirReportsScope::DirReportsScope() {
    if (reports_read_for_operation++ == 0) read_reports();
}

DirReportsScope::~DirReportsScope() { --reports_read_for_operation; }

const DirIndex* fs_dir_index(int dir_fd, DirId* id) {
    if (!reports_read_for_operation) read_reports();
    DirId own;
    DirId& d = id ? *id : own;
    struct stat st {};
    bool have_status = false;
    auto status = [&] {
        if (!have_status && fstat(dir_fd, &st) != 0) return false;
        have_status = true;
        return true;
    };
    if (!d.known) {
        if (!status()) return nullptr;
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return nullptr;
        }
        d = {st.st_dev, st.st_ino, true};
    }
    DirKey key{d.dev, d.ino};
    DirIndex previous;
    bool have_previous = false;
    auto it = kept.find(key);
    if (it != kept.end()) {
        KeptDir& k = it->second;
        if (!k.stale) {
            bool reported = k.watch >= 0 && !k.recheck.empty();
            apply_rechecks(dir_fd, k);
            if (k.complete) {
                k.last_use = ++use_clock;
                return &k.index;
            }
            if (!status()) return nullptr;
            if (reported || unchanged(k, st)) {
                remember_times(k, st);
                k.last_use = ++use_clock;
                return &k.index;
            }
        }
        previous = std::move(k.index);
        have_previous = true;
        forget(it);
    }

    if (!status()) return nullptr;
    evict_least_recent(kept, max_kept_directories, [](const DirKey&, KeptDir& k) { drop_watch(k); });
    KeptDir k;
    // Watched before it is read: a change during the read is reported.
    add_watch(dir_fd, key, k);
    k.complete = k.watch >= 0 && !fs_changed_from_elsewhere(dir_fd);
    if (!fs_scan_directory(dir_fd, k.index, have_previous ? &previous : nullptr)) {
        int saved = errno;
        drop_watch(k);
        errno = saved;
        return nullptr;
    }
    remember_times(k, st);
    k.last_use = ++use_clock;
    return &(kept[key] = std::move(k)).index;
}

bool fs_dir_is_kept(const DirId& id) {
    return id.known && kept.count({id.dev, id.ino}) > 0;
}

void fs_dir_note(int dir_fd, const std::string& host_name, bool present, DirId* id) {
    if (kept.empty()) return;
    DirId own;
    DirId& d = id ? *id : own;
    struct stat st {};
    bool have_status = false;
    if (!d.known) {
        if (fstat(dir_fd, &st) != 0) return;
        have_status = true;
        d = {st.st_dev, st.st_ino, true};
    }
    auto it = kept.find({d.dev, d.ino});
    if (it == kept.end()) return;
    KeptDir& k = it->second;
    if (present) fs_index_add(k.index, host_name);
    else fs_index_remove(k.index, host_name);
    if (k.watch >= 0) ++k.own_reports[host_name];
    if (k.complete) return;  // the times are not looked at
    // Only when nothing else changed it meanwhile do the new times stand
    // for this listing; otherwise the next use reads it again.
    if (k.stale || !k.recheck.empty()) return;
    if (!have_status && fstat(dir_fd, &st) != 0) return;
    remember_times(k, st);
}

void fs_dir_forget(const struct stat& dir_status) {
    auto it = kept.find({dir_status.st_dev, dir_status.st_ino});
    if (it != kept.end()) forget(it);
}

void fs_dir_forget(const DirId& id) {
    if (!id.known) return;
    auto it = kept.find({id.dev, id.ino});
    if (it != kept.end()) forget(it);
}

void fs_dir_cache_clear() {
    for (auto& [key, k] : kept) drop_watch(k);
    kept.clear();
    if (notify_fd >= 0) {
        close(notify_fd);
        notify_fd = -1;
    }
    watched.clear();
}

void fs_dir_use_inotify(bool use) {
    fs_dir_cache_clear();
    notify_wanted = use;
}
