// Writing a kit archive with libarchive: the names and dates DOS keeps,
// the entries in a fixed order, a stub in front when asked for, and the
// file put in place only once complete.
#include "kitpack/archive_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "host/cp866.h"
#include "host/fs/archive_names.h"
#include "host/output_file.h"

namespace fs = std::filesystem;

namespace {

// Buffer size for both the stub copy and each file's data.
constexpr std::size_t copy_block = 64 * 1024;
constexpr std::uint64_t largest_dos_file = 0xFFFFFFFFull;  // FAT's limit, and the ZIP's without extensions
constexpr std::size_t most_entries = 0xFFFF;               // the ZIP's count without extensions

// Sets the message and returns false, so error paths end in one return.
bool fail(std::string& error, const std::string& why) {
    error = why;
    return false;
}

// Collects one input (stored as `name` inside the archive directory
// prefix) and everything below it.
bool collect(const fs::path& host, std::string name, const std::string& prefix, std::vector<ArchiveItem>& items,
             std::string& error) {
    ArchiveItem item;
    item.host = host;
    // stat follows links, so a linked file is stored with its target's data and size; lstat shows
    // whether the path itself is a link, refused only when it leads to a directory.
    struct stat lst {};
    if (lstat(host.c_str(), &lst) != 0 || stat(host.c_str(), &item.st) != 0)
        return fail(error, host.string() + ": " + std::strerror(errno));
    item.directory = S_ISDIR(item.st.st_mode);
    if (item.directory && S_ISLNK(lst.st_mode))
        return fail(error, host.string() + ": a link to a directory is not followed");
    if (!item.directory && !S_ISREG(item.st.st_mode))
        return fail(error, host.string() + ": not a file or directory");
    // A path ending in "/", "." or ".." has no usable last part, so the canonical path's last part
    // is taken: "payload/" gives "payload".
    if (name.empty()) name = host.filename().string();
    if (name.empty() || name == "." || name == "..") name = fs::weakly_canonical(host).filename().string();
    std::string cp_name = cp866::from_utf8(name);
    // The name must come back unchanged through CP866, so a character CP866 lacks is refused
    // rather than replaced.
    if (!dos_valid_83_name(cp_name) || cp866::to_utf8(cp_name) != name)
        return fail(error, host.string() + ": \"" + name + "\" is not a DOS 8.3 name");
    bool marked = false;
    // The prefix is the parent's ZIP name, already ending in "/"; a directory gets its own
    // trailing "/".
    std::string full = prefix + cp_name + (item.directory ? "/" : "");
    if (archive_entry_dos_path(full, item.dos_path, marked) != EntryNameProblem::none)
        return fail(error, host.string() + ": not a DOS path");
    // Upper case as DOS stores names; "/" as ZIP separates them.
    item.zip_name = item.dos_path;
    std::replace(item.zip_name.begin(), item.zip_name.end(), '\\', '/');
    if (item.directory) item.zip_name += '/';
    if (!item.directory && static_cast<std::uint64_t>(item.st.st_size) > largest_dos_file)
        return fail(error, host.string() + ": larger than a DOS file can be");
    // A directory is added before its contents, so its entry precedes the files inside it.
    items.push_back(item);
    if (!item.directory) return true;

    std::vector<fs::path> children;
    std::error_code ec;
    for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec))
        children.push_back(it->path());
    if (ec) return fail(error, host.string() + ": " + ec.message());
    // Sorting makes entry order independent of the order the directory lists its children.
    std::sort(children.begin(), children.end());
    std::string inside = item.zip_name;
    for (const auto& child : children)
        if (!collect(child, "", inside, items, error)) return false;
    return true;
}

// Retries after a signal and after a short write; a write of 0 bytes counts as failure so the loop
// cannot spin.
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

