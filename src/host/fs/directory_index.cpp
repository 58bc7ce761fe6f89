// The DOS names of host directories, taken by one scan and kept between
// calls, so that a lookup that misses the exact host name costs a hash
// lookup instead of a scan that converts every name of the directory.
//
// Invariant: an index handed out never misses an entry that the directory
// held when the call began. The layer's own creates, deletes, renames and
// directory changes drop the index of the directory they touch; a medium
// change drops them all; a change made by anyone else shows in the
// directory's modification time. An index whose directory changed shortly
// before its scan is not trusted at all, because a later change within the
// file system's timestamp granularity could leave the same time behind.
#include "host/fs/directory_index.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <unordered_map>

#include "host/cp866.h"

namespace {

// Longer than any timestamp granularity of the file systems a drive may
// sit on (FAT keeps modification times to 2 seconds).
constexpr long long settle_ns = 3'000'000'000LL;
constexpr std::size_t max_cached_directories = 64;

struct CachedIndex {
    DirIndex index;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime {};
    bool trusted = false;  // the directory had settled before the scan
    unsigned long last_use = 0;
};

std::unordered_map<std::string, CachedIndex> cache;
DirIndex untrusted;  // the last listing that could not be kept
unsigned long use_clock = 0;

long long ns_of(const struct timespec& t) { return t.tv_sec * 1'000'000'000LL + t.tv_nsec; }

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

const std::string& key_of(const DirIndex::Entry& e, DirIndex::Key key) {
    return key == DirIndex::upper_key ? e.upper : key == DirIndex::listing_key ? e.listing : e.fcb;
}

DirIndex::Entry make_entry(const std::string& host_name) {
    DirIndex::Entry e;
    e.host_name = host_name;
    e.upper = dos_upper(cp866::from_utf8(host_name));
    e.listing = dos_listing_name(host_name);
    e.fcb = dos_fcb_key(e.listing);
    return e;
}

void evict_if_full() {
    if (cache.size() < max_cached_directories) return;
    auto oldest = cache.begin();
    for (auto it = cache.begin(); it != cache.end(); ++it)
        if (it->second.last_use < oldest->second.last_use) oldest = it;
    cache.erase(oldest);
}

}  // namespace

std::vector<std::string> DirIndex::find(Key key, const std::string& value) const {
    std::vector<std::string> out;
    if (!keyed) {
        for (const auto& e : entries)
            if (key_of(e, key) == value) out.push_back(e.host_name);
        std::sort(out.begin(), out.end());
        return out;
    }
    const auto& order = by_key[key];
    auto first = std::lower_bound(order.begin(), order.end(), value, [&](std::uint32_t i, const std::string& v) {
        return key_of(entries[i], key) < v;
    });
    for (auto it = first; it != order.end() && key_of(entries[*it], key) == value; ++it)
        out.push_back(entries[*it].host_name);
    return out;
}

// Order of entry a before b under key: the key, then the host name.
static bool key_before(const DirIndex& index, DirIndex::Key key, std::uint32_t a, std::uint32_t b) {
    const auto& ea = index.entries[a];
    const auto& eb = index.entries[b];
    int c = key_of(ea, key).compare(key_of(eb, key));
    return c != 0 ? c < 0 : ea.host_name < eb.host_name;
}

void DirIndex::build_keys() {
    for (int k = upper_key; k <= fcb_key; ++k) {
        auto key = static_cast<Key>(k);
        auto& order = by_key[k];
        order.resize(entries.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return key_before(*this, key, a, b); });
    }
    keyed = true;
}

bool fs_scan_directory(const std::string& host_dir, DirIndex& out) {
    out = DirIndex{};
    DIR* d = opendir(host_dir.c_str());
    if (!d) return false;
    errno = 0;
    while (dirent* e = readdir(d)) {
        std::string host_name = e->d_name;
        if (host_name == "." || host_name == "..") continue;
        out.entries.push_back(make_entry(host_name));
    }
    int failed = errno;
    closedir(d);
    if (failed) {
        errno = failed;
        return false;
    }
    return true;
}

const DirIndex* fs_dir_index(const std::string& host_dir) {
    struct stat st {};
    if (stat(host_dir.c_str(), &st) != 0) return nullptr;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return nullptr;
    }
    auto it = cache.find(host_dir);
    if (it != cache.end()) {
        CachedIndex& c = it->second;
        if (c.trusted && c.dev == st.st_dev && c.ino == st.st_ino && same_time(c.mtime, st.st_mtim)) {
            c.last_use = ++use_clock;
            return &c.index;
        }
        cache.erase(it);
    }
    struct timespec scan_start {};
    clock_gettime(CLOCK_REALTIME, &scan_start);
    CachedIndex c;
    if (!fs_scan_directory(host_dir, c.index)) return nullptr;
    c.dev = st.st_dev;
    c.ino = st.st_ino;
    c.mtime = st.st_mtim;
    c.trusted = ns_of(st.st_mtim) < ns_of(scan_start) - settle_ns;
    // An index that cannot be trusted serves this one call and goes.
    if (!c.trusted) {
        untrusted = std::move(c.index);
        return &untrusted;
    }
    c.index.build_keys();
    c.last_use = ++use_clock;
    evict_if_full();
    return &(cache[host_dir] = std::move(c)).index;
}

void fs_dir_changed(const std::string& host_dir) {
    cache.erase(host_dir);
}

void fs_dir_tree_gone(const std::string& host_path) {
    for (auto it = cache.begin(); it != cache.end();) {
        const std::string& p = it->first;
        bool below = p == host_path || (p.size() > host_path.size() && p.compare(0, host_path.size(), host_path) == 0 &&
                                        p[host_path.size()] == '/');
        it = below ? cache.erase(it) : std::next(it);
    }
}

void fs_entry_changed(const std::string& host_path) {
    auto slash = host_path.find_last_of('/');
    if (slash == std::string::npos) return;
    fs_dir_changed(slash == 0 ? "/" : host_path.substr(0, slash));
    fs_dir_tree_gone(host_path);
}

void fs_dir_cache_clear() {
    cache.clear();
}

void fs_index_add(DirIndex& index, const std::string& host_name) {
    for (const auto& e : index.find(DirIndex::upper_key, dos_upper(cp866::from_utf8(host_name))))
        if (e == host_name) return;
    auto added = static_cast<std::uint32_t>(index.entries.size());
    index.entries.push_back(make_entry(host_name));
    if (!index.keyed) return;
    for (int k = DirIndex::upper_key; k <= DirIndex::fcb_key; ++k) {
        auto key = static_cast<DirIndex::Key>(k);
        auto& order = index.by_key[k];
        order.insert(std::upper_bound(order.begin(), order.end(), added,
                                      [&](std::uint32_t a, std::uint32_t b) { return key_before(index, key, a, b); }),
                     added);
    }
}
