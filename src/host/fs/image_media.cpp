// Diskette images as media of a drive. An image is checked when it is
// given (a FAT12 or FAT16 volume, as long as its boot sector says) and
// unpacked once, when it is first put in its drive, into a directory of the
// program's private temporary directory: mdir lists each directory by its
// DOS short names, mcopy copies its files under exactly those names with
// their dates, mattrib gives their attributes, which are kept as the host
// layer keeps them. The medium is write-protected; the unpacked tree goes
// with the medium, and with the program however it ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include "host/cp866.h"
#include "host/fs/fat_boot_sector.h"
#include "host/fs/fs_internal.h"
#include "host/fs/mtools.h"
#include "host/fs/mtools_listing.h"

struct DiskImage {
    std::string file;            // as given, for messages
    SharedFd fd;                 // the image, open for reading
    FatVolume volume;
    bool tried = false;          // unpacking was tried (it is tried once)
    std::string failure;         // why it failed
    std::string root;            // the unpacked tree
    SharedFd root_fd;
    std::string label;           // CP866
    bool free_known = false;
    std::uint64_t free_bytes = 0;
    pid_t owner = getpid();      // a forked child never removes the tree

    DiskImage() = default;
    DiskImage(const DiskImage&) = delete;
    DiskImage& operator=(const DiskImage&) = delete;
    ~DiskImage() {
        if (!root.empty() && getpid() == owner) fs_remove_tree(root);
    }
};

namespace {

// Far beyond any diskette, and what keeps a damaged image from making the
// unpacking endless: DOS paths are at most 64 characters, so 32 levels.
constexpr int max_depth = 32;
constexpr std::size_t max_entries = 65536;
// Paths handed to one mcopy or mattrib.
constexpr std::size_t names_per_run = 256;

class Unpacker {
public:
    Unpacker(DiskImage& image, std::string& error)
        : image_(image), error_(error), image_arg_(mtools_image_argument(image.volume.offset)) {}

