// DOS error numbers of failing host calls.
#include <cerrno>

#include "host/fs/fs_internal.h"
#include "host/host_internal.h"

// Host errno to the DOS numbering of dos.h. A missing entry is "file not
// found" here; callers that know a directory on the way is missing report 3
// themselves. Anything without a DOS counterpart is 14 ("Unknown error").
int dos_errno_for(int host_errno) {
    switch (host_errno) {
    case 0: return DOS_EZERO;
    case ENOENT: return DOS_ENOFILE;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return DOS_ENOPATH;
    case EACCES: case EPERM: case EROFS: case ENOTEMPTY: case EBUSY: case EISDIR:
    case ETXTBSY: return DOS_EACCES;
    case EMFILE: case ENFILE: return DOS_EMFILE;
    case EBADF: return DOS_EBADF;
    case ENOMEM: return DOS_ENOMEM;
    case EINVAL: return DOS_EINVAL;
    case E2BIG: return DOS_E2BIG;
    case ENOEXEC: return DOS_ENOEXEC;
    case EXDEV: return DOS_ENOTSAM;
    case EEXIST: return DOS_EEXIST;
    case ENOSPC: case EDQUOT: return DOS_EDISKFULL;
    default: return 14;
    }
}

int host_set_dos_errno_from_errno() {
    dos_errno = dos_errno_for(errno);
    return dos_errno;
}

int fs_fail(int dos_error) {
    dos_errno = dos_error;
    return -1;
}
