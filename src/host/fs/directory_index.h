// The DOS names of one host directory, and the listings the layer keeps
// between calls. Only src/host/fs and its tests include this.
//
// Every regular file and directory gets a DOS name unique in its directory
// that resolves back to exactly that entry (symbolic links and special
// files are not listed at all):
// 1. a host name that is itself a valid upper-case 8.3 name keeps it, so a
//    lookup of such a name never needs a listing;
// 2. another name whose CP866 form in upper case is a valid 8.3 name
//    ("readme.txt") gets that form when no name of rule 1 has it; of
//    several such names the one that had it before keeps it, otherwise
//    the first in byte order;
// 3. every other name gets a generated name STEM~N.EXT (LONGNA~1.TXT): the
//    one it had before when that is still free, otherwise the lowest free
//    number in byte order of the host names.
// A fresh listing therefore depends only on the directory's contents, and
// once a name is given it stays with its entry while the listing is kept,
// whatever else comes and goes, so that a program walking a listing while
// deleting or copying never sees names move under it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/fs/fs_internal.h"

struct DirIndex {
    // What an entry was when it was listed or last looked at; unknown for
    // one the layer noted itself.
    enum class Type : std::uint8_t { unknown, file, directory };
    struct Entry {
        std::string host_name;  // as on the host (UTF-8)
        std::string dos_name;   // CP866, upper case, 8.3
        Type type = Type::unknown;
    };
    std::vector<Entry> entries;  // in no particular order

    const Entry* by_dos_name(const std::string& dos_name) const;
    const Entry* by_host_name(const std::string& host_name) const;

    // Kept in step with entries.
    std::unordered_map<std::string, std::uint32_t> dos_to_entry, host_to_entry;
    // The next number to try for each generated STEM.EXT.
    std::unordered_map<std::string, unsigned> next_number;
};

// Names a whole directory by the rules above; previous, when given, is an
// earlier listing of it whose names are kept where the rules allow.
void fs_index_assign(DirIndex& index, std::vector<std::string> host_names, const DirIndex* previous);
// An entry appeared or went; the other entries keep their names (an entry
// of rule 1 takes its name from whoever had it, which gets a new one).
void fs_index_add(DirIndex& index, const std::string& host_name);
void fs_index_remove(DirIndex& index, const std::string& host_name);

// Reads the directory dir_fd once (any descriptor of it, O_PATH too);
// false with errno when it cannot be read.
bool fs_scan_directory(int dir_fd, DirIndex& out, const DirIndex* previous = nullptr);
// The listing of directory dir_fd: the one kept while it is known to be
// unchanged, read again otherwise; nullptr with errno when it cannot be
// read. The pointer stays valid until the next call of a routine below.
// id, when given, is the directory's identity: used when known (sparing a
// status call), filled in otherwise.
const DirIndex* fs_dir_index(int dir_fd, DirId* id = nullptr);
// Other programs' changes are taken in at every listing handed out; within
// one operation (the copy of one file), once at its start is enough: a
// change between two of its lookups cannot be told from one just after.
struct DirReportsScope {
    DirReportsScope();
    ~DirReportsScope();
    DirReportsScope(const DirReportsScope&) = delete;
    DirReportsScope& operator=(const DirReportsScope&) = delete;
};
// true for file systems whose entries others change out of this machine's
// inotify sight (network and FUSE file systems), or when that cannot be
// told.
bool fs_changed_from_elsewhere(int fd);
// Whether a listing of the directory is kept now (no host call).
bool fs_dir_is_kept(const DirId& id);
// The layer itself made (present) or removed host_name in dir_fd, by one
// change that inotify reports once for that name in that directory (a
// create, a delete, one side of a rename). The listing takes the change at
// once; the report, when it comes, is not looked at again: should another
// program's report of the same name be passed over instead, the layer's
// own, which comes after it, is looked at, so the name is always looked at
// after the last change to it.
void fs_dir_note(int dir_fd, const std::string& host_name, bool present, DirId* id = nullptr);
// The layer removed the directory whose status this was.
void fs_dir_forget(const struct stat& dir_status);
// The listing of the directory id is to be read afresh at its next use.
void fs_dir_forget(const DirId& id);
// Every listing: a medium change, a reset, a program that ran.
void fs_dir_cache_clear();
// Tests: false keeps listings without inotify, as where it cannot be had.
void fs_dir_use_inotify(bool use);
