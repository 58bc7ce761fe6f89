// The built-in extractor of the kit's self-extracting archives: a ZIP file,
// with or without a program in front of it, unpacked into the DOS current
// directory through the layer's own file services.
//
// The whole archive is read and every entry checked before anything is
// written: a name that is not a DOS path below the current directory (see
// archive_names.h), a link, an encrypted entry or a damaged directory makes
// it fail with nothing written. The overwrite questions are asked next, one
// answer line each from the answers. Then every file is unpacked under a
// temporary name in its directory; only when all of them are complete are
// they renamed to their own names, so a damaged entry, a CRC error or a
// full disk leaves the directory as it was (directories made for the
// archive are removed again).
#pragma once

#include <cstdio>
#include <string>

// Exit statuses of the extractor.
enum ExtractStatus {
    extract_ok = 0,
    extract_damaged = 1,      // not a ZIP, truncated, CRC error, unsupported or encrypted data
    extract_refused = 2,      // an entry name or kind that may not be unpacked
    extract_write_failed = 3, // a file or directory that cannot be made or written (full disk)
};

// Unpacks the archive open as archive_fd (a regular file, read from its
// start twice; it stays open) into the DOS current directory. answers_fd:
// where the answers to "Overwrite NAME (Y/N)?" are read, one line each (-1:
// none, every answer is N). out: one line per file, the questions and what
// went wrong (CP866 text, "\n" line ends). dos_error, when given: the DOS
// error number of what could not be written (39 for a full disk), 0 when
// nothing failed or the failure was not a write.
ExtractStatus extract_archive(int archive_fd, int answers_fd, std::FILE* out, int* dos_error = nullptr);
