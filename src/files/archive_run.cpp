// run_archive: a self-extracting archive of the kit is copied from the
// distribution into the package directory, renamed to a program, run there
// with its questions answered from the answer file "echo.ech", and removed.
#include <cstdio>
#include <cstring>

#include "files/file_transfer.h"
#include "files/files_internal.h"
#include "host/dos_string.h"
#include "host/dos.h"
#include "host/dos_paths.h"

namespace {

constexpr const char* answer_file = "echo.ech";
// Every question the archive may ask finds its answer: 300 lines.
constexpr int answer_lines = 300;
constexpr std::size_t command_size = 200;

// The program name of an archive: its name before the first dot (at most
// 8 characters) and ".exe"; kovra_fn.dat gives kovra_fn.exe.
void program_name(const char* name, char (&program)[13]) {
    std::size_t stem = std::strcspn(name, ".");
    if (stem > 8) stem = 8;
    std::memcpy(program, name, stem);
    std::memcpy(program + stem, ".exe", 5);
}

// The answer file: the answer and CR LF, 300 times (900 bytes), put down
// in one write; false when it could not be written whole.
bool write_answer_file(char answer) {
    char lines[answer_lines * 2 + 1];
    for (int i = 0; i < answer_lines; ++i) {
        lines[2 * i] = answer;
        lines[2 * i + 1] = '\n';
    }
    lines[answer_lines * 2] = 0;
    dos_unlink(answer_file);
    std::FILE* file = dos_fopen(answer_file, "wt");
    if (!file) return false;
    bool ok = std::fputs(lines, file) >= 0;
    if (std::fclose(file) != 0) ok = false;
    if (!ok) {
        const int error = dos_errno;
        dos_unlink(answer_file);
        dos_errno = error;
    }
    return ok;
}

// The name goes onto two command lines and names a file in the current
// directory: nothing in it may split or redirect a command or lead into
// another directory.
bool is_plain_file_name(const char* name) {
    return name[0] && is_command_safe(name) && !std::strpbrk(name, "\\/:");
}

void log_result(int result) { dos_printf("copy return = %d(%d)\n", result, dos_errno); }

}  // namespace

void run_archive(const char* name, char answer, const TransferPlaces& places) {
    char source[command_size - 8];
    if (!is_plain_file_name(name) ||
        !entry_source_path(source, places.source_letter, places.source_dir, name) ||
        !is_command_safe(source))
        report_file_failure(msg_cannot_copy_archive, name);

    // The archive unpacks into the current directory: it must be the
    // package directory, or the files would land elsewhere.
    if (enter_path(places.current_dir) != 0) report_file_failure(msg_archive_failed, name);
    if (!write_answer_file(answer)) report_not_written(answer_file);

    char command[command_size];
    std::snprintf(command, sizeof command, "copy %s", source);
    int result = dos_system(command);
    int error = dos_errno;  // what the report names, whatever the clean-up meets
    log_result(result);
    if (result != 0) {
        dos_unlink(answer_file);
        dos_errno = error;
        report_file_failure(msg_cannot_copy_archive, name);
    }
    log_result(result);

    // A program of that name left behind by an earlier run is not the
    // archive just copied: it goes first, and the archive must take its
    // name.
    char program[13];
    program_name(name, program);
    if (dos_stricmp(name, program) != 0) {
        dos_unlink(program);
        if (dos_rename(name, program) != 0) {
            dos_unlink(name);
            dos_unlink(answer_file);
            report_file_failure(msg_archive_failed, name);
        }
    }

    std::snprintf(command, sizeof command, "%s<< %s", program, answer_file);
    result = dos_system(command);
    error = dos_errno;
    log_result(result);
    dos_unlink(program);
    dos_unlink(answer_file);
    dos_errno = error;
    if (result != 0) report_file_failure(msg_archive_failed, name);
}
