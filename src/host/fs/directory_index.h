// The DOS names of one host directory, for lookups that miss the exact
// host name and for find first. Only src/host/fs and its tests include this.
#pragma once

#include <string>
#include <cstdint>
#include <vector>

#include "host/fs/fs_internal.h"

struct DirIndex {
    struct Entry {
        std::string host_name;
        std::string upper;    // the CP866 name in upper case
        std::string listing;  // dos_listing_name of the host name
        std::string fcb;      // dos_fcb_key of the listing name
    };
    enum Key { upper_key, listing_key, fcb_key };

    std::vector<Entry> entries;  // in the order the directory gave them
    // Entry numbers sorted by each key, then by host name; built for an
    // index that is kept (see fs_dir_index), a listing used once is
    // searched straight through.
    bool keyed = false;
    std::vector<std::uint32_t> by_key[3];

    // Host names whose key equals value, in byte order.
    std::vector<std::string> find(Key key, const std::string& value) const;
    void build_keys();
};

// A name that resolves as one component of a path: no separators, no
// trailing dot (so neither "." nor "..").
bool fs_plain_name(std::string_view name);
// Resolves plain name inside dir (an existing directory that fs_resolve
// gave) exactly as fs_resolve resolves the last component of a path;
// index, when given, stands for the directory's listing.
int fs_resolve_name(const ResolvedPath& dir, const std::string& name, bool for_create,
                    const DirIndex* index, ResolvedPath& out);
// Adds a host name the caller created to its own copy of a listing.
void fs_index_add(DirIndex& index, const std::string& host_name);

// Reads host_dir once; false with errno when it cannot be read.
bool fs_scan_directory(const std::string& host_dir, DirIndex& out);
// The index of host_dir, from the cache while the directory is unchanged,
// scanned again otherwise; nullptr with errno when it cannot be read. The
// pointer stays valid until the next call of any routine of this file.
const DirIndex* fs_dir_index(const std::string& host_dir);
// The layer created, removed or renamed entries of host_dir.
void fs_dir_changed(const std::string& host_dir);
// host_path (a directory removed or renamed) and everything below it.
void fs_dir_tree_gone(const std::string& host_path);
// The entry host_path was created, removed or renamed: its directory and,
// when it is a directory, its own tree.
void fs_entry_changed(const std::string& host_path);
// Every index: a medium change, a reset, a program that ran.
void fs_dir_cache_clear();
