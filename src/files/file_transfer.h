// Moving the kit's files onto the target drive: the self-extracting
// archives, the plain files, and the package's start files in the root of
// the target drive. Every trace goes to standard output, that is the
// installation log.
#pragma once

#include <cstddef>
#include <span>

// Where the run takes its files from and where it puts them, as the run
// context holds them.
struct TransferPlaces {
    char source_letter;       // drive letter of the distribution
    const char* source_dir;   // its directory: "" or "\" for the root, or "\DISK1"
    char target_letter;       // drive letter of the installation
    const char* target_dir;   // the installation directory, "\KOVRA\"
    const char* current_dir;  // the package directory archives unpack into
};

// The path of an entry's file in the distribution directory: "A:\DISK1\name",
// or "A:\name" when the directory is the root ("" or "\"). false when it does
// not fit in path.
bool entry_source_path(std::span<char> path, char letter, const char* directory,
                       const char* name);

// Copies the archive `name` from the distribution into the package
// directory (current_dir on the target drive, which must be the current
// drive), runs it with `answer` ('Y' or 'N') to every question it asks, and
// removes it again. Returns only when the archive unpacked; otherwise the
// run ends with message 11 (the copy failed) or 7 (the archive failed),
// naming the archive.
void run_archive(const char* name, char answer, const TransferPlaces& places);

// Copies the plain file `name` from the distribution into the installation
// directory (target_dir), unless a file of that name is already there: an
// existing file is never overwritten. A file that is not in the
// distribution directory is left out silently (optional entries are not
// looked for). Any other failure leaves no file under the name and ends the
// run with message 11, naming the entry.
void copy_file(const char* name, const TransferPlaces& places);

// Copies the package's start files from the installation directory
// `directory` ("\KOVRA\") into the root of the target drive: kovra.com,
// kovra.ovl, kovra._62, kovra.622 and logotip.pcx, and, unless the root
// already holds a kovra.ins, kovra.ins, kovra.ovl, kovra.mem and kovra.me!.
// A start file missing in the installation directory is left out. A start
// file in the root is replaced whole or not at all; one that cannot be
// written ends the run with message 11, naming it. The root of the target
// drive stays current.
void install_start_files(const char* directory, char target_letter);
