// kitpack: makes and reads the files of a kit.
#include <cstdio>
#include <cstring>

#include "kitpack/commands.h"

// The usage text goes to standard output for help, with status 0, and to standard error after a
// usage mistake, with status 2.
static const char* const usage_text =
    "usage: kitpack pack TEXT FILE | unpack FILE TEXT | check FILE\n"
    "       kitpack dbf FILE | table TEXT FILE | versions DIR\n"
    "       kitpack archive ARCHIVE INPUT... [--stub FILE]\n"
    "       kitpack verify DISK... (directories or images)\n"
    "       kitpack image DIR OUT.img [--size 1440|720|1200|360]\n"
    "       kitpack plan [--network server|workstation] KIT-DESCRIPTION TARGET-DIR\n"
    "       kitpack build MANIFEST OUTDIR [--images]\n"
    "       kitpack screens DUMP-DIR OUT.html | log FILE\n";

// A usage mistake: the usage on standard error, status 2.
static int usage() {
    std::fputs(usage_text, stderr);
    return 2;
}

// Each command gets argc - 1 and argv + 1, so its argv[0] is the command word: "kitpack log F"
// calls kitpack_log with argc 2 and argv {"log", "F"}.
int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const char* cmd = argv[1];
    if (!std::strcmp(cmd, "--help") || !std::strcmp(cmd, "-h") || !std::strcmp(cmd, "help")) {
        std::fputs(usage_text, stdout);
        // Help succeeds only if the text reached standard output; a failed write or flush gives
        // status 1.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (!std::strcmp(cmd, "dbf")) return kitpack_dbf(argc - 1, argv + 1);
    if (!std::strcmp(cmd, "verify")) return kitpack_verify(argc - 1, argv + 1);
    if (!std::strcmp(cmd, "table")) return kitpack_table(argc - 1, argv + 1);
    if (!std::strcmp(cmd, "image")) return kitpack_image(argc - 1, argv + 1);
    if (!std::strcmp(cmd, "versions")) return kitpack_versions(argc - 1, argv + 1);
    if (!std::strcmp(cmd, "archive")) return kitpack_archive(argc - 1, argv + 1);
    if (!std::strcmp(cmd, "plan")) return kitpack_plan(argc - 1, argv + 1);
    if (!std::strcmp(cmd, "screens")) return kitpack_screens(argc - 1, argv + 1);
    if (!std::strcmp(cmd, "log")) return kitpack_log(argc - 1, argv + 1);
    if (!std::strcmp(cmd, "build")) return kitpack_build(argc - 1, argv + 1);
    // These three commands share one handler, which receives the command word as its argv[0].
    if (!std::strcmp(cmd, "pack") || !std::strcmp(cmd, "unpack") || !std::strcmp(cmd, "check"))
        return kitpack_description(argc - 1, argv + 1);
    // An unknown command word is a usage mistake.
    return usage();
}
