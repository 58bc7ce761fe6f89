// How kitpack names a line of its input in a refusal or a warning: "line N:
// why", the one form that makers of kits and the fuzz targets look for.
#pragma once

#include <string>

inline std::string at_line(long line, const std::string& why) {
    return "line " + std::to_string(line) + ": " + why;
}
