// kitpack's outputs are written whole or not at all, through the host's
// all-at-once outputs (host/output_file.h): a temporary file beside the
// output, on the disk before it is renamed over it. A device such as
// /dev/null is written in place, a link is followed. A failure leaves the
// file as it was.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "host/output_file.h"

// write(fd) fills the output (a regular file open for reading and writing,
// or the device itself) and returns false after saying why on standard
// error; what names the command in messages.
template <class Write>
bool replace_file_atomically(const char* what, const std::string& path, Write write) {
    OutputFile out;
    if (!output_open(out, path)) {
        std::fprintf(stderr, "%s: %s\n", what, out.error.c_str());
        return false;
    }
    out.durable = true;
    if (!write(out.fd)) {
        output_discard(out);
        return false;
    }
    if (output_commit(out)) return true;
    std::fprintf(stderr, "%s: %s\n", what, out.error.c_str());
    return false;
}

// bytes as the whole of path; false with a message beginning with the path.
inline bool write_output_file(const std::string& path, std::string_view bytes, std::string& error) {
    return output_whole_file(path, bytes, error, true);
}
