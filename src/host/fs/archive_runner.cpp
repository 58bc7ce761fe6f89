// Self-extracting archives found by the command interpreter: the built-in
// extractor runs in a child process, as the archive's own program would on
// DOS. The child has the caller's drives and current directories (it is a
// copy of this process), reads the redirected file as its standard input
// and writes its lines into a pipe that is copied to the caller's output
// as they come. A crash in the child cannot take the installer with it.
// When the child could not write, the DOS error of that failure comes back
// through a second pipe and is the command's error number, as a program's
// failure leaves it on DOS.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "host/fs/archive_extract.h"
#include "host/fs/fs_internal.h"

namespace {

[[noreturn]] void run_child(int archive_fd, int in_fd, int out_fd, int error_fd, pid_t parent) {
    // Ends with the installer; the terminal and the installer's own
    // streams belong to the parent, so the child leaves through _exit.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(extract_write_failed);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) signal(sig, SIG_DFL);
    if (in_fd >= 0 && dup2(in_fd, STDIN_FILENO) < 0) _exit(extract_write_failed);
    std::FILE* out = fdopen(out_fd, "w");
    if (!out) _exit(extract_write_failed);
    int error = 0;
    ExtractStatus status = extract_archive(archive_fd, in_fd >= 0 ? STDIN_FILENO : -1, out, &error);
    if (std::fclose(out) != 0 && status == extract_ok) status = extract_write_failed;
    if (error) static_cast<void>(fs_write_all(error_fd, reinterpret_cast<const char*>(&error), sizeof error));
    _exit(status);
}

}  // namespace

int host_run_archive(const ResolvedPath& archive, int stdin_fd, std::FILE* out) {
    // The archive is held by a descriptor taken through the drive, so the
    // child reads exactly the file that was found.
    SharedFd archive_fd(fs_open_entry(archive, O_RDONLY | O_NONBLOCK));
    if (!archive_fd) return fs_fail(dos_errno_for(errno));
    int pipe_fds[2], error_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return fs_fail(dos_errno_for(errno));
    if (pipe2(error_fds, O_CLOEXEC) != 0) {
        int e = errno;
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return fs_fail(dos_errno_for(e));
    }
    if (out) std::fflush(out);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        close(error_fds[0]);
        run_child(archive_fd.get(), stdin_fd, pipe_fds[1], error_fds[1], parent);
    }
    int fork_errno = errno;
    close(pipe_fds[1]);
    close(error_fds[1]);
    if (pid < 0) {
        close(pipe_fds[0]);
        close(error_fds[0]);
        return fs_fail(dos_errno_for(fork_errno));
    }
    // The lines go on as they come; output that cannot be written fails
    // the command once the child has ended.
    bool lost = false;
    char buf[4096];
    for (;;) {
        ssize_t n = read(pipe_fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (out && !lost && std::fwrite(buf, 1, static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n))
            lost = true;
    }
    close(pipe_fds[0]);
    if (out && std::fflush(out) != 0) lost = true;
    // The child has ended its output; its error, if any, is in the pipe.
    int child_error = 0;
    ssize_t got;
    do got = read(error_fds[0], &child_error, sizeof child_error); while (got < 0 && errno == EINTR);
    close(error_fds[0]);
    if (got != static_cast<ssize_t>(sizeof child_error)) child_error = 0;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return fs_fail(dos_errno_for(errno));
    }
    if (lost) return fs_fail(dos_errno ? dos_errno : DOS_EDISKFULL);
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) != 0 && child_error > 0) dos_errno = child_error;
        return WEXITSTATUS(status);
    }
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
