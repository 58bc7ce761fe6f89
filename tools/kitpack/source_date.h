// SOURCE_DATE_EPOCH, the reproducible-builds convention: when it is set,
// what kitpack makes carries that moment as every date instead of the
// files' own, and dates are taken in UTC so that the bytes do not depend
// on the machine's time zone.
#pragma once

#include <ctime>
#include <optional>
#include <string>

// The moment SOURCE_DATE_EPOCH names (nullopt when unset or empty); false
// with why when it is not a number of seconds since 1970. When it is set,
// the process's time zone becomes UTC.
bool source_date_epoch(std::optional<std::time_t>& moment, std::string& error);
