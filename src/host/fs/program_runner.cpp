// Runs a host executable for the command interpreter: no shell, the DOS
// current directory as its working directory, the DOS environment block as
// its environment, and its output copied to the interpreter's output.
// A kit is data: a program found on a DOS drive runs only when the host
// option --allow-host-programs says so, so that a diskette image cannot
// start Linux programs by default.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "host/cp866.h"
#include "host/fs/fs_internal.h"

namespace {
bool host_programs_allowed = false;
}

void host_allow_host_programs(bool allowed) { host_programs_allowed = allowed; }

int run_host_program(const ResolvedPath& program, const std::vector<std::string>& args, int stdin_fd,
                     std::FILE* out) {
    if (!host_programs_allowed) {
        if (out) {
            std::fprintf(out, "Host program not run (see --allow-host-programs)\n");
            std::fflush(out);
        }
        return fs_fail(DOS_EACCES);
    }
    ResolvedPath cwd;
    if (int e = fs_resolve("", false, cwd)) return fs_fail(e);
    // The program and its working directory are held by descriptors taken
    // through the drive, so the child runs exactly what was found there.
    SharedFd cwd_fd(fs_open_entry(cwd, O_PATH | O_DIRECTORY));
    SharedFd program_fd(fs_open_entry(program, O_PATH));
    if (!cwd_fd || !program_fd) return fs_fail(dos_errno_for(errno));

    // Everything the child needs is prepared before fork.
    std::vector<std::string> argv_text = {program.host_path};
    for (const auto& a : args) argv_text.push_back(cp866::to_utf8(a));
    std::vector<std::string> env_text;
    for (const auto& e : host_env_block()) env_text.push_back(cp866::to_utf8(e));
    std::vector<char*> argv, envp;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    int in_fd = stdin_fd >= 0 ? fcntl(stdin_fd, F_DUPFD_CLOEXEC, 0) : open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in_fd < 0) return fs_fail(dos_errno_for(errno));
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        close(in_fd);
        return fs_fail(dos_errno_for(errno));
    }
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {  // reports a failed exec
        close(in_fd);
        close(out_pipe[0]);
        close(out_pipe[1]);
        return fs_fail(dos_errno_for(errno));
    }
    if (out) std::fflush(out);
    pid_t pid = fork();
    if (pid == 0) {
        // Standard error goes where the DOS console would show it: with the
        // output, never onto the installer's screen.
        // The program's descriptor is duplicated without close-on-exec, so
        // that a script's interpreter can still open it by /dev/fd.
        int exec_fd = dup(program_fd.get());
        if (exec_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_pipe[1], 1) < 0 || dup2(out_pipe[1], 2) < 0 ||
            fchdir(cwd_fd.get()) != 0) {
            int e = errno;
            (void)!write(err_pipe[1], &e, sizeof e);
            _exit(127);
        }
        signal(SIGPIPE, SIG_DFL);
        execveat(exec_fd, "", argv.data(), envp.data(), AT_EMPTY_PATH);
        int e = errno;
        (void)!write(err_pipe[1], &e, sizeof e);
        _exit(127);
    }
    close(in_fd);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (pid < 0) {
        int e = errno;
        close(out_pipe[0]);
        close(err_pipe[0]);
        return fs_fail(dos_errno_for(e));
    }
    std::string output;
    char buf[4096];
    for (;;) {
        ssize_t n = read(out_pipe[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output.append(buf, static_cast<std::size_t>(n));
    }
    close(out_pipe[0]);
    int exec_error = 0;
    ssize_t got;
    do got = read(err_pipe[0], &exec_error, sizeof exec_error); while (got < 0 && errno == EINTR);
    close(err_pipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (got == static_cast<ssize_t>(sizeof exec_error)) {
        // Found but not runnable: no permission, a bad format and the like.
        return fs_fail(DOS_ENOEXEC);
    }
    if (out && !output.empty()) {
        // Output that cannot be written fails the command.
        std::string text = cp866::from_utf8(output);
        if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0)
            return fs_fail(dos_errno ? dos_errno : DOS_EDISKFULL);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
