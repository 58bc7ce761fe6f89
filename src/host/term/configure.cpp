// Applying the host options, the program's own DOS path, and the reset that
// tests use to start every case from the same state.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "host/bios.h"
#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "host/term/renderer.h"
#include "host/term/term_state.h"

ScreenMode term_screen_mode = ScreenMode::none;
int term_out_fd = -1;
int term_in_fd = -1;

namespace {
void close_terminal_handles() {
    if (term_out_fd >= 0) ::close(term_out_fd);
    if (term_in_fd >= 0) ::close(term_in_fd);
    term_out_fd = term_in_fd = -1;
}

// A handle of our own on the terminal: a copy of fd when that is one,
// otherwise the controlling terminal. Not inherited by child programs.
int terminal_handle(int fd, bool use_fd) {
    if (use_fd && isatty(fd)) return fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty >= 0 && tty < 3) {   // keep 0-2 free for the standard streams
        int moved = fcntl(tty, F_DUPFD_CLOEXEC, 3);
        ::close(tty);
        tty = moved;
    }
    return tty;
}

bool read_key_script(const std::string& file, std::string& error) {
    std::string text;
    if (file == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin.rdbuf()), {});
    } else {
        std::error_code ec;
        if (std::filesystem::is_directory(file, ec)) {
            error = "cannot read the key script " + file + ": it is a directory";
            return false;
        }
        std::ifstream in(file, std::ios::binary);
        std::ostringstream all;
        if (in) all << in.rdbuf();
        if (!in || in.bad()) {
            error = "cannot read the key script " + file + ": " + std::strerror(errno);
            return false;
        }
        text = all.str();
    }
    std::string why;
    if (!host_set_key_script(text, why)) {
        error = (file == "-" ? std::string("standard input") : file) + ": " + why;
        return false;
    }
    return true;
}

// --freesize and --readonly name drives that --drive mapped (without any
// --drive, A: is mapped to the current directory).
bool drive_is_mapped(const HostOptions& options, char letter) {
    if (options.drives.empty()) return letter == 'A';
    for (const auto& [mapped, dir] : options.drives)
        if (mapped == letter) return true;
    return false;
}

bool check_drive_options(const HostOptions& options, std::string& error) {
    for (const auto& [letter, kb] : options.free_kb) {
        if (!drive_is_mapped(options, letter)) {
            error = std::string("--freesize names drive ") + letter + ":, which no --drive maps";
            return false;
        }
    }
    for (char letter : options.readonly_drives) {
        if (!drive_is_mapped(options, letter)) {
            error = std::string("--readonly names drive ") + letter + ":, which no --drive maps";
            return false;
        }
    }
    return true;
}

