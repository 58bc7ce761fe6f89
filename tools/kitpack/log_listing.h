// The installation log as kitpack log prints it: UTF-8 with LF line ends,
// control characters shown as ^X, the other records as written and every
// error record spelled out (message number in decimal, the Type as written,
// the system error, the prompt mode, the context line, the text).
#pragma once

#include <string>

std::string log_listing(const std::string& raw);
