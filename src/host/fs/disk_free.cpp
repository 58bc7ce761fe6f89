// Free space in the form DOS reports it.
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>

#include "host/fs/fs_internal.h"

// Doubles the sectors per cluster from 1 up to 64 until the free clusters fit in 65535. For
// example, 100 MiB free (104857600 bytes) gives 204800 clusters at 1 sector and 102400 at 2, then
// 51200 at 4, so clusters are 2048 bytes.
DosDiskFree dos_disk_free_from_bytes(std::uint64_t free_bytes, std::uint64_t total_bytes) {
    constexpr std::uint64_t sector = 512, max_clusters = 65535;
    unsigned sectors = 1;
    while (sectors < 64 && free_bytes / (sector * sectors) > max_clusters) sectors *= 2;
    std::uint64_t cluster = sector * sectors;
    std::uint64_t avail = std::min(free_bytes / cluster, max_clusters);
    // Total is capped like avail but never reported below it, even when free space exceeds the
    // volume's size.
    std::uint64_t total = std::max(std::min(total_bytes / cluster, max_clusters), avail);
    DosDiskFree out{};
    out.avail_clusters = static_cast<unsigned>(avail);
    out.total_clusters = static_cast<unsigned>(total);
    out.bytes_per_sector = static_cast<unsigned>(sector);
    out.sectors_per_cluster = sectors;
    return out;
}

int dos_getdiskfree(unsigned drive, DosDiskFree* info) {
    // Drive 0 is the current drive; others count from 1, so 1 is A:.
    int d = drive == 0 ? fs_current_drive : static_cast<int>(drive) - 1;
    if (d < 0 || d >= drive_count || !fs_drive_ready(d)) return fs_fail(DOS_EINVDRV);
    // A diskette image reports its own volume, as DOS reads it.
    DosDiskFree image{};
    if (fs_image_space(fs_drives[d].media[fs_drives[d].medium], image)) {
        if (info) *info = image;
        return 0;
    }
    struct statvfs vfs {};
    if (statvfs(fs_drive_root(d).c_str(), &vfs) != 0) return fs_fail(dos_errno_for(errno));
    std::uint64_t free_bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    std::uint64_t total_bytes = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    // The configured cap lowers only the free space; the total is still the host's.
    if (fs_drives[d].free_capped)
        free_bytes = std::min<std::uint64_t>(free_bytes, std::uint64_t{fs_drives[d].free_kb} * 1024);
    // With a null info, the call only checks that the drive can be reached.
    if (info) *info = dos_disk_free_from_bytes(free_bytes, total_bytes);
    return 0;
}
