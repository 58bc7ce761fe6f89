// kitpack verify DIST-DIR...: checks a distribution as the installer will
// meet it. The directories are the diskettes in order, mounted one after
// the other in drive A: of the host layer, as the installer sees them; every
// problem is named with its diskette and file:
//
// - descriptions and scen.set that the installer cannot read (its own
//   parsers), a variant that names no description on disk 1;
// - start.exe or a disk-1 file that is not on disk 1;
// - for a new installation and for an update (as the kit flags allow), the
//   diskette requests of entry processing played through: a file entry
//   that is on neither the diskette in the drive nor the next one the
//   installer asks for, or one taken from the drive without a request and
//   not there;
// - directory entries whose parent is missing, whose path does not fit, or
//   whose year or month digits do not fit the name;
// - archives that fail when the installer's command interpreter runs them
//   (into a scratch directory), with the extractor's own reason;
// - the KB the kit writes against the description's figures (lines 3, 4);
// - what the installer does afterwards with what the kit put in place
//   (verify_walk.h): where the network mark falls in the key table, the
//   version record read with the version key, the rows of paths.dbf that
//   year and month directories are named from, files under the installer's
//   scratch names;
// - directories made outside the installation directory (a warning).
//
// Warnings and notes (where the network mark falls when it is fine) are
// printed with "warning: " and "note: " in front and change nothing.
// Exit status 0 when nothing is wrong ("ok"), 1 with problems, 2 for usage.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/cp866.h"
#include "host/dos.h"
#include "host/dos_string.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "host/kit_format.h"
#include "kitpack/commands.h"
#include "kitpack/kit_file_check.h"
#include "kitpack/memory_tuning.h"
#include "kitpack/verify_archive.h"
#include "kitpack/verify_tables.h"
#include "kitpack/verify_walk.h"
#include "run/description.h"
#include "run/variants.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t file_entry_bit = 0x4000;
constexpr int kind_year_directory = 3;
constexpr int kind_month_directory = 2;
constexpr std::size_t walk_path_limit = 63;   // what enter_path and make_path walk
constexpr unsigned mode_new = 1, mode_update = 2;

struct Problem {
    int disk;
    std::string file, text;
    unsigned modes;   // the modes it holds for; 0: whatever the mode
    Severity severity;
};

class Verifier {
public:
    Verifier(std::vector<std::string> dirs, fs::path scratch)
        : dirs_(std::move(dirs)), scratch_(std::move(scratch)), desk_(scratch_) {}

    void run();
    int report() const;

private:
    std::vector<std::string> dirs_;
    fs::path scratch_;
    TableDesk desk_;
    int medium_ = 0;  // the diskette in drive A:, from 0
    std::vector<Problem> problems_;
    std::map<std::pair<int, std::string>, ArchiveTrial> trials_;
    std::set<std::string> tables_;   // the tables whose bytes the checks read

    int disks() const { return static_cast<int>(dirs_.size()); }
    void use_disk(int disk);
    bool on_disk(int disk, const std::string& name);
    long size_on_disk(int disk, const std::string& name);
    bool read_scrambled(int disk, const std::string& name, std::string& text);
    void add(int disk, const std::string& file, const std::string& text, unsigned modes = 0,
             Severity severity = Severity::problem);
    std::vector<std::string> descriptions_to_check();
    void check_description(const std::string& name);
    void check_directories(const std::string& file, const InstallDescription& d);
    std::uint64_t play_entries(const InstallDescription& d, const std::string& file, unsigned mode);
    const ArchiveTrial& trial(int disk, const std::string& name);
    const ArchiveMember* copied_table(int disk, const std::string& name, const std::string& stored);
    std::map<std::pair<int, std::string>, ArchiveMember> copied_;   // tables copied as plain files
};

void Verifier::use_disk(int disk) {
    while (medium_ != disk - 1) {
        host_swap_media();
        medium_ = (medium_ + 1) % disks();
    }
}

bool Verifier::on_disk(int disk, const std::string& name) {
    use_disk(disk);
    unsigned attrib = 0;
    std::string path = "A:\\" + name;
    return dos_getfileattr(path.c_str(), &attrib) == 0 && !(attrib & FA_DIREC);
}

long Verifier::size_on_disk(int disk, const std::string& name) {
    use_disk(disk);
    return dos_filesize(("A:\\" + name).c_str());
}

