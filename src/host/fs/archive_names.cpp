// Entry names of kit archives as DOS paths.
#include "host/fs/archive_names.h"

#include "host/fs/fs_internal.h"

namespace {

// Names DOS gives to devices, whatever the extension: writing "CON.TXT"
// on DOS writes to the screen.
bool is_device(std::string_view upper_base) {
    // Matched exactly, so callers must pass the base already in upper case, as dos_valid_83_name
    // does.
    static constexpr std::string_view devices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                                   "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
    for (auto d : devices)
        if (upper_base == d) return true;
    return false;
}

}  // namespace

bool dos_valid_83_name(std::string_view name) {
    std::string upper = dos_upper(name);
    // The base is everything before the first dot, or the whole name when there is none: "con.txt"
    // becomes "CON.TXT", then "CON", and is refused.
    return dos_valid_83(upper) && !is_device(upper.substr(0, upper.find('.')));
}

EntryNameProblem archive_entry_dos_path(std::string_view name, std::string& dos_path, bool& directory) {
    // On a refusal after earlier components were accepted, dos_path keeps those components, so use
    // it only when the result is none.
    dos_path.clear();
    directory = false;
    if (name.empty()) return EntryNameProblem::empty;
    if (name[0] == '\\' || name[0] == '/') return EntryNameProblem::absolute;
    if (name.size() >= 2 && name[1] == ':') return EntryNameProblem::drive;
    if (name.back() == '\\' || name.back() == '/') {
        directory = true;
        name.remove_suffix(1);
    }
    std::size_t start = 0;
    // Running to i == size lets the last component, which has no separator after it, be handled
    // too: "KOVRA/A.FRM" yields "KOVRA" at i=5 and "A.FRM" at i=11.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '\\' && name[i] != '/') continue;
        std::string_view part = name.substr(start, i - start);
        start = i + 1;
        if (part == "..") return EntryNameProblem::climbs;
        // The check above only looks at the second character, so a later component such as "A/C:X"
        // is caught here.
        if (part.find(':') != std::string_view::npos) return EntryNameProblem::drive;
        if (!dos_valid_83_name(part)) return EntryNameProblem::not_dos_name;
        if (!dos_path.empty()) dos_path += '\\';
        dos_path += dos_upper(part);
    }
    return EntryNameProblem::none;
}

const char* entry_name_problem_text(EntryNameProblem problem) {
    switch (problem) {
    case EntryNameProblem::none: return "";
    case EntryNameProblem::empty: return "has no name";
    case EntryNameProblem::absolute: return "starts at the root";
    case EntryNameProblem::drive: return "names a drive";
    case EntryNameProblem::climbs: return "climbs with \"..\"";
    case EntryNameProblem::not_dos_name: return "is not a DOS 8.3 name";
    }
    // Reached only for a value outside the enumerators.
    return "";
}
