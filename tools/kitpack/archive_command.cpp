// kitpack archive ARCHIVE INPUT... [--stub FILE]: writes a kit archive, the
// ZIP file that the installer's extractor unpacks into a package directory.
//
// A file INPUT is stored under its own name, a directory INPUT under its
// name with everything below it ("kitpack archive X.DAT payload/*" stores
// the contents of payload at the top). Every name must be a DOS 8.3 name
// with a CP866 form; it is stored in upper case, in CP866, with "/" between
// components, deflated, with the file's date as a DOS date (1980 to 2107,
// even seconds). Entries come in name order, a directory before its
// contents, so the same inputs give the same archive. --stub puts FILE (a
// DOS program) in front of the ZIP, and the ZIP's offsets count from the
// start of the whole file, so standard tools read it without complaint.
// The archive is written under a temporary name beside ARCHIVE and renamed
// to it when complete.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/cp866.h"
#include "host/fs/archive_names.h"
#include "kitpack/commands.h"
#include "kitpack/replace_file.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t copy_block = 64 * 1024;
constexpr std::uint64_t largest_dos_file = 0xFFFFFFFFull;  // FAT's limit, and the ZIP's without extensions
constexpr std::size_t most_entries = 0xFFFF;               // the ZIP's count without extensions

struct Item {
    fs::path host;          // the file or directory on this machine
    std::string zip_name;   // CP866, "/" between components, "/" at the end of a directory
    std::string dos_path;   // for duplicates and messages
    bool directory = false;
    struct stat st {};
};

[[noreturn]] void usage_exit() {
    std::fprintf(stderr, "usage: kitpack archive ARCHIVE INPUT... [--stub FILE]\n");
    std::exit(2);
}

// The DOS date of a modification time, as a time again: within DOS's
// years and rounded down to even seconds, so that the ZIP's DOS date and
// its exact time agree.
std::time_t dos_time_of(std::time_t t) {
    struct tm tm {};
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) {
        tm = {};
        tm.tm_year = 80;
        tm.tm_mday = 1;
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    }
    if (tm.tm_year > 207) {
        tm = {};
        tm.tm_year = 207;
        tm.tm_mon = 11;
        tm.tm_mday = 31;
        tm.tm_hour = 23;
        tm.tm_min = 59;
        tm.tm_sec = 58;
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    }
    return t - (tm.tm_sec % 2);
}

// Collects INPUT (named name inside the archive directory prefix) and
// everything below it; false with a message on stderr.
bool collect(const fs::path& host, const std::string& prefix, std::vector<Item>& items) {
    Item item;
    item.host = host;
    struct stat lst {};
    if (lstat(host.c_str(), &lst) != 0 || stat(host.c_str(), &item.st) != 0) {
        std::fprintf(stderr, "kitpack archive: %s: %s\n", host.c_str(), std::strerror(errno));
        return false;
    }
    item.directory = S_ISDIR(item.st.st_mode);
    if (item.directory && S_ISLNK(lst.st_mode)) {
        std::fprintf(stderr, "kitpack archive: %s: a link to a directory is not followed\n", host.c_str());
        return false;
    }
    if (!item.directory && !S_ISREG(item.st.st_mode)) {
        std::fprintf(stderr, "kitpack archive: %s: not a file or directory\n", host.c_str());
        return false;
    }
    std::string name = host.filename().string();
    if (name.empty() || name == "." || name == "..") name = fs::weakly_canonical(host).filename().string();
    std::string cp_name = cp866::from_utf8(name);
    if (!dos_valid_83_name(cp_name) || cp866::to_utf8(cp_name) != name) {
        std::fprintf(stderr, "kitpack archive: %s: \"%s\" is not a DOS 8.3 name\n", host.c_str(), name.c_str());
        return false;
    }
    bool marked = false;
    std::string full = prefix + cp_name + (item.directory ? "/" : "");
    if (archive_entry_dos_path(full, item.dos_path, marked) != EntryNameProblem::none) {
        std::fprintf(stderr, "kitpack archive: %s: not a DOS path\n", host.c_str());
        return false;
    }
    // Upper case as DOS stores names; "/" as ZIP separates them.
    item.zip_name = item.dos_path;
    std::replace(item.zip_name.begin(), item.zip_name.end(), '\\', '/');
    if (item.directory) item.zip_name += '/';
    if (!item.directory && static_cast<std::uint64_t>(item.st.st_size) > largest_dos_file) {
        std::fprintf(stderr, "kitpack archive: %s: larger than a DOS file can be\n", host.c_str());
        return false;
    }
    items.push_back(item);
    if (!item.directory) return true;

    std::vector<fs::path> children;
    std::error_code ec;
    for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec))
        children.push_back(it->path());
    if (ec) {
        std::fprintf(stderr, "kitpack archive: %s: %s\n", host.c_str(), ec.message().c_str());
        return false;
    }
    std::sort(children.begin(), children.end());
    std::string inside = item.zip_name;
    for (const auto& child : children)
        if (!collect(child, inside, items)) return false;
    return true;
}