bool Verifier::read_scrambled(int disk, const std::string& name, std::string& text) {
    use_disk(disk);
    std::FILE* f = dos_fopen(("A:\\" + name).c_str(), "rb");
    if (!f) return false;
    text.clear();
    char block[4096];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    scramble_bytes(text.data(), text.size());
    return ok;
}

void Verifier::add(int disk, const std::string& file, const std::string& text, unsigned modes,
                   Severity severity) {
    for (Problem& p : problems_)
        if (p.disk == disk && p.file == file && p.text == text && p.severity == severity) {
            p.modes |= modes;
            return;
        }
    problems_.push_back({disk, file, text, modes, severity});
}

const ArchiveTrial& Verifier::trial(int disk, const std::string& name) {
    auto key = std::make_pair(disk, name);
    auto found = trials_.find(key);
    if (found != trials_.end()) return found->second;
    use_disk(disk);
    // The installer runs an archive as the name before its first dot (at
    // most 8 characters) with ".exe", and deletes that file afterwards.
    std::string program = name.substr(0, std::min(name.find('.'), std::size_t{8})) + ".exe";
    ArchiveTrial t = try_archive(name, program, scratch_, tables_);
    if (!t.unpacked) add(disk, name, "the archive does not unpack: " + t.problem);
    if (t.holds_its_program)
        add(disk, name, "the archive holds " + program + ", the name the installer runs it as and deletes afterwards");
    return trials_.emplace(key, t).first->second;
}

// A plain file that is one of the tables the checks read, as it stands on
// the diskette (nullptr for any other file).
const ArchiveMember* Verifier::copied_table(int disk, const std::string& name, const std::string& stored) {
    if (!tables_.count(stored)) return nullptr;
    auto key = std::make_pair(disk, stored);
    if (auto found = copied_.find(key); found != copied_.end()) return &found->second;
    ArchiveMember m;
    m.path = stored;
    if (!read_scrambled(disk, name, m.bytes)) return nullptr;
    scramble_bytes(m.bytes.data(), m.bytes.size());   // read_scrambled unscrambles; a table is read as it is
    m.size = m.bytes.size();
    return &copied_.emplace(key, std::move(m)).first->second;
}

// The descriptions the installer may read: the one "*.###" of disk 1, or
// those scen.set offers when there are several.
std::vector<std::string> Verifier::descriptions_to_check() {
    use_disk(1);
    std::vector<std::string> found;
    DosFind f{};
    for (int r = dos_findfirst("A:\\*.###", &f, 0); r == 0; r = dos_findnext(&f)) found.push_back(f.name);
    if (found.empty()) {
        add(1, "*.###", "no installation description; the installer stops with message 256");
        return found;
    }
    if (found.size() == 1) return found;

    std::string text;
    if (!read_scrambled(1, "scen.set", text)) {
        add(1, "scen.set", "missing beside several descriptions; the installer offers no choice and reads " +
                               found.front());
        return {found.front()};
    }
    std::string bad = check_kit_text(text);
    if (!bad.empty() || !is_variants_text(text)) {
        add(1, "scen.set", bad.empty() ? "not a variant file (signature)" : bad);
        return {};
    }
    for (const std::string& w : display_warnings(text)) add(1, "scen.set", w, 0, Severity::warning);
    VariantList list{};
    static_cast<void>(parse_variants(text.data(), text.size(), list));
    std::vector<std::string> chosen;
    for (int i = 0; i < list.count; ++i) {
        if (!on_disk(1, list.files[i])) {
            add(1, "scen.set", std::string("variant ") + std::to_string(i + 1) + " names " + list.files[i] +
                                   ", which is not on disk 1");
            continue;
        }
        chosen.push_back(list.files[i]);
    }
    return chosen;
}

// The entries' names as entry processing uses them: the target dialog ends
// entry 0 with a backslash, and so every entry that named the same
// directory.
std::vector<std::string> names_as_run(const InstallDescription& d) {
    int entries = 0;
    while (entries < max_entries && d.entry_names[entries][0]) ++entries;
    std::vector<std::string> names;
    for (int i = 0; i < entries; ++i) {
        std::string name = d.entry_names[i];
        if (dos_stricmp(d.entry_names[i], d.entry_names[0]) == 0 && (name.empty() || name.back() != '\\'))
            name += '\\';
        names.push_back(name);
    }
    return names;
}

