// The path routines every layer of the installer shares: the walk into a
// directory from the root of the current drive, the making of a path, the
// presence test of a file by name, and two edits of path and name texts.
// They are written on the DOS services of dos.h alone.
#pragma once

#include <cstddef>
#include <span>

// Walks into a directory from the root of the current drive, component by
// component (empty components skipped); 0, or the nonzero result of the
// change that failed, with the current directory where the walk stopped.
// An empty path leaves the root current. A path longer than 63 characters
// is refused before anything is walked.
[[nodiscard]] int enter_path(const char* path);
// Creates the missing directories of path below the root of the current
// drive and returns to the root; 0, or the nonzero result of the creation
// that failed.
[[nodiscard]] int make_path(const char* path);
// true when a file (not a directory) of that name is in the current
// directory or in the root of the current drive: what a search along PATH
// finds while PATH is ";".
[[nodiscard]] bool search_file(const char* name);
// true when a path can stand on a command line of the command interpreter
// as one word, unchanged: no blank, control character, quote or character
// it reads as redirection or a pipe.
[[nodiscard]] bool is_command_safe(const char* path);
// Inserts text into the text held in destination at position (beyond its
// end: appended). false, with nothing changed, when the result and its
// terminator would not fit in the destination buffer.
bool insert_text(const char* text, std::span<char> destination, int position);
// Overwrites the end of name with the decimal digits of number (at most
// six), the last digit in the name's last place: G1999 with 1998 gives
// G1998. false, with nothing changed, when the name is shorter than the
// digits.
bool patch_trailing_digits(char* name, long number);
// true when path names directory itself or anything below it. Both are
// full DOS paths ("C:\KOVRA\DATA"); letters compare without regard to ASCII
// case, "." and ".." components are resolved and a trailing backslash does
// not count, so C:\KOVRA2 is not inside C:\KOVRA but C:\KOVRA\..\KOVRA\X is.
[[nodiscard]] bool dos_path_inside(const char* path, const char* directory);
// Replaces the file at path with size bytes of data all at once (through
// dos_fopen_atomic). 0, or -1 with the old file (if any) left as it was
// when the new content could not be written whole.
[[nodiscard]] int dos_replace_file(const char* path, const void* data, std::size_t size);
