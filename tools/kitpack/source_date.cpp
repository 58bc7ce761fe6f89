// SOURCE_DATE_EPOCH read once: the moment and the time zone it implies.
#include "kitpack/source_date.h"

#include <charconv>
#include <cstdlib>

bool source_date_epoch(std::optional<std::time_t>& moment, std::string& error) {
    moment.reset();
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (!text || !*text) return true;
    long long seconds = 0;
    const char* end = text + std::char_traits<char>::length(text);
    auto [stop, ec] = std::from_chars(text, end, seconds);
    if (ec != std::errc() || stop != end || seconds < 0) {
        error = std::string("SOURCE_DATE_EPOCH is not a number of seconds since 1970: \"") + text + "\"";
        return false;
    }
    moment = static_cast<std::time_t>(seconds);
    // Dates are written as local time, as DOS keeps them; UTC makes them
    // the same on every machine. mtools, started for images, inherits it.
    setenv("TZ", "UTC0", 1);
    tzset();
    return true;
}
