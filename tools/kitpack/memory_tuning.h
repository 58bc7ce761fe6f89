// kitpack build and verify go through thousands of files, and libarchive
// and zlib take and give back their buffers for each one: kept by the
// allocator instead of returned to the system every time, they cost no
// page faults (a build of 2,000 files made 80,000 without this).
#pragma once

#include <malloc.h>

inline void keep_freed_memory_for_reuse() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
}
