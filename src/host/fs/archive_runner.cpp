// Self-extracting archives found by the command interpreter.
#include "host/fs/fs_internal.h"

// The built-in extractor lands here; until then an archive cannot be run.
int host_run_archive(const std::string& /*host_path*/, const std::string& /*stdin_host_path*/) {
    dos_errno = DOS_ENOEXEC;
    return 1;
}