// Copies the stub to the start of out_fd and returns its length in size, which shift_offsets
// needs.
bool copy_stub(const std::string& stub, int out_fd, std::uint64_t& size, std::string& error) {
    int in = open(stub.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(error, stub + ": " + std::strerror(errno));
    std::vector<char> buf(copy_block);
    size = 0;
    for (;;) {
        ssize_t n = read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(in);
            return fail(error, stub + ": " + std::strerror(errno));
        }
        if (n == 0) break;
        if (!write_all(out_fd, buf.data(), static_cast<std::size_t>(n))) {
            close(in);
            return fail(error, std::string("cannot write: ") + std::strerror(errno));
        }
        size += static_cast<std::uint64_t>(n);
    }
    close(in);
    return true;
}

// ZIP numbers are little-endian; the fourth byte is widened first so bit 31 lands in an unsigned
// value.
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
    // The end record holds the entry count at 10, the directory size at 12, its offset at 16 and
    // the comment length at 20.
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < 22) return false;
    std::uint64_t file_size = static_cast<std::uint64_t>(st.st_size);
    unsigned char end[22];
    if (pread(fd, end, sizeof end, static_cast<off_t>(file_size - 22)) != 22 ||
        std::memcmp(end, "PK\x05\x06", 4) != 0 || get16(end + 20) != 0)
        return false;
    // The sum check proves the central directory sits right before the end record; 0xFFFFFFFF
    // would mean ZIP64. With a 1000-byte stub and a directory at ZIP offset 5000, it is read at
    // 6000 and 6000 is stored.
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
        // Each central record is 46 fixed bytes plus name, extra field and comment, whose lengths
        // sit at 28, 30 and 32; the local header offset at 42 moves on by the stub.
        if (pos + 46 > cd.size() || std::memcmp(&cd[pos], "PK\x01\x02", 4) != 0) return false;
        std::uint32_t local = get32(&cd[pos + 42]);
        if (local == 0xFFFFFFFF) return false;
        put32(&cd[pos + 42], static_cast<std::uint32_t>(local + stub_size));
        pos += 46 + get16(&cd[pos + 28]) + get16(&cd[pos + 30]) + get16(&cd[pos + 32]);
    }
    // The walk must end exactly at the directory's end, or the count and the records disagree.
    if (pos != cd.size()) return false;
    put32(end + 16, static_cast<std::uint32_t>(cd_offset + stub_size));
    // Only the central directory and end record hold offsets from the start, so rewriting these
    // two in place is enough.
    return pwrite(fd, cd.data(), cd.size(), static_cast<off_t>(stub_size + cd_offset)) ==
               static_cast<ssize_t>(cd.size()) &&
           pwrite(fd, end, sizeof end, static_cast<off_t>(file_size - 22)) == 22;
}

