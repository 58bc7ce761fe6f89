// Starting an mtools program: found on the host's PATH, given the image as
// descriptor 3 and its configuration (the code page of short names) as
// descriptor 4 from a sealed memory file, its output collected through a
// pipe and a memory file.
#include "host/fs/mtools.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "host/fs/fs_internal.h"

namespace {

// The configuration every tool reads instead of the user's: DOS short
// names are CP866, as on the kit's diskettes.
constexpr const char* mtools_config = "default_codepage=866\n";

constexpr int image_child_fd = 3;
constexpr int config_child_fd = 4;

// The tool's path on the host's PATH (once per name); "" when none.
std::string find_tool(const std::string& tool) {
    static std::map<std::string, std::string> found;
    if (auto it = found.find(tool); it != found.end()) return it->second;
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/bin:/bin";
    std::string result;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = dir + "/" + tool;
            if (access(candidate.c_str(), X_OK) == 0) {
                result = candidate;
                break;
            }
        }
        start = end + 1;
    }
    return found[tool] = result;
}

// A file in memory: sealed against change when it holds what the tool is
// to read, writable when it is to receive what the tool says.
int memory_file(const char* name, const std::string& content, bool sealed) {
    int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    if (!content.empty() && write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
        close(fd);
        return -1;
    }
    if (sealed) fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string read_all(int fd) {
    std::string text;
    char buf[8192];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) text.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    return text;
}

// The descriptor moved to at least 10, so that placing the child's
// descriptors 0 to 4 cannot overwrite one not yet placed.
int high_copy(int fd) { return fd < 0 ? -1 : fcntl(fd, F_DUPFD, 10); }

}  // namespace

std::string MtoolsResult::complaint() const {
    std::string line = err.substr(0, err.find('\n'));
    if (line.empty()) line = "exit status " + std::to_string(status);
    return line;
}

std::string mtools_dos_name(std::string_view host_name) { return dos_natural_name(host_name); }

std::string mtools_image_argument(std::uint64_t offset) {
    std::string arg = "/dev/fd/" + std::to_string(image_child_fd);
    if (offset) arg += "@@" + std::to_string(offset);
    return arg;
}

bool mtools_run(const std::string& tool, const std::vector<std::string>& args, int image_fd,
                MtoolsResult& result, const std::vector<std::string>& extra_env) {
    result = MtoolsResult{};
    std::string program = find_tool(tool);
    if (program.empty()) {
        result.err = tool + " not found: mtools is not installed";
        return false;
    }
    std::vector<std::string> env = {
        // No ~/.mtoolsrc: HOME names no directory.
        "HOME=/dev/null",
        "MTOOLSRC=/dev/fd/" + std::to_string(config_child_fd),
        "LC_ALL=C.UTF-8",
        "MTOOLS_SKIP_CHECK=1",
        "MTOOLS_LOWER_CASE=0",
        "MTOOLS_DATE_STRING=yyyy-mm-dd",
        "MTOOLS_TWENTY_FOUR_HOUR_CLOCK=1",
        "MTOOLS_LOCK_TIMEOUT=5",
        "PATH=/usr/bin:/bin",
    };
    // Dates on the image are local times, as the host layer reads them.
    if (const char* tz = std::getenv("TZ")) env.push_back(std::string("TZ=") + tz);
    env.insert(env.end(), extra_env.begin(), extra_env.end());

    std::vector<char*> argv, envp;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int config = memory_file("mtoolsrc", mtools_config, true);
    int errors = memory_file("mtools-err", "", false);
    int out[2] = {-1, -1};
    if (config < 0 || errors < 0 || pipe2(out, O_CLOEXEC) != 0) {
        result.err = std::string("cannot start ") + tool + ": " + std::strerror(errno);
        for (int fd : {config, errors, out[0], out[1]})
            if (fd >= 0) close(fd);
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        int null_in = open("/dev/null", O_RDONLY);
        int moved[5] = {high_copy(null_in), high_copy(out[1]), high_copy(errors), high_copy(image_fd),
                        high_copy(config)};
        for (int target = 0; target < 5; ++target) {
            if (moved[target] < 0) close(target);   // no image: descriptor 3 is nothing of ours
            else if (dup2(moved[target], target) < 0) _exit(126);
        }
        close_range(5, ~0U, 0);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int fork_errno = errno;
    close(out[1]);
    close(config);
    if (pid < 0) {
        close(out[0]);
        close(errors);
        result.err = std::string("cannot start ") + tool + ": " + std::strerror(fork_errno);
        return false;
    }
    result.out = read_all(out[0]);
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    lseek(errors, 0, SEEK_SET);
    result.err = read_all(errors);
    close(errors);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (result.status == 127 && result.err.empty()) result.err = "cannot run " + program;
    return true;
}
