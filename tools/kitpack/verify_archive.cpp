// An archive of a kit run as the installer runs it: the command
// interpreter of the host layer starts it in an empty directory of drive C:
// (a scratch directory of the host), and what it wrote is measured and
// removed again.
#include "kitpack/verify_archive.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/cp866.h"
#include "host/dos.h"
#include "host/dos_paths.h"

namespace fs = std::filesystem;

namespace {

constexpr char trial_directory[] = "\\TRIAL";
constexpr char trial_output[] = "C:\\TRIAL.OUT";

std::uint64_t kilobytes_below(const fs::path& dir) {
    std::uint64_t kb = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) kb += (it->file_size(ec) + 1023) / 1024;
    return kb;
}

// The last line the archive wrote that says something.
std::string last_words(const fs::path& output) {
    std::ifstream in(output, std::ios::binary);
    std::string line, last;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) last = line;
    }
    return cp866::to_utf8(last);
}

}  // namespace

ArchiveTrial try_archive(const std::string& name, const std::string& program, const fs::path& scratch_root) {
    ArchiveTrial trial;
    std::error_code ec;
    fs::remove_all(scratch_root / "TRIAL", ec);
    dos_setdisk(dos_drive_c);
    if (make_path(trial_directory) != 0 || enter_path(trial_directory) != 0) {
        trial.problem = "the scratch directory cannot be made";
        return trial;
    }
    std::string command = "A:\\" + name + " >" + trial_output;
    int result = dos_system(command.c_str());
    dos_chdir("\\");
    trial.unpacked = result == 0;
    trial.kilobytes = kilobytes_below(scratch_root / "TRIAL");
    std::string in_trial = std::string("C:") + trial_directory + "\\" + program;
    unsigned attrib = 0;
    trial.holds_its_program = dos_getfileattr(in_trial.c_str(), &attrib) == 0;
    if (!trial.unpacked) {
        trial.problem = last_words(scratch_root / "TRIAL.OUT");
        if (trial.problem.empty()) trial.problem = "it does not run (exit status " + std::to_string(result) + ")";
    }
    fs::remove_all(scratch_root / "TRIAL", ec);
    fs::remove(scratch_root / "TRIAL.OUT", ec);
    return trial;
}