bool write_all(int fd, const char* p, std::size_t n) {
    while (n) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool copy_stub(const char* stub, int out_fd, std::uint64_t& size) {
    int in = open(stub, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        std::fprintf(stderr, "kitpack archive: %s: %s\n", stub, std::strerror(errno));
        return false;
    }
    std::vector<char> buf(copy_block);
    size = 0;
    for (;;) {
        ssize_t n = read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::fprintf(stderr, "kitpack archive: %s: %s\n", stub, std::strerror(errno));
            close(in);
            return false;
        }
        if (n == 0) break;
        if (!write_all(out_fd, buf.data(), static_cast<std::size_t>(n))) {
            std::fprintf(stderr, "kitpack archive: cannot write: %s\n", std::strerror(errno));
            close(in);
            return false;
        }
        size += static_cast<std::uint64_t>(n);
    }
    close(in);
    return true;
}

std::uint32_t get32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The ZIP behind a stub of stub_size bytes was written with offsets from
// its own start; they are moved on by the stub so that they count from the
// start of the file, as readers expect. The archive has no ZIP64 records
// (entries and sizes are within the plain format's limits) and no comment,
// so the end record is the file's last 22 bytes.
bool shift_offsets(int fd, std::uint64_t stub_size) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < 22) return false;
    std::uint64_t file_size = static_cast<std::uint64_t>(st.st_size);
    unsigned char end[22];
    if (pread(fd, end, sizeof end, static_cast<off_t>(file_size - 22)) != 22 ||
        std::memcmp(end, "PK\x05\x06", 4) != 0 || get16(end + 20) != 0)
        return false;
    std::uint64_t cd_size = get32(end + 12), cd_offset = get32(end + 16);
    if (cd_offset == 0xFFFFFFFF || stub_size + file_size > largest_dos_file ||
        stub_size + cd_offset + cd_size + 22 != file_size)
        return false;
    std::vector<unsigned char> cd(cd_size);
    if (cd_size && pread(fd, cd.data(), cd_size, static_cast<off_t>(stub_size + cd_offset)) !=
                       static_cast<ssize_t>(cd_size))
        return false;
    std::size_t entries = get16(end + 10);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < entries; ++i) {
        if (pos + 46 > cd.size() || std::memcmp(&cd[pos], "PK\x01\x02", 4) != 0) return false;
        std::uint32_t local = get32(&cd[pos + 42]);
        if (local == 0xFFFFFFFF) return false;
        put32(&cd[pos + 42], static_cast<std::uint32_t>(local + stub_size));
        pos += 46 + get16(&cd[pos + 28]) + get16(&cd[pos + 30]) + get16(&cd[pos + 32]);
    }
    if (pos != cd.size()) return false;
    put32(end + 16, static_cast<std::uint32_t>(cd_offset + stub_size));
    return pwrite(fd, cd.data(), cd.size(), static_cast<off_t>(stub_size + cd_offset)) ==
               static_cast<ssize_t>(cd.size()) &&
           pwrite(fd, end, sizeof end, static_cast<off_t>(file_size - 22)) == 22;
}

// Names are given to libarchive as UTF-8 and stored as CP866: the locale
// tells it what it is given, hdrcharset what to store.
class Utf8Locale {
public:
    Utf8Locale() : locale_(newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
        if (locale_) previous_ = uselocale(locale_);
    }
    ~Utf8Locale() {
        if (!locale_) return;
        uselocale(previous_);
        freelocale(locale_);
    }
    bool ok() const { return locale_ != static_cast<locale_t>(0); }

private:
    locale_t locale_;
    locale_t previous_ = static_cast<locale_t>(0);
};