    // Unpacks the image's directory dos_dir ("/" or "/SUB/", CP866) into
    // the host directory host_dir (an absolute path, opened as dir_fd).
    bool directory(const std::string& dos_dir, const std::string& host_dir, int dir_fd, int depth) {
        if (depth > max_depth) return fail("directories nested too deep");
        MtoolsResult r;
        std::string dos_utf8 = cp866::to_utf8(dos_dir);
        if (!run("mdir", {"-a", "-i", image_arg_, "::" + dos_utf8}, r)) return false;
        ImageListing listing;
        std::string why;
        if (!parse_mdir_listing(r.out, listing, why)) return fail(why);
        if (depth == 0) {
            image_.label = listing.label;
            image_.free_known = listing.free_known;
            image_.free_bytes = listing.free_bytes;
        }
        entries_ += listing.entries.size();
        if (entries_ > max_entries) return fail("too many files");

        std::vector<std::string> files, all;
        for (const auto& e : listing.entries) {
            std::string path = "::" + dos_utf8 + cp866::to_utf8(e.name);
            (e.directory ? all : files).push_back(path);
            if (e.directory && mkdirat(dir_fd, cp866::to_utf8(e.name).c_str(), S_IRWXU) != 0)
                return fail("cannot make " + host_dir + "/" + cp866::to_utf8(e.name) + ": " + std::strerror(errno));
        }
        for (std::size_t at = 0; at < files.size(); at += names_per_run) {
            std::vector<std::string> args = {"-m", "-n", "-Q", "-i", image_arg_};
            for (std::size_t k = at; k < files.size() && k < at + names_per_run; ++k) args.push_back(files[k]);
            args.push_back(host_dir + "/");
            if (!run("mcopy", args, r)) return false;
        }
        all.insert(all.end(), files.begin(), files.end());
        std::map<std::string, unsigned> attributes;
        for (std::size_t at = 0; at < all.size(); at += names_per_run) {
            std::vector<std::string> args = {"-i", image_arg_};
            args.insert(args.end(), all.begin() + at, all.begin() + std::min(all.size(), at + names_per_run));
            if (!run("mattrib", args, r)) return false;
            std::string_view text = r.out;
            while (!text.empty()) {
                std::size_t nl = text.find('\n');
                unsigned attrib = 0;
                std::string path;
                if (parse_mattrib_line(text.substr(0, nl), attrib, path)) attributes[path] = attrib;
                text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
            }
        }

        for (const auto& e : listing.entries) {
            std::string host_name = cp866::to_utf8(e.name);
            if (e.directory) {
                int sub = openat(dir_fd, host_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub < 0) return fail("cannot open " + host_dir + "/" + host_name + ": " + std::strerror(errno));
                bool ok = directory(dos_dir + e.name + "/", host_dir + "/" + host_name, sub, depth + 1);
                close(sub);
                if (!ok) return false;
            }
            struct stat st {};
            if (fstatat(dir_fd, host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                S_ISDIR(st.st_mode) != e.directory)
                return fail("mcopy did not copy " + cp866::to_utf8(dos_dir) + host_name);
            auto found = attributes.find("::" + dos_utf8 + host_name);
            if (found == attributes.end()) return fail("mattrib did not report " + cp866::to_utf8(dos_dir) + host_name);
            int e_store = fs_store_attributes(dir_fd, host_name, st.st_mode & 07777, found->second);
            // Without extended attributes only read-only can be kept.
            if (e_store == ENOTSUP)
                e_store = fs_store_attributes(dir_fd, host_name, st.st_mode & 07777, found->second & FA_RDONLY);
            if (e_store != 0 && e_store != ENOTSUP)
                return fail("cannot keep the attributes of " + host_name + ": " + std::strerror(e_store));
            if (e.directory) set_directory_time(dir_fd, host_name, e);
        }
        return true;
    }

private:
    bool fail(const std::string& why) {
        error_ = why;
        return false;
    }

    bool run(const char* tool, const std::vector<std::string>& args, MtoolsResult& r) {
        if (!mtools_run(tool, args, image_.fd.get(), r)) return fail(r.complaint());
        if (r.status != 0) return fail(std::string(tool) + ": " + r.complaint());
        return true;
    }

    // mcopy keeps the dates of files; a directory gets the date and minute
    // that mdir shows for it.
    static void set_directory_time(int dir_fd, const std::string& name, const ImageEntry& e) {
        struct tm tm {};
        tm.tm_year = e.year - 1900;
        tm.tm_mon = e.month - 1;
        tm.tm_mday = e.day;
        tm.tm_hour = e.hour;
        tm.tm_min = e.minute;
        tm.tm_isdst = -1;
        std::time_t t = std::mktime(&tm);
        if (t == static_cast<std::time_t>(-1)) return;
        struct timespec times[2] = {{t, 0}, {t, 0}};
        utimensat(dir_fd, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }

    DiskImage& image_;
    std::string& error_;
    std::string image_arg_;
    std::size_t entries_ = 0;
};

bool unpack(DiskImage& image, std::string& error) {
    std::string base;
    if (!fs_media_dir(base, error)) return false;
    static unsigned serial = 0;
    std::string root = base + "/" + std::to_string(++serial);
    if (mkdir(root.c_str(), S_IRWXU) != 0) {
        error = "cannot make " + root + ": " + std::strerror(errno);
        return false;
    }
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Unpacker unpacker(image, error);
    bool ok = fd >= 0 && unpacker.directory("/", root, fd, 0);
    if (fd < 0) error = "cannot open " + root + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    char canonical[PATH_MAX];
    if (ok && realpath(root.c_str(), canonical)) {
        image.root = canonical;
        image.root_fd = SharedFd(open(canonical, O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (!ok || !image.root_fd) {
        if (ok) error = "cannot open " + root;
        fs_remove_tree(root);
        image.root.clear();
        return false;
    }
    return true;
}

}  // namespace

const std::string& fs_image_file(const DiskImage& image) { return image.file; }

bool fs_image_medium(const std::string& file, Medium& medium, std::string& error) {
    auto image = std::make_shared<DiskImage>();
    image->file = file;
    image->fd = SharedFd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!image->fd || fstat(image->fd.get(), &st) != 0) {
        error = file + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    int fd = image->fd.get();
    auto read_at = [fd](std::uint64_t offset, unsigned char* buf, std::size_t n) {
        return pread(fd, buf, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
    };
    std::string why = fat_probe(static_cast<std::uint64_t>(st.st_size), read_at, image->volume);
    if (!why.empty()) {
        error = file + ": " + why;
        return false;
    }
    medium = Medium{};
    medium.image = std::move(image);
    return true;
}

bool fs_insert_medium(Medium& medium, std::string& error) {
    if (!medium.image) return true;
    DiskImage& image = *medium.image;
    if (!image.tried) {
        image.tried = true;
        std::string why;
        if (!unpack(image, why)) image.failure = image.file + ": cannot be unpacked: " + why;
    }
    if (!image.failure.empty()) {
        error = image.failure;
        return false;
    }
    medium.root = image.root;
    medium.root_fd = image.root_fd;
    medium.label = image.label;
    return true;
}

bool fs_image_space(const Medium& medium, DosDiskFree& info) {
    if (!medium.image) return false;
    const DiskImage& image = *medium.image;
    const FatVolume& v = image.volume;
    std::uint64_t cluster = std::uint64_t{v.bytes_per_sector} * v.sectors_per_cluster;
    info = DosDiskFree{};
    info.bytes_per_sector = v.bytes_per_sector;
    info.sectors_per_cluster = v.sectors_per_cluster;
    info.total_clusters = v.clusters;
    std::uint64_t free_clusters = image.free_known && cluster ? image.free_bytes / cluster : 0;
    info.avail_clusters = static_cast<unsigned>(std::min<std::uint64_t>(free_clusters, v.clusters));
    return true;
}
