// C:\AUTOEXEC.BAT and C:\CONFIG.SYS: each is read whole, edited in memory
// and written back whole through a temporary file on C: that replaces the
// old one only when it is complete, so the machine is never left with a
// torn start-up file.
#include <cstdio>
#include <cstring>

#include "files/files_internal.h"
#include "files/system_files.h"
#include "host/dos.h"
#include "ui/error_dialog.h"

const char* const autoexec_lines[] = {"SET CLIPPER=F120", "SHARE.EXE /L:120 /F:4096", ""};
const char* const config_lines[] = {"FILES=120", "BUFFERS=30", ""};

namespace {

// Room the working copy keeps beyond the file's bytes.
constexpr std::size_t working_copy_slack = 100;

// The drive a full path names (0 = A).
int drive_of(const char* path) {
    char letter = path[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    return letter - 'A';
}

// Writes the wanted lines marked in `missing`, each with CR LF, then the
// text, as the whole new content of path; false when any of it failed, and
// path is then as it was.
bool write_whole(const char* path, bool replace, const char* const lines[], unsigned missing,
                 const ConfigText* text) {
    std::FILE* out = dos_fopen_atomic(path, "wb", replace);
    if (!out) return false;
    bool ok = true;
    for (unsigned i = 0; ok && i < max_wanted_lines && lines[i] && lines[i][0]; ++i)
        if (missing & (1u << i)) ok = std::fprintf(out, "%s\r\n", lines[i]) >= 0;
    if (ok && text && text->length > 0)
        ok = std::fwrite(text->bytes, 1, text->length, out) == text->length;
    if (!ok) {
        dos_fdiscard(out);
        return false;
    }
    if (std::fclose(out) != 0) return false;
    // The file written whole is a new one, without the archive bit that a
    // DOS write leaves and backup programs go by: it is given the bit. The
    // lines are what the machine needs; a bit the file system cannot keep
    // is only noted in the log.
    if (dos_setfileattr(path, FA_ARCH) != 0) dos_printf("attributes of %s not set\n", path);
    return true;
}

// The whole file into a working copy with room to spare; false when it
// cannot be read whole. No memory ends the run.
bool read_working_copy(std::FILE* file, ConfigText& copy) {
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    long size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
    copy.length = static_cast<std::size_t>(size);
    copy.bytes = static_cast<char*>(dos_malloc(copy.length + working_copy_slack));
    if (!copy.bytes) {
        std::fclose(file);
        report_fatal(msg_no_memory);
    }
    if (std::fread(copy.bytes, 1, copy.length, file) != copy.length) {
        dos_free(copy.bytes);
        copy.bytes = nullptr;
        return false;
    }
    return true;
}

}  // namespace

void ensure_lines(const char* const lines[], const char* path) {
    // Without the drive there is no start-up file to look after.
    if (!dos_drive_ready(drive_of(path))) return;

    DosFind found{};
    bool exists = dos_findfirst(path, &found, FA_NORMAL) == 0;
    dos_findclose(&found);
    if (!exists) {
        exists = dos_findfirst(path, &found, FA_RDONLY | FA_HIDDEN | FA_SYSTEM | FA_ARCH) == 0;
        dos_findclose(&found);
        // A hidden or system file becomes a normal file, and stays one. One
        // that cannot be changed is left alone, unless the disk is full:
        // then the lines are missing and the run must not end as a success.
        if (exists && dos_setfileattr(path, FA_NORMAL) != 0) {
            if (dos_errno == DOS_EDISKFULL) report_not_written(path);
            return;
        }
    }

    if (!exists) {
        if (!write_whole(path, false, lines, ~0u, nullptr)) report_not_written(path);
        return;
    }

    // A file that cannot be opened for update (read-only) is left alone.
    std::FILE* file = dos_fopen(path, "rb+");
    if (!file) return;
    ConfigText copy{};
    bool read = read_working_copy(file, copy);
    std::fclose(file);
    if (!read) return;

    unsigned missing = apply_wanted_lines(copy, lines);
    bool written = write_whole(path, true, lines, missing, &copy);
    dos_free(copy.bytes);
    if (!written) report_not_written(path);
}

void update_system_files() {
    ensure_lines(autoexec_lines, "c:\\autoexec.bat");
    ensure_lines(config_lines, "c:\\config.sys");
}
