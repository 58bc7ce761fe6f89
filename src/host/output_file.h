// Files the program and its tools write for the user (screen dumps, the WAV
// file, kitpack's outputs) are replaced all at once: the data goes to a
// temporary file beside the target, which is renamed over it only when
// every byte is written, so a failure never leaves a good file truncated.
// A target that is no regular file (/dev/null, a pipe, a terminal) is
// written in place; a symbolic link is followed to the file it names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct OutputFile {
    std::string path;       // the file as it will be in the end
    std::string temporary;  // where the data goes first ("" when written in place)
    int fd = -1;            // open for reading and writing; -1 once committed or discarded
    bool failed = false;    // a write failed; commit will not replace the file
    bool durable = false;   // commit waits until the data is on the disk
    std::string error;      // why, in one line beginning with the file's name
};

// Opens the output of path; false with out.error when it cannot be written
// (a directory, a missing directory, no permission).
bool output_open(OutputFile& out, const std::string& path);
// Appends bytes; false (and out.failed) when they could not all be written.
bool output_write(OutputFile& out, const void* data, std::size_t size);
// Flushes, closes and renames into place; false with out.error when any
// step failed, in which case the old file is kept and the temporary removed.
bool output_commit(OutputFile& out);
// Abandons the output: the temporary is removed, the old file kept.
void output_discard(OutputFile& out);

// The whole of data as the file path; false with error.
bool output_whole_file(const std::string& path, std::string_view data, std::string& error, bool durable = false);
