// install_start_files: the package's start files go from the installation
// directory into the root of the target drive, each replacing the old one
// whole or not at all. An existing kovra.ins in the root is the machine's
// own start configuration and keeps its set of files.
#include <cstdio>

#include "files/file_transfer.h"
#include "files/files_internal.h"
#include "host/dos.h"
#include "host/dos_paths.h"

namespace {

// Each name carries its leading backslash: the source path holds two in a
// row after the installation directory, which the directory walk skips.
constexpr const char* program_files[] = {"\\kovra.com", "\\kovra.ovl", "\\kovra._62",
                                         "\\kovra.622", "\\logotip.pcx"};
constexpr const char* configuration_files[] = {"\\kovra.ins", "\\kovra.ovl", "\\kovra.mem",
                                               "\\kovra.me!"};

constexpr std::size_t path_size = 160;

// Copies one start file into the root; a start file that is not in the
// installation directory is left out. Ends the run when the root's copy
// cannot be written (the old one then stays as it was).
void copy_start_file(char letter, const char* directory, const char* name) {
    char source[path_size], destination[path_size];
    std::snprintf(source, sizeof source, "%c:%s%s", letter, directory, name);
    std::snprintf(destination, sizeof destination, "%c:%s", letter, name);
    std::FILE* in = dos_fopen(source, "rb");
    if (!in) return;
    std::FILE* out = dos_fopen_atomic(destination, "wb", true);
    bool ok = false;
    int error = dos_errno;
    if (out) {
        char buffer[4096];
        if (copy_to_end(in, out, buffer, sizeof buffer) < 0) {
            error = dos_errno;
            dos_fdiscard(out);
        } else if (std::fclose(out) != 0) {
            error = dos_errno;
        } else {
            ok = true;
        }
    }
    std::fclose(in);
    if (ok) return;
    // The root's copy could not be made: message 2 names it with the
    // system's reason (message 11 would blame the diskette).
    dos_errno = error;
    report_not_written(destination);
}

}  // namespace

void install_start_files(const char* directory, char target_letter) {
    dos_setdisk(target_letter - 'A');
    dos_chdir("\\");
    for (const char* name : program_files) copy_start_file(target_letter, directory, name);
    // An existing start configuration in the root stays untouched.
    if (search_file("kovra.ins")) return;
    for (const char* name : configuration_files) copy_start_file(target_letter, directory, name);
}
