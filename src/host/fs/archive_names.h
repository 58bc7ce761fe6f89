// The names a kit archive may give its entries: DOS paths relative to the
// directory it unpacks into, every component a valid 8.3 name. The
// extractor refuses an archive holding any other name before it writes
// anything, and kitpack refuses to make one.
#pragma once

#include <string>
#include <string_view>

enum class EntryNameProblem {
    none,
    empty,        // no name at all
    absolute,     // starts at a root ("\X", "/X")
    drive,        // names a drive ("C:X")
    climbs,       // a ".." component
    not_dos_name, // a component that is not a valid 8.3 name (too long, bad character, device)
};

// One component: 1-8 characters, optionally a dot and 1-3 more; none of
// the characters DOS refuses in names; not a device (CON, NUL, COM1...).
// Case does not matter. CP866 text.
bool dos_valid_83_name(std::string_view name);

// The DOS path of an entry name (CP866, "\" or "/" between components; a
// trailing separator marks a directory): components in upper case joined
// by "\" ("KOVRA\FORMS\A.FRM"). directory tells whether the name ended with
// a separator.
EntryNameProblem archive_entry_dos_path(std::string_view name, std::string& dos_path, bool& directory);

// Why a name was refused, for messages ("climbs with ..").
const char* entry_name_problem_text(EntryNameProblem problem);
