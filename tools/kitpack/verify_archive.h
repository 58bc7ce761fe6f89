// kitpack verify: an archive of the kit run as the installer runs it, into
// a scratch directory, to see whether it unpacks and what it writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

// A file the archive wrote.
struct ArchiveMember {
    std::string path;    // below the directory it unpacks into: DOS names, upper case, "\" between
    std::uint64_t size = 0;
    std::string bytes;   // the contents of a table the installer reads (the names asked for)
};

struct ArchiveTrial {
    bool unpacked = false;
    std::string problem;           // why it did not, in the extractor's own words (as the log has them)
    std::uint64_t kilobytes = 0;   // what it wrote, each file rounded up to a KB
    bool holds_its_program = false;  // a file under the name the installer runs it as
    std::vector<ArchiveMember> members;
};

// Runs the archive `name` of the diskette now in drive A: through the
// command interpreter, in an empty directory of drive C: (the host
// directory scratch_root), answering N to every question; what it wrote is
// removed afterwards. program: the name the installer gives the archive to
// run it (NAME.EXE), which a file of the archive must not have. The bytes
// of files whose names (upper case, CP866) are among tables are kept.
ArchiveTrial try_archive(const std::string& name, const std::string& program,
                         const std::filesystem::path& scratch_root, const std::set<std::string>& tables);