// The path entry processing makes for directory entry i: its name with the
// names of its parents in front. false when a parent is missing or the
// parents name each other in a circle.
bool directory_path(const InstallDescription& d, const std::vector<std::string>& names, int i, std::string& path,
                    int& missing_parent) {
    const int entries = static_cast<int>(names.size());
    path = names[static_cast<std::size_t>(i)];
    int steps = 0;
    for (int parent_id = decode_entry_flags(d.entry_flags[i]).parent_id; parent_id != 0; ++steps) {
        if (steps > entries) {
            missing_parent = 0;
            return false;
        }
        int parent = -1;
        for (int j = 0; j < entries && parent < 0; ++j)
            if (!(d.entry_flags[j] & file_entry_bit) && decode_entry_flags(d.entry_flags[j]).own_id == parent_id)
                parent = j;
        if (parent < 0) {
            missing_parent = parent_id;
            return false;
        }
        path = names[static_cast<std::size_t>(parent)] + path;
        parent_id = decode_entry_flags(d.entry_flags[parent]).parent_id;
    }
    return true;
}

// Directory entries: the parent chain, the length of the path made, the
// digits of year and month directories, and where the path lies.
void Verifier::check_directories(const std::string& file, const InstallDescription& d) {
    const std::vector<std::string> names = names_as_run(d);
    const int entries = static_cast<int>(names.size());
    const std::string target = walk_path(names.empty() ? "" : names[0]);
    for (int i = 0; i < entries; ++i) {
        if (d.entry_flags[i] & file_entry_bit) continue;
        EntryFlags flags = decode_entry_flags(d.entry_flags[i]);
        std::string entry = "entry " + std::to_string(i) + " " + cp866::to_utf8(d.entry_names[i]);
        if (flags.kind == kind_year_directory && names[i].size() < 4)
            add(1, file, entry + ": a year directory's name is shorter than the year's four digits");
        if (flags.kind == kind_month_directory && names[i].size() < 2)
            add(1, file, entry + ": a month directory's name is shorter than the month's two digits");
        std::string path;
        int missing = 0;
        if (!directory_path(d, names, i, path, missing)) {
            if (missing)
                add(1, file, entry + ": no directory entry has the identifier " + std::to_string(missing) +
                                 " it names as parent; the installer stops with message 263");
            else
                add(1, file, entry + ": its parents name each other in a circle; the installer stops with message 263");
            continue;
        }
        if (path.size() > walk_path_limit)
            add(1, file, entry + ": its path " + cp866::to_utf8(path) +
                             " is longer than 63 characters; the installer cannot make it");
        const std::string made = walk_path(path);
        if (made != target && made.rfind(target + "\\", 0) != 0)
            add(1, file, entry + ": made as " + cp866::to_utf8(made.empty() ? "\\" : made) +
                             " on the target drive, outside the installation directory " + cp866::to_utf8(target) +
                             " that the operator chooses", 0, Severity::warning);
    }
}

bool holds_archive_name(const char* name) { return std::strstr(name, "let") || std::strstr(name, "dat"); }

char archive_answer(int rule, bool update) {
    switch (rule) {
        case 0: return 'N';
        case 1: return update ? 0 : 'Y';
        case 2: return 'Y';
        default: return update ? 'N' : 0;
    }
}

