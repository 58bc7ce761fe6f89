// A wrong start explained for the host: the DOS program's usage text speaks
// of batch files and DOS paths; the operator on Linux is also told which
// directory of which drive was looked in, what that drive is on the host,
// and how to map a kit onto it.
#include <cstdio>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "host/term/term_state.h"

void host_explain_wrong_start(const std::vector<std::string>& dos_args) {
    std::string program = host_program_path();   // "A:\START.EXE", "A:\DISK1\START.EXE"
    char letter = program[0];
    std::string directory = program.substr(0, program.rfind('\\'));
    if (directory.size() == 2) directory += '\\';
    std::string medium = host_medium_name(letter);
    std::string drive = std::string(1, letter) + ":";
    std::string holds = medium.empty() ? drive + " is not mapped" : drive + " is " + medium;
    std::string line;
    if (dos_args.empty()) {
        line = "found no installation description (*.###) in " + directory + " (" + holds +
               "); map the kit's diskette 1 with --drive " + drive + "=DIR --readonly " + std::string(1, letter);
    } else {
        line = "cannot enter the distribution directory " + dos_args[0] + " in " + directory + " (" + holds +
               "); name a directory there, or map the kit with --drive " + drive + "=DIR";
    }
    // After the DOS program's own line, not before it.
    std::fflush(dos_stdout());
    std::fflush(stdout);
    std::fprintf(stderr, "start: %s\n", one_line(line).c_str());
    std::fflush(stderr);
}
