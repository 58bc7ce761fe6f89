// The system clock: local time, or a fixed start moment that moves on with
// real time (interactive runs) or only through speaker delays (scripted and
// headless runs, so that every screen is reproducible).
#include <cstdio>
#include <ctime>

#include "host/bios.h"
#include "host/term/term_state.h"

namespace {
enum class ClockKind { local, fixed_real, fixed_virtual };
ClockKind clock_kind = ClockKind::fixed_virtual;
long long start_seconds = 0;      // calendar seconds without zones (timegm scale)
long long elapsed_ms = 0;         // virtual time added by speaker delays
timespec started_at{};            // for fixed_real

long long monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// The present moment in milliseconds of a zone-less calendar.
long long now_ms() {
    switch (clock_kind) {
    case ClockKind::local: {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::tm local{};
        time_t t = now.tv_sec;
        localtime_r(&t, &local);
        return static_cast<long long>(timegm(&local)) * 1000 + now.tv_nsec / 1000000;
    }
    case ClockKind::fixed_real:
        return start_seconds * 1000 + monotonic_ms() -
               (started_at.tv_sec * 1000LL + started_at.tv_nsec / 1000000);
    case ClockKind::fixed_virtual:
        break;
    }
    return start_seconds * 1000 + elapsed_ms;
}
}  // namespace

bool parse_clock_text(const std::string& text, long long& seconds, std::string& error) {
    int y, mo, d, h, mi, s;
    char tail;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6 ||
        y < 1980 || y > 2099 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 ||
        mi > 59 || s < 0 || s > 59) {
        error = "bad --clock \"" + text + "\" (expected \"YYYY-MM-DD HH:MM:SS\", years 1980-2099)";
        return false;
    }
    static const int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > month_days[mo - 1] + (mo == 2 && leap ? 1 : 0)) {
        error = "bad --clock \"" + text + "\" (no such day)";
        return false;
    }
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    seconds = timegm(&tm);
    return true;
}

void clock_use_local_time() { clock_kind = ClockKind::local; }

void clock_start_at(long long seconds, bool is_virtual) {
    clock_kind = is_virtual ? ClockKind::fixed_virtual : ClockKind::fixed_real;
    start_seconds = seconds;
    elapsed_ms = 0;
    clock_gettime(CLOCK_MONOTONIC, &started_at);
}

long long clock_now_ms() { return now_ms(); }

bool clock_is_virtual() { return clock_kind == ClockKind::fixed_virtual; }

void clock_advance_ms(unsigned ms) {
    if (clock_kind == ClockKind::fixed_virtual) elapsed_ms += ms;
}

void dos_gettime(DosDateTime* out) {
    time_t t = static_cast<time_t>(now_ms() / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    *out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
            tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// The PC's timer runs at 1193180 Hz divided by 65536: about 18.2 ticks a second.
std::uint32_t bios_ticks() {
    long long ms = now_ms() % 86400000LL;
    if (ms < 0) ms += 86400000LL;
    return static_cast<std::uint32_t>(ms * 1193180LL / (65536LL * 1000));
}
