// The drive table: letters, their media, current drive and medium changes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "host/fs/directory_index.h"
#include "host/fs/fs_internal.h"
#include "host/host.h"
#include "host/host_internal.h"

DriveState fs_drives[drive_count];
int fs_current_drive = 0;

void fs_searches_reset();  // file_search.cpp

namespace {
// Images that could not be unpacked after the start: told on standard
// error once the program has ended and the terminal is back.
std::vector<std::string> media_failures;
pid_t media_failures_owner = 0;

void tell_media_failures() {
    if (getpid() != media_failures_owner) return;   // a forked child ending
    for (const auto& text : media_failures) std::fprintf(stderr, "start: %s\n", text.c_str());
}

void report_media_failure(const std::string& text) {
    for (const auto& known : media_failures)
        if (known == text) return;
    if (media_failures.empty()) {
        media_failures_owner = getpid();
        std::atexit(tell_media_failures);
    }
    media_failures.push_back(text);
}
}  // namespace

bool fs_medium_write_protected(int d) {
    if (d < 0 || d >= drive_count) return false;
    const DriveState& dr = fs_drives[d];
    return dr.readonly || (dr.medium < dr.media.size() && dr.media[dr.medium].image);
}

bool fs_drive_ready(int d) {
    if (d < 0 || d >= drive_count || !fs_drives[d].mapped) return false;
    const DriveState& dr = fs_drives[d];
    return dr.medium < dr.media.size() && dr.media[dr.medium].root_fd;
}

const std::string& fs_drive_root(int d) {
    static const std::string none;
    if (!fs_drive_ready(d)) return none;
    return fs_drives[d].media[fs_drives[d].medium].root;
}

int fs_drive_root_fd(int d) {
    if (!fs_drive_ready(d)) return -1;
    return fs_drives[d].media[fs_drives[d].medium].root_fd.get();
}

void host_fs_reset() {
    for (auto& d : fs_drives) d = DriveState{};
    fs_media_release();
    fs_current_drive = 0;
    fs_searches_reset();
    fs_dir_cache_clear();
    fs_attributes_forget();
    fs_faults_reset();
}

static int drive_index(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return -1;
    return letter - 'A';
}

bool host_add_medium(char letter, const std::string& dir, std::string& error) {
    int d = drive_index(letter);
    if (d < 0) {
        error = std::string("no such drive letter: ") + letter;
        return false;
    }
    std::string drive_text = "drive " + std::string(1, static_cast<char>('A' + d)) + ": ";
    Medium medium;
    struct stat st {};
    if (!dir.empty() && stat(dir.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (!fs_image_medium(dir, medium, error)) {
            error = drive_text + error;
            return false;
        }
    } else if (!dir.empty()) {
        // The root is opened now: every path of the drive is walked from
        // this descriptor, whatever later happens to the directory's name.
        char buf[PATH_MAX];
        if (realpath(dir.c_str(), buf)) medium.root_fd = SharedFd(open(buf, O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!medium.root_fd) {
            error = drive_text + dir + " is not a directory or a diskette image";
            return false;
        }
        medium.root = buf;
    }
    DriveState& dr = fs_drives[d];
    if (!dr.mapped) {
        dr = DriveState{};
        dr.mapped = true;
    }
    dr.media.push_back(std::move(medium));
    // The first medium is in the drive from the start.
    if (dr.media.size() == 1 && !fs_insert_medium(dr.media.back(), error)) {
        error = drive_text + error;
        return false;
    }
    return true;
}

void host_set_free_kb(char letter, unsigned long kb) {
    int d = drive_index(letter);
    if (d < 0) return;
    fs_drives[d].free_capped = true;
    fs_drives[d].free_kb = kb;
}

void host_set_readonly(char letter) {
    int d = drive_index(letter);
    if (d >= 0) fs_drives[d].readonly = true;
}

// Ctrl-F4: the next medium on every drive that holds several. The new
// medium starts at its root, and searches begun on the old one end. An
// image that cannot be unpacked leaves the drive without a medium, as an
// unreadable diskette would; why is told when the program ends.
void host_swap_media() {
    for (int d = 0; d < drive_count; ++d) {
        DriveState& dr = fs_drives[d];
        if (!dr.mapped || dr.media.size() < 2) continue;
        dr.medium = (dr.medium + 1) % dr.media.size();
        dr.cwd.clear();
        ++dr.generation;
        std::string error;
        if (!fs_insert_medium(dr.media[dr.medium], error))
            report_media_failure("drive " + std::string(1, static_cast<char>('A' + d)) + ": " + error);
    }
    fs_dir_cache_clear();
}

int dos_getdisk() { return fs_current_drive; }

int dos_setdisk(int d) {
    if (d >= 0 && d < drive_count && fs_drives[d].mapped) fs_current_drive = d;
    return drive_count;
}

bool dos_drive_exists(int d) { return d >= 0 && d < drive_count && fs_drives[d].mapped; }

bool dos_drive_ready(int d) { return fs_drive_ready(d); }