// The dump directory may be made, but only its last part: a mistyped path
// is refused rather than made as a chain of new directories.
bool check_dump_directory(const std::string& dir, std::string& error) {
    std::error_code ec;
    std::filesystem::path path(dir);
    if (std::filesystem::exists(path, ec)) {
        if (!std::filesystem::is_directory(path, ec)) {
            error = "--dump-screens " + dir + ": not a directory";
            return false;
        }
        if (access(dir.c_str(), W_OK | X_OK) != 0) {
            error = "--dump-screens " + dir + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    std::filesystem::path parent = path.lexically_normal().parent_path();
    if (parent.empty()) parent = ".";
    if (!std::filesystem::is_directory(parent, ec)) {
        error = "--dump-screens " + dir + ": the directory " + parent.string() + " does not exist";
        return false;
    }
    return true;
}

bool make_dump_directory(const std::string& dir, std::string& error) {
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot make the dump directory " + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
}  // namespace

namespace {
bool configure(const HostOptions& options, std::string& error);
}  // namespace

bool host_configure(const HostOptions& options, std::string& error) {
    if (configure(options, error)) return true;
    error = one_line(error);   // it may quote a path
    return false;
}

namespace {
bool configure(const HostOptions& options, std::string& error) {
    host_fs_reset();
    for (const auto& [letter, dir] : options.drives)
        if (!host_add_medium(letter, dir, error)) return false;
    if (options.drives.empty()) {
        std::error_code ec;
        std::string here = std::filesystem::current_path(ec).string();
        if (ec || !host_add_medium('A', here, error)) {
            if (ec) error = "cannot read the current directory";
            return false;
        }
    }
    if (!check_drive_options(options, error)) return false;
    for (const auto& [letter, kb] : options.free_kb) host_set_free_kb(letter, kb);
    for (char letter : options.readonly_drives) host_set_readonly(letter);
    host_allow_host_programs(options.allow_host_programs);

    host_env_reset();
    for (const auto& entry : options.environment) {
        if (!host_env_set(entry)) {
            error = "bad --env \"" + entry + "\"";
            return false;
        }
    }
    host_memory_reset(options.memory_kb);

    keyboard_reset();
    if (!options.keys_file.empty() && !read_key_script(options.keys_file, error)) return false;

    // A fixed clock stands still between speaker delays whenever no person
    // is watching, so that scripted runs give the same screens every time.
    bool unattended = options.screen == ScreenMode::none || !options.keys_file.empty();
    if (options.clock.empty()) {
        clock_use_local_time();
    } else {
        long long seconds;
        if (!parse_clock_text(options.clock, seconds, error)) return false;
        clock_start_at(seconds, unattended);
    }

    video_reset();

    dumps_reset();
    output_failures_reset();
    if (!options.dump_dir.empty() && !check_dump_directory(options.dump_dir, error)) return false;

    close_terminal_handles();
    term_screen_mode = options.screen;
    if (options.screen == ScreenMode::terminal) {
        term_out_fd = terminal_handle(STDOUT_FILENO, true);
        bool stdin_is_script = options.keys_file == "-";
        term_in_fd = terminal_handle(STDIN_FILENO, !stdin_is_script);
        if (term_out_fd < 0) {
            close_terminal_handles();
            error = "there is no terminal to draw on (use --screen none)";
            return false;
        }
        const char* why = nullptr;
        bool has_colours = false;
        if (!renderer_terminal_usable(term_out_fd, why, &has_colours)) {
            close_terminal_handles();
            error = std::string(why) + " (use --screen none)";
            return false;
        }
        // A terminal without colours is a monochrome display, as an MDA
        // is: the program then draws for it (its bar swaps the colours).
        if (!has_colours) video_set_mono(true);
    }
    if (options.mono) video_set_mono(true);
    // Every check is done: now the files are made.
    if (!speaker_configure(options.sound, options.wav_file, options.sound_trace, error) ||
        !recording_configure(options.record_file, options.screen == ScreenMode::none, error) ||
        (!options.dump_dir.empty() && !make_dump_directory(options.dump_dir, error))) {
        recording_reset();
        close_terminal_handles();
        return false;
    }
    if (!options.dump_dir.empty()) dumps_configure(options.dump_dir);
    if (options.screen == ScreenMode::terminal) install_signal_handlers();
    host_stdout_reset();
    return true;
}
}  // namespace

std::string host_program_path() {
    std::error_code ec;
    std::string here = std::filesystem::current_path(ec).string();
    std::string dir = ec ? std::string() : host_dos_path_of(here);
    if (dir.empty()) return "A:\\START.EXE";
    if (dir.back() != '\\') dir += '\\';
    return dir + "START.EXE";
}

void host_reset_for_tests() {
    display_close();
    close_terminal_handles();
    term_screen_mode = ScreenMode::none;
    video_reset();
    keyboard_reset();
    speaker_reset();
    long long seconds = 0;
    std::string ignored;
    parse_clock_text("1999-03-05 09:05:03", seconds, ignored);
    clock_start_at(seconds, true);
    dumps_reset();
    recording_reset();
    output_failures_reset();
    host_fs_reset();
    host_allow_host_programs(false);
    host_env_reset();
    host_memory_reset(-1);
    host_stdout_reset();
}
