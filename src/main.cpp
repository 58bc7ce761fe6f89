// The program start: the host options first, then the installer (the DOS
// program) with its DOS arguments. The host layer is a library it links.
#include <cstdio>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/host.h"
#include "run/entry.h"

int main(int argc, char** argv) {
    HostOptions options;
    std::string error;
    if (parse_host_options(argc, argv, options, error) && options.help) {
        std::fputs(host_usage(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : exit_usage;
    }
    if (!error.empty() || !host_configure(options, error)) {
        std::fprintf(stderr, "start: %s\n", error.c_str());
        return exit_usage;
    }
    std::string program = host_program_path();
    std::vector<char*> dos_argv;
    dos_argv.push_back(program.data());
    for (auto& a : options.dos_args) dos_argv.push_back(a.data());
    dos_argv.push_back(nullptr);
    int status = installer_main(static_cast<int>(dos_argv.size()) - 1, dos_argv.data());
    if (status == exit_wrong_start) host_explain_wrong_start(options.dos_args);
    dos_exit(status);
}
