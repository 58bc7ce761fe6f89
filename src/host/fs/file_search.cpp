// Find first / find next. The listing is taken whole at find first, in
// name order, so runs are reproducible; a medium change on the drive ends
// the searches begun before it. Names come from the directory's listing,
// so every name found resolves back to the entry it describes. A search
// holds its directory open and reads each entry's status there as it gives
// the entry, so a caller that acts on an entry at once acts on what it is
// now, and no entry's status is read twice. A walk over a tree
// (dos_findfirst_walk) may ask less of each regular file: its size without
// its attribute bits (a size walk), or its name alone, as the listing knows
// it (a walk that hands whole directories to COPY).
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "host/fs/directory_index.h"
#include "host/fs/fs_internal.h"

namespace {

struct FoundEntry {
    std::string name;
    std::string host_name;          // "" for ".", ".." and the volume label
    DirIndex::Type type = DirIndex::Type::unknown;  // as listed
    bool described = true;          // false until its status is read
    std::uint8_t attrib = 0;
    std::uint16_t time = 0, date = 0;
    std::uint32_t size = 0;
};

struct Search {
    int id = 0;                     // the handle_ of the DosFind it belongs to
    unsigned long last_use = 0;
    int drive = 0;
    unsigned long generation = 0;
    SharedFd dir;                   // the directory searched
    unsigned mask = 0;              // the attribute mask of find first
    DosWalkDetail detail = WALK_WHOLE;  // what is read of a regular file
    std::vector<FoundEntry> entries;
    std::size_t next = 0;
};

// Searches are kept per DosFind record, as DOS keeps them in the record
// itself: a new find first on the same record replaces its search, so a
// caller that never finishes or closes its searches holds one listing per
// record. The count is bounded all the same; the least recently used
// search goes first.
constexpr std::size_t max_searches = 256;
std::map<const DosFind*, Search> searches;
int last_id = 0;
unsigned long use_clock = 0;

// with_bits: the hidden, system and archive bits read too.
FoundEntry describe(const std::string& name, int dir_fd, const std::string& host_name, const struct stat& st,
                    bool with_bits = true) {
    FoundEntry e;
    e.name = name;
    e.host_name = host_name;
    e.attrib = static_cast<std::uint8_t>(with_bits ? fs_attributes(dir_fd, host_name, st)
                                                   : (fs_readonly_attr(st) ? FA_RDONLY : FA_NORMAL));
    dos_pack_time(st.st_mtime, e.date, e.time);
    if (!S_ISDIR(st.st_mode))
        e.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
    return e;
}

// Hidden, system and directory entries only when the mask asks for them.
bool wanted(unsigned attrib, unsigned mask) {
    return (attrib & (FA_HIDDEN | FA_SYSTEM | FA_DIREC) & ~mask) == 0;
}

// "README  TXT" -> "README.TXT".
std::string name_of_fcb_key(const std::string& key) {
    std::string base = key.substr(0, 8), ext = key.substr(8, 3);
    base.erase(base.find_last_not_of(' ') + 1);
    ext.erase(ext.find_last_not_of(' ') + 1);
    return ext.empty() ? base : base + "." + ext;
}

void fill_result(DosFind* f, const FoundEntry& e) {
    std::snprintf(f->name, sizeof f->name, "%s", e.name.c_str());
    f->attrib = e.attrib;
    f->time = e.time;
    f->date = e.date;
    f->size = e.size;
}

// The next entry of s that is still there and that the mask asks for,
// read now; nullptr at the end.
const FoundEntry* next_entry(Search& s) {
    while (s.next < s.entries.size()) {
        FoundEntry& e = s.entries[s.next++];
        if (e.described) return &e;
        if (s.detail == WALK_NAME && e.type == DirIndex::Type::file) {
            e.described = true;  // FA_NORMAL, no size, no date
            return &e;
        }
        struct stat st {};
        if (fstatat(s.dir.get(), e.host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;  // replaced by a link meanwhile
        e = describe(e.name, s.dir.get(), e.host_name, st, s.detail == WALK_WHOLE || !S_ISREG(st.st_mode));
        if (wanted(e.attrib, s.mask)) return &e;
    }
    return nullptr;
}

// Gives the first entry of a search begun by find first and keeps the
// search for find next; 0, or -1 when it finds nothing.
int start_search(DosFind* found, Search s) {
    const FoundEntry* first = next_entry(s);
    if (!first) return fs_fail(DOS_ENOFILE);
    fill_result(found, *first);
    evict_least_recent(searches, max_searches, [](const DosFind*, Search&) {});
    s.id = ++last_id;
    s.last_use = ++use_clock;
    found->handle_ = s.id;
    searches[found] = std::move(s);
    return 0;
}

}  // namespace

void fs_searches_reset() {
    searches.clear();
}

namespace {

int find_first(const char* pattern, DosFind* found, unsigned attrib, DosWalkDetail detail) {
    if (!found) return fs_fail(DOS_EINVAL);
    searches.erase(found);
    found->handle_ = 0;
    std::string dir_text, name;
    fs_split_last(pattern ? pattern : "", dir_text, name);
    ResolvedPath p;
    if (int e = fs_resolve(dir_text, false, p)) return fs_fail(e == DOS_ENOFILE ? DOS_ENOPATH : e);
    if (!S_ISDIR(p.st.st_mode)) return fs_fail(DOS_ENOPATH);
    if (name.empty()) return fs_fail(DOS_ENOFILE);

    Search s;
    s.drive = p.drive;
    s.generation = fs_drives[p.drive].generation;
    s.mask = attrib;
    s.detail = detail;
    // The volume label is an entry of the root, found only when the mask
    // asks for it; a mask of the label bit alone finds nothing else.
    if ((attrib & FA_LABEL) && p.components.empty()) {
        const std::string& label = fs_drives[p.drive].media[fs_drives[p.drive].medium].label;
        std::string label_name = label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
        if (!label.empty() && dos_wildcard_match(name, label_name)) {
            FoundEntry e;
            e.name = label_name;
            e.attrib = FA_LABEL;
            dos_pack_time(0, e.date, e.time);
            s.entries.push_back(e);
        }
    }
    const std::size_t labels = s.entries.size();   // the label stays first
    if (attrib == FA_LABEL) return start_search(found, std::move(s));
    SharedFd dir(fs_open_entry(p, O_PATH | O_DIRECTORY));
    const DirIndex* index = dir ? fs_dir_index(dir.get()) : nullptr;
    if (!index) return fs_fail(dos_errno_for(errno) == DOS_ENOFILE ? DOS_ENOPATH : dos_errno_for(errno));
    // A name without wildcards is one lookup instead of a pass over the
    // directory.
    std::vector<const DirIndex::Entry*> candidates;
    if (dos_has_wildcards(name)) {
        for (const auto& entry : index->entries)
            if (dos_wildcard_match(name, entry.dos_name)) candidates.push_back(&entry);
    } else if (const DirIndex::Entry* entry = index->by_dos_name(name_of_fcb_key(dos_fcb_key(name)))) {
        candidates.push_back(entry);
    }
    s.entries.reserve(labels + candidates.size() + 2);
    for (const DirIndex::Entry* entry : candidates) {
        FoundEntry e;
        e.name = entry->dos_name;
        e.host_name = entry->host_name;
        e.type = entry->type;
        e.described = false;
        s.entries.push_back(std::move(e));
    }
    s.dir = dir;
    std::sort(s.entries.begin() + static_cast<long>(labels), s.entries.end(),
              [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
    // A subdirectory lists "." and ".." first, as DOS does.
    if (!p.components.empty() && (attrib & FA_DIREC)) {
        std::vector<FoundEntry> dots;
        for (const char* dot : {".", ".."}) {
            if (!dos_wildcard_match(name, dot)) continue;
            FoundEntry e = describe(dot, dir.get(), "", p.st);
            e.attrib = FA_DIREC;
            dots.push_back(e);
        }
        s.entries.insert(s.entries.begin(), dots.begin(), dots.end());
    }
    return start_search(found, std::move(s));
}

}  // namespace

int dos_findfirst(const char* pattern, DosFind* found, unsigned attrib) {
    return find_first(pattern, found, attrib, WALK_WHOLE);
}

int dos_findfirst_walk(const char* pattern, DosFind* found, unsigned attrib, DosWalkDetail detail) {
    if (detail != WALK_WHOLE) attrib |= FA_HIDDEN | FA_SYSTEM;  // bits not read: every file is given
    return find_first(pattern, found, attrib, detail);
}

int dos_findnext(DosFind* found) {
    if (!found) return fs_fail(DOS_EINVAL);
    auto it = searches.find(found);
    if (it == searches.end() || it->second.id != found->handle_) return fs_fail(DOS_ENMFILE);
    Search& s = it->second;
    s.last_use = ++use_clock;
    const FoundEntry* e = fs_drives[s.drive].generation == s.generation ? next_entry(s) : nullptr;
    if (!e) {
        searches.erase(it);
        found->handle_ = 0;
        return fs_fail(DOS_ENMFILE);
    }
    fill_result(found, *e);
    return 0;
}

void dos_findclose(DosFind* found) {
    if (!found) return;
    auto it = searches.find(found);
    if (it != searches.end() && it->second.id == found->handle_) searches.erase(it);
    found->handle_ = 0;
}
