// The command interpreter: one DOS command line, parsed here without any
// shell. COPY is built in; any other command names a program on a DOS
// drive, found in the current directory and then along the DOS PATH.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "host/fs/directory_index.h"
#include "host/fs/fs_internal.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_nul_device(const std::string& name) {
    return dos_upper(name) == "NUL";
}

std::string last_part(const std::string& path) {
    std::string dir, name;
    fs_split_last(path, dir, name);
    return name;
}

// The program a command word names: as given when it has an extension,
// otherwise with .COM, .EXE and .BAT; in the current directory, then in
// the directories of PATH unless the word names a directory itself.
int find_program(const std::string& word, ResolvedPath& found) {
    std::vector<std::string> names;
    if (last_part(word).find('.') != std::string::npos) names = {word};
    else names = {word + ".COM", word + ".EXE", word + ".BAT"};
    std::vector<std::string> dirs = {""};
    if (word.find_first_of("\\/:") == std::string::npos) {
        if (const char* path = dos_getenv("PATH")) {
            std::string_view list = path;
            while (!list.empty()) {
                auto semi = list.find(';');
                std::string dir(list.substr(0, semi));
                if (!dir.empty()) {
                    if (dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
                    dirs.push_back(dir);
                }
                if (semi == std::string_view::npos) break;
                list.remove_prefix(semi + 1);
            }
        }
    }
    for (const auto& dir : dirs) {
        for (const auto& name : names) {
            ResolvedPath p;
            if (fs_resolve(dir + name, false, p) == 0 && S_ISREG(p.st.st_mode)) {
                found = p;
                return 0;
            }
        }
    }
    return DOS_ENOFILE;
}

enum class ProgramKind { archive, host, other };

// A ZIP archive starts with a local header, or has data in front and an
// end record within the last 64 KiB + 22 bytes.
ProgramKind classify(const ResolvedPath& program) {
    off_t size = program.st.st_size;
    int fd = fs_open_entry(program, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return ProgramKind::other;
    char head[4] = {};
    ssize_t n = pread(fd, head, sizeof head, 0);
    ProgramKind kind = ProgramKind::other;
    if (n == 4 && std::memcmp(head, "PK\x03\x04", 4) == 0) kind = ProgramKind::archive;
    else if (n == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) kind = ProgramKind::host;
    else if (n >= 2 && head[0] == '#' && head[1] == '!') kind = ProgramKind::host;
    else if (size >= 22) {
        off_t tail = size < 65557 ? size : 65557;
        std::string buf(static_cast<std::size_t>(tail), '\0');
        if (pread(fd, buf.data(), buf.size(), size - tail) == static_cast<ssize_t>(buf.size()) &&
            buf.rfind("PK\x05\x06", std::string::npos, 4) != std::string::npos)
            kind = ProgramKind::archive;
    }
    close(fd);
    return kind;
}

}  // namespace

bool parse_command_line(std::string_view s, CommandLine& cmd) {
    cmd = CommandLine{};
    std::size_t i = 0;
    auto read_word = [&]() {
        std::size_t start = i;
        while (i < s.size() && !is_blank(s[i]) && s[i] != '<' && s[i] != '>') ++i;
        return std::string(s.substr(start, i - start));
    };
    while (i < s.size()) {
        if (is_blank(s[i])) {
            ++i;
            continue;
        }
        if (s[i] == '<' || s[i] == '>') {
            char kind = s[i++];
            bool doubled = i < s.size() && s[i] == kind;
            if (doubled) ++i;
            while (i < s.size() && is_blank(s[i])) ++i;
            std::string target = read_word();
            if (target.empty()) return false;
            if (kind == '<') {
                cmd.input = target;
            } else {
                cmd.output = target;
                cmd.append = doubled;
            }
            continue;
        }
        cmd.words.push_back(read_word());
    }
    return !cmd.words.empty();
}

int dos_system(const char* command_line) {
    CommandLine cmd;
    if (!parse_command_line(command_line ? command_line : "", cmd)) return fs_fail(DOS_EINVAL);

    // Standard input: the redirected file, opened through its directory.
    SharedFd stdin_fd;  // none: no input (NUL, or nothing redirected)
    if (!cmd.input.empty() && !is_nul_device(cmd.input)) {
        ResolvedPath in;
        if (int e = fs_resolve(cmd.input, false, in)) return fs_fail(e);
        if (!S_ISREG(in.st.st_mode)) return fs_fail(DOS_EACCES);
        stdin_fd = SharedFd(fs_open_entry(in, O_RDONLY | O_NONBLOCK));
        if (!stdin_fd) return fs_fail(DOS_EACCES);
    }

    std::FILE* out = dos_stdout();
    std::FILE* redirected = nullptr;
    if (!cmd.output.empty()) {
        redirected = is_nul_device(cmd.output) ? std::fopen("/dev/null", "w")
                                               : dos_fopen(cmd.output.c_str(), cmd.append ? "a" : "w");
        if (!redirected) return -1;
        out = redirected;
    }

    std::vector<std::string> args(cmd.words.begin() + 1, cmd.words.end());
    int result;
    if (dos_upper(cmd.words[0]) == "COPY") {
        result = copy_command(args, out);
    } else {
        ResolvedPath program;
        if (int e = find_program(cmd.words[0], program)) {
            result = fs_fail(e);
        } else {
            switch (classify(program)) {
            case ProgramKind::archive:
                result = host_run_archive(program, stdin_fd.get(), out);
                break;
            case ProgramKind::host:
                result = run_host_program(program, args, stdin_fd.get(), out);
                break;
            default:
                result = fs_fail(DOS_ENOEXEC);
                break;
            }
        }
    }
    int saved = dos_errno;
    // A program changes directories behind the layer's back. The kept
    // listings would see it; they are dropped all the same.
    if (dos_upper(cmd.words[0]) != "COPY") fs_dir_cache_clear();
    if (redirected) {
        // Output that could not be written fails the command.
        bool lost = std::ferror(redirected) != 0;
        if (std::fclose(redirected) != 0 || lost) {
            if (result == 0) {
                result = 1;
                saved = dos_errno ? dos_errno : DOS_EDISKFULL;
            }
        }
    } else if (out) {
        std::fflush(out);
    }
    dos_errno = saved;
    return result;
}
