// kitpack image DIR OUT.img [--size 1440|720|1200|360]: a diskette image of
// a distribution directory, made with mtools (mformat, then mcopy). Every
// name in DIR must be a DOS 8.3 name; on the image it is upper case, with no
// long name beside it. Files and directories keep their dates. When the
// files do not fit the diskette (its clusters or its root directory), no
// image is made. The same directory always gives the same bytes: the
// volume's serial number is fixed.
//
// Exit status 0, 1 when the image cannot be made, 2 for usage.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/cp866.h"
#include "host/fs/fat_boot_sector.h"
#include "host/fs/mtools.h"
#include "kitpack/commands.h"
#include "kitpack/replace_file.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* command = "kitpack image";
constexpr const char* volume_serial = "4B495431";

struct Entry {
    fs::path source;
    std::string dos_name;        // CP866, upper case
    bool directory = false;
    std::uintmax_t size = 0;
    std::vector<Entry> children;
};

bool fail(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", command, text.c_str());
    return false;
}

// Reads the tree under dir, refusing names DOS cannot have, two names that
// are one DOS name, links and special files.
bool read_tree(const fs::path& dir, std::vector<Entry>& entries) {
    std::error_code ec;
    std::map<std::string, std::string> taken;   // DOS name -> host name
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        std::string name = path.filename().string();
        Entry e;
        e.source = path;
        e.dos_name = mtools_dos_name(name);
        if (e.dos_name.empty()) return fail(path.string() + ": not a DOS 8.3 name");
        if (auto [at, fresh] = taken.emplace(e.dos_name, name); !fresh)
            return fail(path.string() + ": the same DOS name as " + at->second + " (" + cp866::to_utf8(e.dos_name) + ")");
        fs::file_status st = fs::symlink_status(path, ec);
        if (ec) break;
        if (fs::is_directory(st)) {
            e.directory = true;
            if (!read_tree(path, e.children)) return false;
        } else if (fs::is_regular_file(st)) {
            e.size = fs::file_size(path, ec);
            if (ec) break;
        } else {
            return fail(path.string() + ": not a file or a directory");
        }
        entries.push_back(std::move(e));
    }
    if (ec) return fail(dir.string() + ": " + ec.message());
    return true;
}

std::uintmax_t clusters_for(std::uintmax_t bytes, std::uintmax_t cluster) { return (bytes + cluster - 1) / cluster; }

// The clusters the files and subdirectories of entries take (a directory:
// its entries, "." and ".." included, 32 bytes each, at least a cluster).
std::uintmax_t clusters_needed(const std::vector<Entry>& entries, std::uintmax_t cluster) {
    std::uintmax_t n = 0;
    for (const auto& e : entries) {
        if (e.directory)
            n += clusters_for((e.children.size() + 2) * 32, cluster) + clusters_needed(e.children, cluster);
        else
            n += clusters_for(e.size, cluster);
    }
    return n;
}

// The tree again under staging, with the DOS names, contents and dates,
// so that one mcopy puts it on the image exactly so.
bool stage(const std::vector<Entry>& entries, const fs::path& staging) {
    std::error_code ec;
    for (const auto& e : entries) {
        fs::path target = staging / cp866::to_utf8(e.dos_name);
        if (e.directory) {
            fs::create_directory(target, ec);
            if (!ec && !stage(e.children, target)) return false;
        } else {
            fs::copy_file(e.source, target, ec);
        }
        if (!ec) fs::last_write_time(target, fs::last_write_time(e.source, ec), ec);
        if (ec) return fail(e.source.string() + ": " + ec.message());
    }
    return true;
}

bool run(const std::string& tool, const std::vector<std::string>& args, int image_fd) {
    MtoolsResult r;
    if (!mtools_run(tool, args, image_fd, r, {"MTOOLS_NO_VFAT=1"})) return fail(r.complaint());
    if (r.status != 0) return fail(tool + ": " + r.complaint());
    return true;
}

bool make_image(int fd, unsigned size_kb, const std::vector<Entry>& entries, const fs::path& staging,
                const std::string& dir_text) {
    if (ftruncate(fd, static_cast<off_t>(size_kb) * 1024) != 0) return fail(std::strerror(errno));
    std::string image = mtools_image_argument(0);
    if (!run("mformat", {"-i", image, "-f", std::to_string(size_kb), "-N", volume_serial, "::"}, fd)) return false;

    FatVolume volume;
    auto read_at = [fd](std::uint64_t offset, unsigned char* buf, std::size_t n) {
        return pread(fd, buf, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
    };
    std::string why = fat_probe(std::uint64_t{size_kb} * 1024, read_at, volume);
    if (!why.empty()) return fail("mformat made no usable image: " + why);
    std::uintmax_t cluster = std::uintmax_t{volume.bytes_per_sector} * volume.sectors_per_cluster;
    std::uintmax_t needed = clusters_needed(entries, cluster);
    if (entries.size() > volume.root_entries)
        return fail(dir_text + ": " + std::to_string(entries.size()) + " entries do not fit the root directory of a " +
                    std::to_string(size_kb) + " KB diskette (" + std::to_string(volume.root_entries) + ")");
    if (needed > volume.clusters)
        return fail(dir_text + ": the files need " + std::to_string(needed * cluster / 1024) + " KB, a " +
                    std::to_string(size_kb) + " KB diskette holds " +
                    std::to_string(std::uintmax_t{volume.clusters} * cluster / 1024) + " KB");
    if (entries.empty()) return true;
    std::vector<std::string> args = {"-s", "-m", "-Q", "-i", image};
    for (const auto& e : entries) args.push_back((staging / cp866::to_utf8(e.dos_name)).string());
    args.push_back("::/");
    return run("mcopy", args, fd);
}

int usage() {
    std::fprintf(stderr, "usage: kitpack image DIR OUT.img [--size 1440|720|1200|360]\n");
    return 2;
}

}  // namespace

int kitpack_image(int argc, char** argv) {
    std::vector<std::string> positional;
    unsigned size_kb = 1440;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--size") {
            if (i + 1 >= argc) return usage();
            std::string v = argv[++i];
            if (v != "1440" && v != "720" && v != "1200" && v != "360") return usage();
            size_kb = static_cast<unsigned>(std::stoul(v));
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) return usage();
    std::error_code ec;
    fs::path dir = fs::absolute(positional[0], ec);
    if (ec || !fs::is_directory(dir)) {
        fail(positional[0] + ": not a directory");
        return 1;
    }
    std::vector<Entry> entries;
    if (!read_tree(dir, entries)) return 1;

    fs::path staging;
    std::string staging_name = (fs::temp_directory_path(ec) / "kitpack-image-XXXXXX").string();
    if (ec || !mkdtemp(staging_name.data())) {
        fail("cannot make a scratch directory");
        return 1;
    }
    staging = staging_name;
    bool ok = stage(entries, staging) &&
              replace_file_atomically(command, positional[1], [&](int fd) {
                  return make_image(fd, size_kb, entries, staging, positional[0]);
              });
    fs::remove_all(staging, ec);
    return ok ? 0 : 1;
}
