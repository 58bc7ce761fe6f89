// kitpack verify: what one road of entry processing (a new installation or
// an update) does on the target, step by step: the directories it makes,
// the archives it runs and where, and every file that lands, with the
// archive or plain file it came from. The checks of what the installer
// itself reads or writes afterwards run over it: the network mark and the
// version record of the key table, the rows of paths.dbf that year and
// month directories are named from, and files under the installer's
// scratch names.
#pragma once

#include <string>
#include <vector>

#include "kitpack/verify_archive.h"
#include "kitpack/verify_tables.h"
#include "run/description.h"

struct WalkStep {
    enum Kind { directory, archive_run, landed } kind;
    int entry = 0;           // the entry of the description
    int disk = 0;            // the diskette the file came from (archive_run, landed)
    std::string source;      // the kit's file: the archive or plain file (CP866, as the description names it)
    std::string dir;         // made / unpacked into / landed in: a DOS path, upper case, "\X\Y" ("" the root)
    std::string name;        // landed: its name in dir; archive_run: the archive's name (upper case)
    int dir_kind = 0;        // directory: 3 a year, 2 a month directory, 0 plain
    std::string read_from;   // directory of a year or month: where paths.dbf is read
    const ArchiveMember* member = nullptr;   // landed from an archive
    char answer = 'N';       // landed: Y replaces a file already there, N keeps it (a plain copy too)
};

struct InstallWalk {
    bool update = false;
    std::string target;      // the installation directory, as dir above
    std::vector<WalkStep> steps;
};

// A DOS path as the walks compare them: upper case, one backslash between
// components, none at the end; empty names vanish.
std::string walk_path(const std::string& path);
// dir joined with a relative path (components separated by "\").
std::string walk_join(const std::string& dir, const std::string& relative);
// The name an archive runs under: its name before the first dot (at most
// eight characters) and ".EXE", upper case.
std::string archive_program_name(const std::string& archive);

enum class Severity { problem, warning, note };

struct WalkFinding {
    int disk;
    std::string file;   // CP866
    std::string text;   // UTF-8
    Severity severity;
};

// Runs the checks over a walk of description d (named description_file on
// disk 1) and adds what they find.
void check_walk(const InstallWalk& walk, const InstallDescription& d, const std::string& description_file,
                TableDesk& desk, std::vector<WalkFinding>& findings);
