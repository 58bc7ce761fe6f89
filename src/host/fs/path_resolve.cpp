// DOS paths to host paths, component by component inside the drive's
// directory. Invariant: a resolved host path never lies outside the drive's
// canonical root; a symbolic link leading out of it counts as absent.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "host/cp866.h"
#include "host/fs/directory_index.h"
#include "host/fs/fs_internal.h"
#include "host/host_internal.h"

static bool inside_root(const std::string& real, const std::string& root) {
    if (root == "/") return true;
    return real == root || (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
                            real[root.size()] == '/');
}

// Stats host entry dir/name, refusing a symbolic link whose target is
// missing or lies outside root.
static bool safe_stat(const std::string& path, const std::string& root, struct stat& st) {
    if (lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISLNK(st.st_mode)) return true;
    char buf[PATH_MAX];
    if (!realpath(path.c_str(), buf) || !inside_root(buf, root)) return false;
    return stat(buf, &st) == 0;
}

// Finds the host entry of DOS name `name` in host directory dir: the exact
// host name first, then a case-insensitive match, then a match of the 8.3
// cut (DOS cuts long names given to it; long host names are listed cut).
// Several matches: the first in byte order, so lookups are reproducible.
// index, when given, stands for the directory's listing.
static bool find_entry(const std::string& dir, const std::string& name, const std::string& root,
                       const DirIndex* index, std::string& host_name, struct stat& st) {
    // The name as given, then in upper case (what the installer creates):
    // no directory scan for the common cases. An upper-case host name is
    // also the first of its case variants in byte order.
    for (const std::string& candidate : {cp866::to_utf8(name), cp866::to_utf8(dos_upper(name))}) {
        if (safe_stat(dir + "/" + candidate, root, st)) {
            host_name = candidate;
            return true;
        }
    }
    if (!index) index = fs_dir_index(dir);
    if (!index) return false;
    std::string upper = dos_upper(name);
    std::string cut = dos_cut_83(upper);
    std::vector<std::string> same = index->find(DirIndex::upper_key, upper);
    for (const auto& candidate : index->find(DirIndex::listing_key, cut))
        if (dos_upper(cp866::from_utf8(candidate)) != upper) same.push_back(candidate);
    for (const auto& candidate : same) {
        if (safe_stat(dir + "/" + candidate, root, st)) {
            host_name = candidate;
            return true;
        }
    }
    return false;
}

// Splits at "\" and "/"; empty pieces (doubled backslashes) are dropped by
// the caller.
static void split_components(std::string_view s, std::vector<std::string>& out) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '\\' || s[i] == '/') {
            out.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
}

// One component: host (the directory so far) grows by the entry of part.
static int resolve_step(const std::string& root, const std::string& part, bool last, bool for_create,
                        const DirIndex* index, std::string& host, ResolvedPath& out) {
    std::string host_name;
    struct stat st {};
    if (find_entry(host, part, root, index, host_name, st)) {
        if (!last && !S_ISDIR(st.st_mode)) return DOS_ENOPATH;
        host += (host == "/" ? "" : "/") + host_name;
        out.components.push_back(dos_listing_name(host_name));
        if (last) {
            out.exists = true;
            out.st = st;
        }
        return 0;
    }
    if (!last) return DOS_ENOPATH;
    if (!for_create) return DOS_ENOFILE;
    std::string name = dos_cut_83(dos_upper(part));
    if (!dos_name_creatable(name)) return DOS_ENOPATH;
    host += (host == "/" ? "" : "/") + cp866::to_utf8(name);
    out.components.push_back(name);
    return 0;
}

int fs_resolve(std::string_view s, bool for_create, ResolvedPath& out) {
    out = ResolvedPath{};
    int drive = fs_current_drive;
    if (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))) {
        drive = std::toupper(static_cast<unsigned char>(s[0])) - 'A';
        s.remove_prefix(2);
    }
    out.drive = drive;
    if (!fs_drive_ready(drive)) return DOS_EINVDRV;
    const std::string& root = fs_drive_root(drive);

    std::vector<std::string> raw;
    bool absolute = !s.empty() && (s[0] == '\\' || s[0] == '/');
    if (!absolute && !fs_drives[drive].cwd.empty()) split_components(fs_drives[drive].cwd, raw);
    split_components(s, raw);
    std::vector<std::string> parts;
    for (auto& piece : raw) {
        if (piece == "..") {
            if (!parts.empty()) parts.pop_back();  // ".." at the root stays there
            continue;
        }
        while (!piece.empty() && piece.back() == '.') piece.pop_back();  // "NAME." is NAME
        if (piece.empty()) continue;                                      // "", "." and "..."
        parts.push_back(piece);
    }

    std::string host = root;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (int e = resolve_step(root, parts[i], i + 1 == parts.size(), for_create, nullptr, host, out))
            return e;
    if (parts.empty()) {
        if (stat(host.c_str(), &out.st) != 0) return DOS_ENOPATH;
        out.exists = true;
    }
    out.host_path = host;
    return 0;
}

bool fs_plain_name(std::string_view name) {
    return !name.empty() && name.back() != '.' && name.find_first_of("\\/") == std::string_view::npos;
}

int fs_resolve_name(const ResolvedPath& dir, const std::string& name, bool for_create,
                    const DirIndex* index, ResolvedPath& out) {
    out = ResolvedPath{};
    out.drive = dir.drive;
    out.components = dir.components;
    if (!fs_drive_ready(dir.drive)) return DOS_EINVDRV;
    std::string host = dir.host_path;
    if (int e = resolve_step(fs_drive_root(dir.drive), name, true, for_create, index, host, out)) {
        out.components.clear();
        return e;
    }
    out.host_path = host;
    return 0;
}

int host_resolve(const char* dos_path, std::string& host_path, bool for_create) {
    ResolvedPath p;
    int e = fs_resolve(dos_path ? dos_path : "", for_create, p);
    if (e == 0) host_path = p.host_path;
    return e;
}

void fs_split_last(std::string_view s, std::string& dir, std::string& name) {
    auto pos = s.find_last_of("\\/");
    if (pos == std::string_view::npos && s.size() >= 2 && s[1] == ':') pos = 1;
    if (pos == std::string_view::npos) {
        dir.clear();
        name = s;
    } else {
        dir = s.substr(0, pos + 1);
        name = s.substr(pos + 1);
    }
}

std::string fs_dos_text(const ResolvedPath& p) {
    std::string out;
    out += static_cast<char>('A' + p.drive);
    out += ":\\";
    for (std::size_t i = 0; i < p.components.size(); ++i) {
        if (i) out += '\\';
        out += p.components[i];
    }
    return out;
}

std::string host_dos_path_of(const std::string& host_dir) {
    char buf[PATH_MAX];
    if (!realpath(host_dir.c_str(), buf)) return "";
    std::string real = buf;
    for (int d = 0; d < drive_count; ++d) {
        const std::string& root = fs_drive_root(d);
        if (root.empty() || !inside_root(real, root)) continue;
        std::string out;
        out += static_cast<char>('A' + d);
        out += ":\\";
        std::string rest = real.substr(root == "/" ? 1 : root.size());
        if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
        std::vector<std::string> parts;
        if (!rest.empty()) split_components(rest, parts);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i) out += '\\';
            out += dos_listing_name(parts[i]);
        }
        return out;
    }
    return "";
}
