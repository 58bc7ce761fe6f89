// Writing a kit archive: the ZIP file that the installer's extractor
// unpacks into a package directory, shared by kitpack archive and kitpack
// build.
//
// Every name must be a DOS 8.3 name with a CP866 form; it is stored in
// upper case, in CP866, with "/" between components, deflated at level 6
// (zip's own default), with a DOS date (1980 to 2107, even seconds).
// Entries come in the order collected: the inputs as given, each directory
// before its contents and its contents in name order, so the same inputs
// give the same archive. A stub (a DOS program) may stand in front of the
// ZIP; the ZIP's offsets then count from the start of the whole file, so
// standard tools read it without complaint.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ArchiveItem {
    std::filesystem::path host;  // the file or directory on this machine
    std::string zip_name;        // CP866, "/" between components, "/" at the end of a directory
    std::string dos_path;        // CP866, upper case, "\" between components
    bool directory = false;
    struct stat st {};
};

// An input of the archive: a file stored under `name`, or a directory
// stored under `name` with everything below it; an empty name takes the
// host file's own name.
struct ArchiveInput {
    std::filesystem::path host;
    std::string name;  // UTF-8
};

struct ArchiveOptions {
    std::string stub;                         // a program put in front; "" for none
    std::optional<std::time_t> fixed_time;    // every entry dated so instead of its file's date
    bool durable = true;                      // on the disk before it takes its name
};

// Collects the inputs and everything below them, refusing a name that is
// not a DOS 8.3 name, a name given twice, links to directories, special
// files and files too large for DOS; false with "HOST-PATH: why".
bool collect_archive_items(const std::vector<ArchiveInput>& inputs, std::vector<ArchiveItem>& items,
                           std::string& error);

// Writes the archive to path whole (a temporary file beside it, renamed
// when complete); false with a one-line reason, the old file left as it was.
bool write_kit_archive(const std::string& path, const std::vector<ArchiveItem>& items,
                       const ArchiveOptions& options, std::string& error);

// The bytes of the files among items.
std::uint64_t archive_payload_bytes(const std::vector<ArchiveItem>& items);

// The moment a DOS date of t stands for: within DOS's years (1980 to 2107)
// and rounded down to even seconds, in local time.
std::time_t dos_time_of(std::time_t t);
