// kitpack verify: an archive of the kit run as the installer runs it, into
// a scratch directory, to see whether it unpacks and what it writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct ArchiveTrial {
    bool unpacked = false;
    std::string problem;           // why it did not: the extractor's last words
    std::uint64_t kilobytes = 0;   // what it wrote, each file rounded up to a KB
    bool holds_its_program = false;  // a file under the name the installer runs it as
};

// Runs the archive `name` of the diskette now in drive A: through the
// command interpreter, in an empty directory of drive C: (the host
// directory scratch_root), answering N to every question; what it wrote is
// removed afterwards. program: the name the installer gives the archive to
// run it (NAME.EXE), which a file of the archive must not have.
ArchiveTrial try_archive(const std::string& name, const std::string& program,
                         const std::filesystem::path& scratch_root);
