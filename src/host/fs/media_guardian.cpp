// The private directory that diskette images are unpacked into, and its
// removal however the program ends. The program removes it itself when it
// exits; for every other end (a signal, kill -9, a crash) a guardian
// process forked with the directory waits on a pipe that only the program
// holds open, and removes the directory when the pipe reports its end.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/fs/fs_internal.h"

namespace {

std::string media_root;      // "" until the first image is unpacked
pid_t media_owner = 0;       // the process that made it (children inherit the at-exit routine)
int guardian_pipe = -1;      // the writing end; its close ends the guardian
pid_t guardian = 0;

// Removes name in parent and everything below it, never following a link;
// directories are made writable first, so that a read-only directory of an
// image does not keep its entries.
void remove_entry(int parent, const char* name) {
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unlinkat(parent, name, 0);
        return;
    }
    fchmod(fd, S_IRWXU);
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    for (const auto& n : names) remove_entry(dirfd(dir), n.c_str());
    closedir(dir);
    unlinkat(parent, name, AT_REMOVEDIR);
}

void remove_media_root_at_exit() {
    if (getpid() == media_owner && !media_root.empty()) fs_remove_tree(media_root);
}

// The guardian: holds nothing of the program's but the pipe's reading end,
// ignores the signals meant for the program (Ctrl-C reaches the whole
// foreground group), and removes the directory once the pipe ends, that is
// once the program and every child it forked without exec are gone.
[[noreturn]] void guard(int pipe_end, const std::string& root) {
    if (pipe_end != 3) {
        dup2(pipe_end, 3);
        pipe_end = 3;
    }
    close_range(4, ~0U, 0);
    int null_fd = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd)
        if (null_fd >= 0 && null_fd != fd) dup2(null_fd, fd);
    if (null_fd > 2) close(null_fd);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) signal(sig, SIG_IGN);
    prctl(PR_SET_NAME, "kit-media-guard");
    char byte;
    for (;;) {
        ssize_t n = read(pipe_end, &byte, 1);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    fs_remove_tree(root);
    _exit(0);
}

}  // namespace

void fs_remove_tree(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return;
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    remove_entry(fd, path.c_str() + slash + 1);
    close(fd);
}

void fs_media_release() {
    if (media_owner != getpid()) return;
    if (!media_root.empty()) fs_remove_tree(media_root);
    if (guardian_pipe >= 0) close(guardian_pipe);
    guardian_pipe = -1;
    // The guardian finds nothing left and ends at once; it is reaped so
    // that tests resetting the drives again and again leave no zombies.
    for (int i = 0; guardian > 0 && i < 200 && waitpid(guardian, nullptr, WNOHANG) == 0; ++i) usleep(10000);
    guardian = 0;
    media_root.clear();
    media_owner = 0;
}

bool fs_media_dir(std::string& dir, std::string& error) {
    if (!media_root.empty() && media_owner == getpid()) {
        dir = media_root;
        return true;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/kit-media-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        error = "cannot make a temporary directory for the diskette images in " +
                pattern.substr(0, pattern.size() - 17) + ": " + std::strerror(errno);
        return false;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        error = std::string("cannot start the guardian of the image directory: ") + std::strerror(errno);
        rmdir(pattern.c_str());
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) guard(ends[0], pattern);
    int fork_errno = errno;
    close(ends[0]);
    if (pid < 0) {
        close(ends[1]);
        rmdir(pattern.c_str());
        error = std::string("cannot start the guardian of the image directory: ") + std::strerror(fork_errno);
        return false;
    }
    // The writing end stays open, unused, until the directory is released.
    guardian_pipe = ends[1];
    guardian = pid;
    static bool at_exit_registered = false;
    if (!at_exit_registered) at_exit_registered = std::atexit(remove_media_root_at_exit) == 0;
    media_root = pattern;
    media_owner = getpid();
    dir = media_root;
    return true;
}
