// The checks of what a road of entry processing leaves for the installer's
// own later steps: completion's network mark, the next update's version
// record, the year and month directories, and the installer's scratch names.
#include "kitpack/verify_walk.h"

#include <map>

#include "host/cp866.h"
#include "host/dos_string.h"
#include "preserve/previous_version.h"
#include "preserve/version_records.h"
#include "run/entries.h"

namespace {

constexpr char answer_file[] = "ECHO.ECH";   // where the installer writes an archive's answers
constexpr int kind_year = 3, kind_month = 2;

std::string upper(std::string s) {
    for (char& c : s) c = dos_toupper(c);
    return s;
}

std::string shown(const std::string& dir) { return cp866::to_utf8(dir.empty() ? "\\" : dir); }

// The tables completion marks: the key table, or both form tables of a
// kit of document forms.
std::vector<std::string> marked_tables(const InstallDescription& d) {
    if (dos_stricmp(d.key_table, "dok") == 0) return {"STAND55D.DBF", "STAND55O.DBF"};
    return {upper(d.key_table)};
}

class Checker {
public:
    Checker(const InstallWalk& walk, const InstallDescription& d, const std::string& description_file,
            TableDesk& desk, std::vector<WalkFinding>& findings)
        : walk_(walk), d_(d), description_(description_file), desk_(desk), findings_(findings) {}
    void run();

private:
    const InstallWalk& walk_;
    const InstallDescription& d_;
    const std::string& description_;
    TableDesk& desk_;
    std::vector<WalkFinding>& findings_;
    // The file each path holds so far in this road: the step that wrote it.
    std::map<std::string, const WalkStep*> holds_;

    void add(const WalkStep& s, const std::string& text, Severity severity = Severity::problem) {
        findings_.push_back({s.disk, s.source, text, severity});
    }
    void add_to_description(const std::string& text, Severity severity = Severity::problem) {
        findings_.push_back({1, description_, text, severity});
    }
    std::string entry_text(const WalkStep& s) const {
        return "entry " + std::to_string(s.entry) + " " + cp866::to_utf8(d_.entry_names[s.entry]);
    }
    void year_or_month(const WalkStep& s);
    void key_table(const WalkStep& s);
    void scratch_names(std::size_t run);
};

void Checker::year_or_month(const WalkStep& s) {
    const bool year = s.dir_kind == kind_year;
    std::string row = cp866::to_utf8(year ? current_year_key : current_month_key);
    row.erase(row.find_last_not_of(' ') + 1);   // the key as padded to its field
    auto paths = holds_.find(walk_join(s.read_from, "PATHS.DBF"));
    if (paths == holds_.end() || !paths->second->member) {
        // An update reads the paths.dbf of the installation it is laid over.
        if (!walk_.update)
            add_to_description(entry_text(s) + ": a " + (year ? "year" : "month") + " directory is named from the row \"" +
                               row + "\" of paths.dbf in " + shown(s.read_from) +
                               ", and no archive has put paths.dbf there by then; the installer stops with message 1");
        return;
    }
    const WalkStep& from = *paths->second;
    int value = 0;
    if (!desk_.number(from.member->bytes, year ? current_year_key : current_month_key, value) || value == 0)
        add(from, "PATHS.DBF has no row \"" + row + "\" with a number in field 2, which " + entry_text(s) +
                      " is named from; the installer stops with message 1");
}

void Checker::key_table(const WalkStep& s) {
    if (!s.member) return;
    const MarkFinding mark = desk_.network_mark(s.member->bytes);
    add(s, s.name + ": " + mark.text, mark.place == MarkPlace::kept_field ? Severity::note : Severity::problem);
    if (dos_stricmp(d_.version_keyword, "version") != 0 || dos_stricmp(d_.key_table, "dok") == 0) return;
    // The next update reads the installed version from this record.
    const int version = desk_.version(s.name, s.member->bytes, d_.version_key);
    const std::string key = std::string("\"") + d_.version_key + "\"";
    if (version == version_unreadable)
        add(s, s.name + ": no record with the version key " + key +
                   " in field 1 can be read (its version is field 4); an update over this installation reads "
                   "no installed version");
    else if (version == 0)
        add(s, s.name + ": the version record " + key + " reads as version 0 (field 4 holds no \"9.5\" form)",
            Severity::warning);
}

// Files that land where an archive runs later under a name the installer
// uses there: the archive's copy and the program it runs as. (The answer
// file's name is refused wherever a file lands.)
void Checker::scratch_names(std::size_t run) {
    const WalkStep& a = walk_.steps[run];
    const std::string program = archive_program_name(a.name);
    for (std::size_t i = 0; i < run; ++i) {
        const WalkStep& s = walk_.steps[i];
        if (s.kind != WalkStep::landed || s.dir != a.dir) continue;
        if (s.name == program)
            add(s, s.name + " lands in " + shown(s.dir) + ", where " + cp866::to_utf8(a.source) +
                       " later runs under that name; the installer deletes it afterwards");
        else if (s.name == a.name)
            add(s, s.name + " lands in " + shown(s.dir) + ", where the installer later copies the archive " +
                       cp866::to_utf8(a.source) + " under that name before it runs it");
    }
}

void Checker::run() {
    const std::vector<std::string> tables = marked_tables(d_);
    for (std::size_t i = 0; i < walk_.steps.size(); ++i) {
        const WalkStep& s = walk_.steps[i];
        switch (s.kind) {
        case WalkStep::directory:
            if (s.dir_kind == kind_year || s.dir_kind == kind_month) year_or_month(s);
            break;
        case WalkStep::archive_run:
            scratch_names(i);
            break;
        case WalkStep::landed: {
            const std::string path = walk_join(s.dir, s.name);
            auto [at, fresh] = holds_.emplace(path, &s);
            // A file kept (answer N, or a plain copy, over one already
            // there) never reaches the target.
            const bool written = fresh || s.answer == 'Y';
            if (written) at->second = &s;
            if (written && s.dir == walk_.target)
                for (const std::string& t : tables)
                    if (s.name == t) key_table(s);
            if (s.name == answer_file)
                add(s, s.name + " lands in " + shown(s.dir) +
                           "; the installer uses the name for the answers it gives archives, and deletes it");
            break;
        }
        }
    }
}

}  // namespace

std::string walk_path(const std::string& path) {
    std::string out;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t end = path.find('\\', i);
        if (end == std::string::npos) end = path.size();
        if (end > i) out += "\\" + upper(path.substr(i, end - i));
        i = end + 1;
    }
    return out;
}

std::string walk_join(const std::string& dir, const std::string& relative) {
    return walk_path(dir + "\\" + relative);
}

std::string archive_program_name(const std::string& archive) {
    std::size_t stem = archive.find('.');
    if (stem == std::string::npos || stem > 8) stem = std::min<std::size_t>(archive.size(), 8);
    return upper(archive.substr(0, stem)) + ".EXE";
}

void check_walk(const InstallWalk& walk, const InstallDescription& d, const std::string& description_file,
                TableDesk& desk, std::vector<WalkFinding>& findings) {
    Checker(walk, d, description_file, desk, findings).run();
}
