// copy_file: a plain file of the kit from the distribution into the
// installation directory, never over a file that is already there, and
// never leaving a short file behind.
#include <cstdio>
#include <cstring>

#include "files/file_transfer.h"
#include "files/files_internal.h"
#include "host/dos.h"

namespace {

// The copy buffer: 64000 bytes, or what memory allows less 5000 bytes.
constexpr std::size_t copy_buffer_size = 64000;
constexpr std::size_t memory_reserve = 5000;

constexpr std::size_t path_size = 160;

// Ends the run: the entry could not be copied, and no file took its name.
[[noreturn]] void report_not_copied(const char* name) {
    report_file_failure(msg_cannot_copy_archive, name);
}

}  // namespace

bool entry_source_path(std::span<char> path, char letter, const char* directory,
                       const char* name) {
    bool root = directory[0] == 0 || std::strcmp(directory, "\\") == 0;
    int length = root ? std::snprintf(path.data(), path.size(), "%c:\\%s", letter, name)
                      : std::snprintf(path.data(), path.size(), "%c:%s\\%s", letter, directory, name);
    return length >= 0 && static_cast<std::size_t>(length) < path.size();
}

long copy_to_end(std::FILE* from, std::FILE* to, char* buffer, std::size_t size) {
    long total = 0;
    for (;;) {
        std::size_t got = std::fread(buffer, 1, size, from);
        if (got > 0 && std::fwrite(buffer, 1, got, to) != got) return -1;
        total += static_cast<long>(got);
        if (got < size) return std::ferror(from) ? -1 : total;
    }
}

void copy_file(const char* name, const TransferPlaces& places) {
    char target[path_size];
    int length = std::snprintf(target, sizeof target, "%c:%s%s", places.target_letter,
                               places.target_dir, name);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof target) report_not_copied(name);

    DosFind found{};
    bool there = dos_findfirst(target, &found, FA_NORMAL) == 0;
    dos_findclose(&found);
    if (there) return;

    char source[path_size];
    if (!entry_source_path(source, places.source_letter, places.source_dir, name))
        report_not_copied(name);
    // An entry that is not on the diskette is left out: entries that are
    // not looked for beforehand may be missing.
    if (dos_findfirst(source, &found, FA_NORMAL) != 0) return;
    dos_findclose(&found);
    const long size = static_cast<long>(found.size);

    std::size_t buffer_size = copy_buffer_size;
    if (dos_coreleft() < copy_buffer_size)
        buffer_size = dos_coreleft() > memory_reserve ? dos_coreleft() - memory_reserve : 0;
    char* buffer = buffer_size ? static_cast<char*>(dos_malloc(buffer_size)) : nullptr;
    if (!buffer) report_not_copied(name);

    std::FILE* in = dos_fopen(source, "rb");
    if (!in) {
        dos_free(buffer);
        report_not_copied(name);
    }
    // The new file takes the name only once it is complete, and only while
    // the name is free.
    std::FILE* out = dos_fopen_atomic(target, "wb", false);
    if (!out) {
        const bool taken = dos_errno == DOS_EEXIST;   // by a file the search does not show
        std::fclose(in);
        dos_free(buffer);
        if (taken) return;
        report_not_copied(name);
    }
    const long copied = copy_to_end(in, out, buffer, buffer_size);
    const int copy_error = dos_errno;
    std::fclose(in);
    dos_free(buffer);
    if (copied != size) {
        dos_fdiscard(out);
        dos_errno = copy_error;
        report_not_copied(name);
    }
    if (std::fclose(out) != 0) report_not_copied(name);
    dos_printf("\n\nfile %s copied\n\n", name);
}
