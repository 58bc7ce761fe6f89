// An archive of a kit run as the installer runs it: the command
// interpreter of the host layer starts it in an empty directory of drive C:
// (a scratch directory of the host), and what it wrote is measured and
// removed again.
#include "kitpack/verify_archive.h"

#include <algorithm>
#include <cctype>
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

// Why the archive did not unpack, as the extractor said it (and the
// installer's log has it): its lines other than the progress of each file,
// the questions and the closing count; the last line when there are none.
std::string reason(const fs::path& output) {
    std::ifstream in(output, std::ios::binary);
    std::string line, last, why;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) continue;
        last = line;
        const std::string text = line.substr(line.find_first_not_of(' '));
        if (text.rfind("Extracting: ", 0) == 0 || text.rfind("Keeping: ", 0) == 0 ||
            text.rfind("Overwrite ", 0) == 0 || text.rfind("Archive not ", 0) == 0 ||
            text.find(" file(s) unpacked") != std::string::npos)
            continue;
        why += (why.empty() ? "" : "; ") + text;
    }
    return cp866::to_utf8(why.empty() ? last : why);
}

constexpr std::uint64_t largest_table_kept = 4u << 20;  // beyond it, only the part the checks read
constexpr std::uint64_t table_head_kept = 64u << 10;

// What the archive wrote below dir, in name order, with the bytes of the
// tables asked for.
std::vector<ArchiveMember> members_below(const fs::path& dir, const std::set<std::string>& tables) {
    std::vector<ArchiveMember> members;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        ArchiveMember m;
        std::string relative = it->path().lexically_relative(dir).string();
        for (char& c : relative) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        m.path = cp866::from_utf8(relative);
        m.size = it->file_size(ec);
        const std::size_t slash = m.path.rfind('\\');
        if (tables.count(slash == std::string::npos ? m.path : m.path.substr(slash + 1))) {
            std::ifstream in(it->path(), std::ios::binary);
            std::uint64_t keep = m.size > largest_table_kept ? table_head_kept : m.size;
            m.bytes.resize(keep);
            in.read(m.bytes.data(), static_cast<std::streamsize>(keep));
            m.bytes.resize(static_cast<std::size_t>(in.gcount()));
        }
        members.push_back(std::move(m));
    }
    std::sort(members.begin(), members.end(),
              [](const ArchiveMember& a, const ArchiveMember& b) { return a.path < b.path; });
    return members;
}

}  // namespace

ArchiveTrial try_archive(const std::string& name, const std::string& program, const fs::path& scratch_root,
                         const std::set<std::string>& tables) {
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
    if (trial.unpacked) trial.members = members_below(scratch_root / "TRIAL", tables);
    if (!trial.unpacked) {
        trial.problem = reason(scratch_root / "TRIAL.OUT");
        if (trial.problem.empty()) trial.problem = "it does not run (exit status " + std::to_string(result) + ")";
    }
    fs::remove_all(scratch_root / "TRIAL", ec);
    fs::remove(scratch_root / "TRIAL.OUT", ec);
    return trial;
}
