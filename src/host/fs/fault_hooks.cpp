// Test-only write faults, set by environment variables of the host process
// (a kit cannot set them: it reaches only the DOS environment):
//
//   KIT_TEST_DISK_FULL=L:BYTES[,L:BYTES...]  writes on drive L fail with
//       "disk full" once BYTES bytes have been written there in this run;
//   KIT_TEST_FAIL_WRITE_OP=N   the N-th write-like operation fails with
//       "disk full";
//   KIT_TEST_KILL_AT_WRITE_OP=N   at the N-th write-like operation the
//       program ends at once, as kill -9 would (nothing flushed, nothing
//       restored);
//   KIT_TEST_WRITE_OP_LOG=FILE   appends "N OPERATION DOS-PATH" for every
//       write-like operation, so a test can see how many there are.
//
// Write-like operations: creating a file (or truncating one), each write,
// renaming, deleting a file or a directory, making a directory, changing
// attributes or a date, and closing a file that was written. The counts
// live in memory shared with child processes forked by the layer, so an
// operation there counts in the same sequence, and the kill ends the
// program that was started as well as the child.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/fs/fs_internal.h"

namespace {

struct SharedCounts {
    std::atomic<unsigned long> operations;
    std::atomic<unsigned long long> written[drive_count];
    pid_t program;  // the process that read the settings
};

struct Plan {
    bool active = false;
    long long disk_full_after[drive_count];  // -1: no limit
    unsigned long fail_at = 0;
    unsigned long kill_at = 0;
    int log_fd = -1;
};

Plan plan;
SharedCounts* counts = nullptr;

const char* const op_names[] = {"create", "write", "rename", "remove", "mkdir", "attributes", "close"};

constexpr int exit_bad_setting = 2;  // as for a bad host option

[[noreturn]] void bad_setting(const char* name, const char* value) {
    std::fprintf(stderr, "%s=%s is not a valid setting\n", name, value);
    std::fflush(stderr);
    _exit(exit_bad_setting);
}

bool parse_count(std::string_view text, unsigned long long& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

unsigned long operation_number(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return 0;
    unsigned long long n = 0;
    if (!parse_count(value, n) || n == 0) bad_setting(name, value);
    return static_cast<unsigned long>(n);
}

void read_disk_full(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return;
    std::string_view rest = value;
    while (!rest.empty()) {
        std::string_view item = rest.substr(0, rest.find(','));
        rest.remove_prefix(std::min(rest.size(), item.size() + 1));
        unsigned long long bytes = 0;
        char letter = item.empty() ? '\0' : dos_upper_char(item[0]);
        if (item.size() < 3 || letter < 'A' || letter > 'Z' || item[1] != ':' || !parse_count(item.substr(2), bytes))
            bad_setting(name, value);
        plan.disk_full_after[letter - 'A'] = static_cast<long long>(bytes);
    }
}

}  // namespace

void fs_faults_reset() {
    if (plan.log_fd >= 0) close(plan.log_fd);
    plan = Plan{};
    for (auto& limit : plan.disk_full_after) limit = -1;
    read_disk_full("KIT_TEST_DISK_FULL");
    plan.fail_at = operation_number("KIT_TEST_FAIL_WRITE_OP");
    plan.kill_at = operation_number("KIT_TEST_KILL_AT_WRITE_OP");
    if (const char* log = std::getenv("KIT_TEST_WRITE_OP_LOG")) {
        plan.log_fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (plan.log_fd < 0) bad_setting("KIT_TEST_WRITE_OP_LOG", log);
    }
    bool limits = false;
    for (long long limit : plan.disk_full_after) limits = limits || limit >= 0;
    plan.active = limits || plan.fail_at || plan.kill_at || plan.log_fd >= 0;
    if (!plan.active) return;
    if (!counts) {
        void* page = mmap(nullptr, sizeof(SharedCounts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) bad_setting("KIT_TEST_*", "(no shared memory for the counts)");
        counts = new (page) SharedCounts{};
    }
    counts->operations = 0;
    for (auto& w : counts->written) w = 0;
    counts->program = getpid();
}

bool fs_faults_active() { return plan.active; }

bool fs_fault_before(WriteOp op, int /*drive*/, std::string_view what) {
    if (!plan.active) return false;
    unsigned long n = ++counts->operations;
    if (plan.log_fd >= 0) {
        std::string line = std::to_string(n) + " " + op_names[static_cast<int>(op)] + " " + std::string(what) + "\n";
        (void)!write(plan.log_fd, line.data(), line.size());
    }
    if (n == plan.kill_at) {
        if (counts->program != getpid()) kill(counts->program, SIGKILL);
        raise(SIGKILL);
    }
    if (n == plan.fail_at) {
        errno = ENOSPC;
        return true;
    }
    return false;
}

std::size_t fs_fault_write_allowance(int drive, std::size_t n) {
    if (!plan.active || drive < 0 || drive >= drive_count || plan.disk_full_after[drive] < 0) return n;
    auto limit = static_cast<unsigned long long>(plan.disk_full_after[drive]);
    unsigned long long used = counts->written[drive];
    unsigned long long left = used >= limit ? 0 : limit - used;
    return left < n ? static_cast<std::size_t>(left) : n;
}

void fs_fault_count_written(int drive, std::size_t n) {
    if (plan.active && drive >= 0 && drive < drive_count) counts->written[drive] += n;
}
