// ZIP archives for tests, written with libarchive: any entry name as raw
// bytes (hostile ones too), links, stored or deflated data, names in CP866
// or marked UTF-8, a program in front.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/cp866.h"

namespace kit_test {

struct ZipEntry {
    std::string name;          // CP866 bytes (UTF-8 when the archive is marked UTF-8)
    std::string data;
    enum Kind { file, directory, symlink } kind = file;
    std::string link;          // the target of a symbolic link
    std::time_t mtime = 920628672;  // 1999-03-05 10:11:12 UTC
};

struct ZipOptions {
    bool utf8_names = false;   // names given as UTF-8 and marked so
    bool deflate = true;
    std::string stub;          // bytes in front of the ZIP (offsets not moved)
};

// The whole archive as bytes.
inline std::string make_zip(const std::vector<ZipEntry>& entries, const ZipOptions& options = {}) {
    locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
    locale_t previous = uselocale(utf8);
    std::vector<char> buffer(16 << 20);
    std::size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    std::string opts = options.deflate ? "zip:compression=deflate" : "zip:compression=store";
    if (!options.utf8_names) opts += ",zip:hdrcharset=CP866";
    archive_write_set_options(a, opts.c_str());
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
    for (const auto& z : entries) {
        archive_entry* e = archive_entry_new();
        std::string name = options.utf8_names ? z.name : cp866::to_utf8(z.name);
        archive_entry_set_pathname_utf8(e, name.c_str());
        archive_entry_set_mtime(e, z.mtime, 0);
        switch (z.kind) {
        case ZipEntry::file:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            archive_entry_set_size(e, static_cast<la_int64_t>(z.data.size()));
            break;
        case ZipEntry::directory:
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0755);
            break;
        case ZipEntry::symlink:
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_perm(e, 0777);
            archive_entry_set_symlink(e, z.link.c_str());
            break;
        }
        if (archive_write_header(a, e) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
        if (z.kind == ZipEntry::file && !z.data.empty())
            archive_write_data(a, z.data.data(), z.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    uselocale(previous);
    freelocale(utf8);
    return options.stub + std::string(buffer.data(), used);
}

}  // namespace kit_test
