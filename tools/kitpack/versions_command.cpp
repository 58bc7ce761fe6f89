// kitpack versions DIR: what the installer would read from the version
// tables of an installed package in the host directory DIR, for the people
// who support installations. DIR is mapped read-only as drive C:, so the
// installation is never touched; the installer's temporary copy is made on
// a scratch drive D: instead.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/dos.h"
#include "host/host_internal.h"
#include "host/kit_format.h"
#include "kitpack/commands.h"
#include "preserve/version_records.h"

namespace {

struct VersionTable {
    const char* name;
    const char* key;
};

constexpr VersionTable version_tables[] = {
    {"stand55b.dbf", "1  "},
    {"stand55a.dbf", "17 "},
    {"stand55z.dbf", "2  "},
};

// "scrambled", "plain", or "no table" from the table's first byte.
const char* storage_of(const char* path) {
    std::FILE* f = dos_fopen(path, "rb");
    if (!f) return "no table";
    int first = std::fgetc(f);
    std::fclose(f);
    return first == (3 ^ kit_scramble_key) ? "scrambled" : "plain";
}

const char* meaning_of(int version) {
    if (version == 63) return "no table";
    if (version < 0) return "unreadable, or no record with the key";
    return "version";
}

}  // namespace

int kitpack_versions(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kitpack versions DIR\n");
        return 2;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(argv[1], ec)) {
        std::fprintf(stderr, "kitpack versions: %s is not a directory\n", argv[1]);
        return 1;
    }
    char scratch_template[] = "/tmp/kitpack-versions-XXXXXX";
    const char* scratch = mkdtemp(scratch_template);
    if (!scratch) {
        std::fprintf(stderr, "kitpack versions: no scratch directory\n");
        return 1;
    }

    host_fs_reset();
    std::string error;
    int status = 0;
    if (!host_add_medium('C', argv[1], error) || !host_add_medium('D', scratch, error)) {
        std::fprintf(stderr, "kitpack versions: %s\n", error.c_str());
        status = 1;
    } else {
        host_set_readonly('C');
        dos_setdisk(3);
        dos_chdir("D:\\");
        std::printf("%s\n", argv[1]);
        for (const VersionTable& t : version_tables) {
            std::string path = std::string("C:\\") + t.name;
            int version = read_installed_version(path.c_str(), t.key);
            std::printf("%-13s key \"%s\"  %3d  %-9s  %s\n", t.name, t.key, version,
                        storage_of(path.c_str()), meaning_of(version));
        }
    }
    fs::remove_all(scratch, ec);
    return status;
}