// Entry processing played through for one mode: which diskette each file
// is looked for on, what is written (KB), and where everything lands, for
// the checks of what the installer does with it afterwards.
std::uint64_t Verifier::play_entries(const InstallDescription& d, const std::string& file, unsigned mode) {
    const bool update = mode == mode_update;
    const std::vector<std::string> names = names_as_run(d);
    InstallWalk walk;
    walk.update = update;
    walk.target = walk_path(names.empty() ? "" : names[0]);
    std::string current;   // the directory of the last directory entry
    int disk = 1;
    std::uint64_t kb = 0;
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        const std::string name = d.entry_names[i];
        if (!(d.entry_flags[i] & file_entry_bit)) {
            WalkStep step{WalkStep::directory};
            step.entry = i;
            const int kind = decode_entry_flags(d.entry_flags[i]).kind;
            step.dir_kind = kind == kind_year_directory || kind == kind_month_directory ? kind : 0;
            step.read_from = walk_path(current);
            int missing = 0;
            if (!directory_path(d, names, i, current, missing)) current = names[static_cast<std::size_t>(i)];
            step.dir = walk_path(current);
            walk.steps.push_back(step);
            continue;
        }
        const int rule = decode_entry_flags(d.entry_flags[i]).kind & 3;
        const bool archive = holds_archive_name(name.c_str());
        const char answer = archive ? archive_answer(rule, update) : 'N';
        const bool used = !archive || answer != 0;
        const bool looked_for = !(rule == 3 || (rule == 1 && update));
        if (looked_for && !on_disk(disk, name)) {
            if (disk == disks()) {
                add(disk, name, "not on disk " + std::to_string(disk) + ", and the kit has no disk " +
                                    std::to_string(disk + 1) + " to ask for", mode);
                continue;
            }
            ++disk;
            if (!on_disk(disk, name)) {
                add(disk, name, "not on disk " + std::to_string(disk - 1) + ", nor on disk " +
                                    std::to_string(disk) + ", which the installer asks for then", mode);
                continue;
            }
        } else if (!looked_for && used && !on_disk(disk, name)) {
            add(disk, name, "taken from disk " + std::to_string(disk) +
                                " without a diskette request, but it is not there", mode);
            continue;
        }
        if (!used) continue;
        WalkStep step{WalkStep::landed};
        step.entry = i;
        step.disk = disk;
        step.source = name;
        step.answer = answer;
        if (archive) {
            const ArchiveTrial& t = trial(disk, name);
            kb += t.kilobytes;
            WalkStep run = step;
            run.kind = WalkStep::archive_run;
            run.dir = walk_path(current);
            run.name = walk_path(name).substr(1);
            walk.steps.push_back(run);
            for (const ArchiveMember& m : t.members) {
                const std::size_t slash = m.path.rfind('\\');
                step.dir = walk_join(current, slash == std::string::npos ? "" : m.path.substr(0, slash));
                step.name = slash == std::string::npos ? m.path : m.path.substr(slash + 1);
                step.member = &m;
                walk.steps.push_back(step);
            }
        } else {
            // Plain files go into the installation directory. An update
            // copies one only when it is missing, so only a new
            // installation counts it.
            if (!update) {
                long size = size_on_disk(disk, name);
                if (size > 0) kb += (static_cast<std::uint64_t>(size) + 1023) / 1024;
            }
            step.dir = walk.target;
            step.name = walk_path(name).substr(1);
            step.member = copied_table(disk, name, step.name);
            walk.steps.push_back(step);
        }
    }

    std::vector<WalkFinding> findings;
    check_walk(walk, d, file, desk_, findings);
    for (const WalkFinding& f : findings) add(f.disk, f.file, f.text, mode, f.severity);
    if (!update && dos_stricmp(d.key_table, "dok") != 0) {
        const std::string key = walk_path(d.key_table).substr(1);
        bool installed = false;
        for (const WalkStep& s : walk.steps)
            installed = installed || (s.kind == WalkStep::landed && s.member && s.dir == walk.target && s.name == key);
        if (!installed)
            add(1, file, std::string("no entry puts the key table ") + d.key_table +
                             " into the installation directory; the installer cannot write its network mark",
                mode, Severity::warning);
    }
    return kb;
}