// Names are given to libarchive as UTF-8 and stored as CP866: the locale
// tells it what it is given, hdrcharset what to store.
class Utf8Locale {
public:
    // Switches this thread to C.UTF-8 for the object's lifetime and restores the previous locale
    // after; if the locale cannot be made nothing switches and ok() is false.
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

bool add_item(archive* a, const ArchiveItem& item, const ArchiveOptions& options, std::vector<char>& buf,
              std::string& error) {
    archive_entry* e = archive_entry_new();
    // The CP866 name goes in as UTF-8 and is stored as CP866 through the hdrcharset option.
    archive_entry_set_pathname_utf8(e, cp866::to_utf8(item.zip_name).c_str());
    archive_entry_set_filetype(e, item.directory ? AE_IFDIR : AE_IFREG);
    // Permissions are fixed rather than copied, and the time passes through dos_time_of so DOS can
    // hold it.
    archive_entry_set_perm(e, item.directory ? 0755 : 0644);
    archive_entry_set_mtime(e, dos_time_of(options.fixed_time ? *options.fixed_time : item.st.st_mtime), 0);
    archive_entry_set_size(e, item.directory ? 0 : item.st.st_size);
    bool ok = archive_write_header(a, e) == ARCHIVE_OK;
    // The entry is freed at once, whether or not the header was written.
    archive_entry_free(e);
    if (!ok) return fail(error, item.host.string() + ": " + archive_error_string(a));
    if (item.directory) return true;
    int in = open(item.host.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(error, item.host.string() + ": " + std::strerror(errno));
    std::uint64_t total = 0;
    for (;;) {
        ssize_t n = read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        total += static_cast<std::uint64_t>(n);
        // Reading past the size seen at stat means the file grew; ending short of it, checked
        // after the loop, means it shrank, and both report alike.
        if (total > static_cast<std::uint64_t>(item.st.st_size) ||
            archive_write_data(a, buf.data(), static_cast<std::size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    close(in);
    if (!ok || total != static_cast<std::uint64_t>(item.st.st_size))
        return fail(error, item.host.string() + ": cannot be read whole (did it change?)");
    return true;
}

// The archive into the open file fd: the stub, then the ZIP.
bool write_archive(int fd, const std::vector<ArchiveItem>& items, const ArchiveOptions& options,
                   std::string& error) {
    std::uint64_t stub_size = 0;
    // The stub goes first, so the ZIP after it has offsets from its own start until shift_offsets
    // moves them.
    if (!options.stub.empty() && !copy_stub(options.stub, fd, stub_size, error)) return false;
    Utf8Locale locale;
    if (!locale.ok()) return fail(error, "the C.UTF-8 locale is missing");
    archive* a = archive_write_new();
    // One byte in the last block turns off block padding, so the file ends with the end record, as
    // shift_offsets needs.
    bool ok = a && archive_write_set_format_zip(a) == ARCHIVE_OK &&
              archive_write_set_options(
                  a, "zip:compression=deflate,zip:compression-level=6,zip:hdrcharset=CP866") == ARCHIVE_OK &&
              archive_write_set_bytes_in_last_block(a, 1) == ARCHIVE_OK &&
              archive_write_open_fd(a, fd) == ARCHIVE_OK;
    if (!ok) error = a ? archive_error_string(a) : "out of memory";
    std::vector<char> buf(copy_block);   // one for every file: they are many
    for (std::size_t i = 0; ok && i < items.size(); ++i) ok = add_item(a, items[i], options, buf, error);
    if (ok && archive_write_close(a) != ARCHIVE_OK) {
        error = archive_error_string(a);
        ok = false;
    }
    if (a) archive_write_free(a);
    // Offsets are shifted only after the close, once the directory and end record are in the file.
    if (ok && stub_size && !shift_offsets(fd, stub_size))
        return fail(error, "the offsets behind the stub cannot be set");
    return ok;
}

}  // namespace

// DOS times run from 1980 to 2107 in two-second steps: earlier times become 1 January 1980 at
// midnight, later ones 31 December 2107 at 23:59:58, local time; an odd second rounds down,
// 12:00:05 to 12:00:04.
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

bool collect_archive_items(const std::vector<ArchiveInput>& inputs, std::vector<ArchiveItem>& items,
                           std::string& error) {
    items.clear();
    for (const ArchiveInput& input : inputs)
        if (!collect(input.host, input.name, "", items, error)) return false;
    // Duplicates are found by DOS path after everything is collected, so a file given twice is
    // refused.
    std::set<std::string> seen;
    for (const ArchiveItem& item : items)
        if (!seen.insert(item.dos_path).second)
            return fail(error, item.host.string() + ": " + cp866::to_utf8(item.dos_path) + " is named twice");
    // Directories count against the limit as files do.
    if (items.size() > most_entries) return fail(error, "more than " + std::to_string(most_entries) + " entries");
    return true;
}

bool write_kit_archive(const std::string& path, const std::vector<ArchiveItem>& items,
                       const ArchiveOptions& options, std::string& error) {
    // A failed write discards the output; only a complete archive is committed to path.
    OutputFile out;
    if (!output_open(out, path)) return fail(error, out.error);
    out.durable = options.durable;
    if (!write_archive(out.fd, items, options, error)) {
        output_discard(out);
        return false;
    }
    if (output_commit(out)) return true;
    return fail(error, out.error);
}

// Sums the sizes seen at collection, not the compressed sizes; directories add nothing.
std::uint64_t archive_payload_bytes(const std::vector<ArchiveItem>& items) {
    std::uint64_t bytes = 0;
    for (const ArchiveItem& item : items)
        if (!item.directory) bytes += static_cast<std::uint64_t>(item.st.st_size);
    return bytes;
}
