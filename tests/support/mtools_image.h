// Diskette images made with mtools directly, as a kit's maker or another
// tool would make them, not through the project's code: for the tests of
// image media. Every tool runs from an argument vector; short names are
// CP866, as on the kit's diskettes.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "support/installer_run.h"

namespace kit_test {

// Runs argv[0] (found on PATH) with the rest as arguments and extra
// "NAME=VALUE" settings; its exit status, or -1. Its standard output goes
// to out when given, otherwise nowhere.
inline int run_tool(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                    std::string* out = nullptr) {
    char name[] = "/tmp/kit-tool-out-XXXXXX";
    int out_fd = mkstemp(name);
    if (out_fd < 0) return -1;
    unlink(name);
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        dup2(out_fd, 1);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    bool ran = pid > 0 && waitpid(pid, &status, 0) == pid;
    if (out) {
        out->clear();
        char buf[4096];
        for (ssize_t n, at = 0; (n = pread(out_fd, buf, sizeof buf, at)) > 0; at += n) out->append(buf, n);
    }
    close(out_fd);
    return ran && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The settings under which the tests' own mtools read short names as
// CP866 and speak UTF-8, whatever the user's configuration.
inline std::vector<std::string> mtools_test_env(const fs::path& scratch) {
    fs::create_directories(scratch);
    write_file(scratch / "mtoolsrc", "default_codepage=866\n");
    return {"MTOOLSRC=" + (scratch / "mtoolsrc").string(), "HOME=/nonexistent", "LC_ALL=C.UTF-8",
            "MTOOLS_DATE_STRING=yyyy-mm-dd", "MTOOLS_TWENTY_FOUR_HOUR_CLOCK=1"};
}

// An image file made with mformat and filled with mcopy, mmd, mattrib.
class MtoolsImage {
public:
    // size_kb: 360, 720, 1200 or 1440; label "" for none.
    MtoolsImage(const fs::path& file, const fs::path& scratch, unsigned size_kb, const std::string& label = "")
        : file_(file), scratch_(scratch) {
        env_ = mtools_test_env(scratch_);
        std::vector<std::string> args = {"mformat", "-C", "-i", file_.string(), "-f", std::to_string(size_kb)};
        if (!label.empty()) args.insert(args.end(), {"-v", label});
        args.push_back("::");
        ok_ = run_tool(args, env_) == 0;
    }
    bool ok() const { return ok_; }

    // A file at dos_path ("SUB/README.TXT", UTF-8), with a modification
    // time when given (seconds since the epoch).
    MtoolsImage& put(const std::string& dos_path, const std::string& content, std::time_t mtime = 0) {
        fs::path host = scratch_ / ("file" + std::to_string(++serial_));
        write_file(host, content);
        if (mtime) fs::last_write_time(host, fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(mtime)));
        ok_ = ok_ && run_tool({"mcopy", "-m", "-i", file_.string(), host.string(), "::/" + dos_path}, env_) == 0;
        return *this;
    }
    MtoolsImage& mkdir(const std::string& dos_path) {
        ok_ = ok_ && run_tool({"mmd", "-i", file_.string(), "::/" + dos_path}, env_) == 0;
        return *this;
    }
    // flags such as "+h", "+s", "+r".
    MtoolsImage& attrib(const std::vector<std::string>& flags, const std::string& dos_path) {
        std::vector<std::string> args = {"mattrib", "-i", file_.string()};
        args.insert(args.end(), flags.begin(), flags.end());
        args.push_back("::/" + dos_path);
        ok_ = ok_ && run_tool(args, env_) == 0;
        return *this;
    }

private:
    fs::path file_, scratch_;
    std::vector<std::string> env_;
    int serial_ = 0;
    bool ok_ = false;
};

}  // namespace kit_test
