// kitpack's input files, read whole.
#pragma once

#include <string>

// The whole of the file at path into out; false when it cannot be opened or
// reading it fails (a directory, an I/O error), so that a failed read is
// never taken for its content.
bool read_whole(const char* path, std::string& out);