bool add_item(archive* a, const Item& item) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname_utf8(e, cp866::to_utf8(item.zip_name).c_str());
    archive_entry_set_filetype(e, item.directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e, item.directory ? 0755 : 0644);
    archive_entry_set_mtime(e, dos_time_of(item.st.st_mtime), 0);
    archive_entry_set_size(e, item.directory ? 0 : item.st.st_size);
    bool ok = archive_write_header(a, e) == ARCHIVE_OK;
    archive_entry_free(e);
    if (!ok) {
        std::fprintf(stderr, "kitpack archive: %s: %s\n", item.host.c_str(), archive_error_string(a));
        return false;
    }
    if (item.directory) return true;
    int in = open(item.host.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        std::fprintf(stderr, "kitpack archive: %s: %s\n", item.host.c_str(), std::strerror(errno));
        return false;
    }
    std::vector<char> buf(copy_block);
    std::uint64_t total = 0;
    for (;;) {
        ssize_t n = read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        total += static_cast<std::uint64_t>(n);
        if (total > static_cast<std::uint64_t>(item.st.st_size) ||
            archive_write_data(a, buf.data(), static_cast<std::size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    close(in);
    if (!ok || total != static_cast<std::uint64_t>(item.st.st_size)) {
        std::fprintf(stderr, "kitpack archive: %s: cannot be read whole (did it change?)\n", item.host.c_str());
        return false;
    }
    return true;
}

// The archive into the open file fd: the stub, then the ZIP.
bool write_archive(int fd, const char* stub, const std::vector<Item>& items) {
    std::uint64_t stub_size = 0;
    if (stub && !copy_stub(stub, fd, stub_size)) return false;
    Utf8Locale locale;
    if (!locale.ok()) {
        std::fprintf(stderr, "kitpack archive: the C.UTF-8 locale is missing\n");
        return false;
    }
    archive* a = archive_write_new();
    bool ok = a && archive_write_set_format_zip(a) == ARCHIVE_OK &&
              archive_write_set_options(a, "zip:compression=deflate,zip:hdrcharset=CP866") == ARCHIVE_OK &&
              archive_write_set_bytes_in_last_block(a, 1) == ARCHIVE_OK &&
              archive_write_open_fd(a, fd) == ARCHIVE_OK;
    if (!ok) std::fprintf(stderr, "kitpack archive: %s\n", a ? archive_error_string(a) : "out of memory");
    for (std::size_t i = 0; ok && i < items.size(); ++i) ok = add_item(a, items[i]);
    if (ok && archive_write_close(a) != ARCHIVE_OK) {
        std::fprintf(stderr, "kitpack archive: %s\n", archive_error_string(a));
        ok = false;
    }
    if (a) archive_write_free(a);
    if (ok && stub_size && !shift_offsets(fd, stub_size)) {
        std::fprintf(stderr, "kitpack archive: the offsets behind the stub cannot be set\n");
        ok = false;
    }
    return ok;
}

}  // namespace

int kitpack_archive(int argc, char** argv) {
    const char* archive_path = nullptr;
    const char* stub = nullptr;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--stub") {
            if (i + 1 >= argc || stub) usage_exit();
            stub = argv[++i];
        } else if (arg.rfind("--stub=", 0) == 0 && !stub) {
            stub = argv[i] + 7;
        } else if (!archive_path) {
            archive_path = argv[i];
        } else {
            inputs.push_back(arg);
        }
    }
    if (!archive_path || inputs.empty()) usage_exit();

    std::vector<Item> items;
    for (const auto& input : inputs)
        if (!collect(input, "", items)) return 1;
    std::set<std::string> seen;
    for (const auto& item : items) {
        if (!seen.insert(item.dos_path).second) {
            std::fprintf(stderr, "kitpack archive: %s: %s is named twice\n", item.host.c_str(),
                         cp866::to_utf8(item.dos_path).c_str());
            return 1;
        }
    }
    if (items.size() > most_entries) {
        std::fprintf(stderr, "kitpack archive: more than %zu entries\n", most_entries);
        return 1;
    }
    if (!replace_file_atomically("kitpack archive", archive_path, [&](int fd) { return write_archive(fd, stub, items); }))
        return 1;
    std::uint64_t bytes = 0;
    std::size_t files = 0;
    for (const auto& item : items) {
        if (item.directory) continue;
        ++files;
        bytes += static_cast<std::uint64_t>(item.st.st_size);
    }
    std::printf("%s: %zu file(s), %llu bytes\n", archive_path, files, static_cast<unsigned long long>(bytes));
    return 0;
}
