// kitpack archive ARCHIVE INPUT... [--stub FILE]: writes a kit archive, the
// ZIP file that the installer's extractor unpacks into a package directory
// (archive_writer.h says how).
//
// A file INPUT is stored under its own name, a directory INPUT under its
// name with everything below it ("kitpack archive X.DAT payload/*" stores
// the contents of payload at the top). Dates are the files' own, or
// SOURCE_DATE_EPOCH for every entry when it is set. --stub puts FILE (a
// DOS program) in front of the ZIP. The archive is written under a
// temporary name beside ARCHIVE and renamed to it when complete.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kitpack/archive_writer.h"
#include "kitpack/commands.h"
#include "kitpack/source_date.h"

namespace {

[[noreturn]] void usage_exit() {
    std::fprintf(stderr, "usage: kitpack archive ARCHIVE INPUT... [--stub FILE]\n");
    std::exit(2);
}

}  // namespace

int kitpack_archive(int argc, char** argv) {
    const char* archive_path = nullptr;
    ArchiveOptions options;
    bool stub_given = false;
    std::vector<ArchiveInput> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--stub") {
            if (i + 1 >= argc || stub_given) usage_exit();
            options.stub = argv[++i];
            stub_given = true;
        } else if (arg.rfind("--stub=", 0) == 0 && !stub_given) {
            options.stub = argv[i] + 7;
            stub_given = true;
        } else if (!archive_path) {
            archive_path = argv[i];
        } else {
            inputs.push_back({arg, ""});
        }
    }
    if (!archive_path || inputs.empty()) usage_exit();
    std::string error;
    if (!source_date_epoch(options.fixed_time, error)) {
        std::fprintf(stderr, "kitpack archive: %s\n", error.c_str());
        return 2;
    }

    std::vector<ArchiveItem> items;
    if (!collect_archive_items(inputs, items, error) || !write_kit_archive(archive_path, items, options, error)) {
        std::fprintf(stderr, "kitpack archive: %s\n", error.c_str());
        return 1;
    }
    std::size_t files = 0;
    for (const auto& item : items) files += item.directory ? 0 : 1;
    std::printf("%s: %zu file(s), %llu bytes\n", archive_path, files,
                static_cast<unsigned long long>(archive_payload_bytes(items)));
    return 0;
}
