// The free-space check of the plan.
#include <cstdint>
#include <cstdio>

#include "host/dos.h"
#include "run/plan.h"

// Example: 1000 free clusters of 8 sectors of 512 bytes make 4,096,000 bytes, and the shift by 10
// divides by 1024, giving 4000 KB.
std::int32_t free_kb_of(const DosDiskFree& info) {
    std::uint64_t kb = (std::uint64_t{info.avail_clusters} * info.bytes_per_sector *
                        info.sectors_per_cluster) >> 10;
    return kb > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(kb);
}

int check_free_space(int drive, std::int32_t required_kb, std::int32_t* free_kb) {
    DosDiskFree info{};
    // Drive 0 is A here, while the call counts A as 1, hence the added one.
    if (dos_getdiskfree(static_cast<unsigned>(drive + 1), &info) != 0) {
        dos_printf("diskfree error %d\n", dos_errno);
        *free_kb = -1;
        return plan_check_passed;
    }
    *free_kb = free_kb_of(info);
    return *free_kb >= required_kb ? plan_check_passed : 1;
}