void Verifier::check_description(const std::string& name) {
    std::string text;
    if (!read_scrambled(1, name, text)) {
        add(1, name, "cannot be read");
        return;
    }
    std::string bad = check_kit_text(text);
    if (bad.empty() && is_variants_text(text)) bad = "a variant file, not a description";
    if (!bad.empty()) {
        add(1, name, bad + "; the installer stops with message 263");
        return;
    }
    for (const std::string& w : display_warnings(text)) add(1, name, w, 0, Severity::warning);
    static InstallDescription d;
    d = InstallDescription{};
    static_cast<void>(parse_description(text.data(), text.size(), d));

    if (!on_disk(1, "start.exe")) add(1, name, "start.exe is not on disk 1; the installer stops with message 0");
    for (int i = 0; i < max_disk1_files && d.disk1_files[i][0]; ++i)
        if (!on_disk(1, d.disk1_files[i]))
            add(1, name, std::string("the disk-1 file ") + d.disk1_files[i] + " is not on disk 1");
    for (int i = 0; i < max_entries && d.entry_names[i][0]; ++i) {
        const char* entry = d.entry_names[i];
        if ((d.entry_flags[i] & file_entry_bit) && !holds_archive_name(entry) &&
            (std::strstr(entry, "LET") || std::strstr(entry, "DAT")))
            add(1, name, std::string("entry ") + entry + ": only \"let\" or \"dat\" in lower case makes an "
                         "archive; this one is copied as a plain file", 0, Severity::warning);
    }
    check_directories(name, d);

    const bool can_new = !(d.kit_flags & kit_update_only);
    const bool can_update = d.kit_flags & kit_overlay_allowed;
    if (!can_new && !can_update)
        add(1, name, "the kit flags allow neither a new installation (0x0002 is set) nor an update "
                     "(0x0004 is not)");
    if (can_new) {
        std::uint64_t kb = play_entries(d, name, mode_new);
        if (kb > static_cast<std::uint64_t>(d.new_install_kb > 0 ? d.new_install_kb : 0))
            add(1, name, "a new installation writes " + std::to_string(kb) + " KB, more than the " +
                             std::to_string(d.new_install_kb) + " KB of line 3");
    }
    if (can_update) {
        std::uint64_t kb = play_entries(d, name, mode_update);
        if (kb > static_cast<std::uint64_t>(d.update_kb > 0 ? d.update_kb : 0))
            add(1, name, "an update unpacks " + std::to_string(kb) + " KB, more than the " +
                             std::to_string(d.update_kb) + " KB of line 4");
    }
}

void Verifier::run() {
    const std::vector<std::string> names = descriptions_to_check();
    // The tables the installer reads or marks: paths.dbf and each
    // description's key table (both form tables for a kit of forms).
    tables_ = {"PATHS.DBF"};
    for (const std::string& name : names) {
        std::string text;
        static InstallDescription d;
        d = InstallDescription{};
        if (!read_scrambled(1, name, text) || parse_description(text.data(), text.size(), d) != 0) continue;
        if (dos_stricmp(d.key_table, "dok") == 0) {
            tables_.insert({"STAND55D.DBF", "STAND55O.DBF"});
            continue;
        }
        std::string key = d.key_table;
        for (char& c : key) c = dos_toupper(c);
        tables_.insert(key);
    }
    for (const std::string& name : names) check_description(name);
}

int Verifier::report() const {
    int errors = 0;
    for (const Problem& p : problems_) {
        std::string modes;
        if (p.modes == mode_new) modes = " (new installation)";
        if (p.modes == mode_update) modes = " (update)";
        if (p.modes == (mode_new | mode_update)) modes = " (new installation and update)";
        const char* kind = p.severity == Severity::warning ? "warning: " : p.severity == Severity::note ? "note: " : "";
        std::printf("%sdisk %d (%s): %s: %s%s\n", kind, p.disk,
                    dirs_[static_cast<std::size_t>(p.disk - 1)].c_str(), cp866::to_utf8(p.file).c_str(),
                    p.text.c_str(), modes.c_str());
        if (p.severity == Severity::problem) ++errors;
    }
    if (errors == 0) std::printf("ok\n");
    return errors == 0 ? 0 : 1;
}

}  // namespace

int kitpack_verify(int argc, char** argv) {
    keep_freed_memory_for_reuse();
    if (argc < 2) {
        std::fprintf(stderr, "usage: kitpack verify DIST-DIR...\n");
        return 2;
    }
    std::vector<std::string> dirs(argv + 1, argv + argc);
    std::error_code ec;
    std::string scratch_template = (fs::temp_directory_path(ec) / "kitpack-verify-XXXXXX").string();
    if (ec || !mkdtemp(scratch_template.data())) {
        std::fprintf(stderr, "kitpack verify: cannot make a scratch directory\n");
        return 1;
    }
    const fs::path scratch = scratch_template;
    host_reset_for_tests();
    std::string error;
    bool mounted = true;
    for (const std::string& dir : dirs) mounted = mounted && host_add_medium('A', dir, error);
    mounted = mounted && host_add_medium('C', scratch.string(), error);
    int status = 1;
    if (!mounted) {
        std::fprintf(stderr, "kitpack verify: %s\n", error.c_str());
    } else {
        Verifier verifier(dirs, scratch);
        verifier.run();
        status = verifier.report();
    }
    fs::remove_all(scratch, ec);
    return status;
}
