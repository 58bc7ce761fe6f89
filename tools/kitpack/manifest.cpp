// Reading the kit manifest with toml++: every key is known by name, every
// value checked for its kind and its limits, and a refusal names the line.
#include "kitpack/manifest.h"

#include <toml++/toml.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "host/cp866.h"
#include "host/fs/archive_names.h"
#include "run/description.h"

namespace fs = std::filesystem;

namespace {

// read refuses a fifth [[variant]] and reports the line of that fifth table.
constexpr std::size_t most_variants = 4;             // what the variant list of scen.set offers
constexpr std::size_t longest_label = 40;            // the width of the variant list
// 8 characters, the dot and 3 more make 12.
constexpr std::size_t longest_description_name = 12; // an 8.3 name on disk 1
// Counted in CP866 characters, as text counts them, so "17" fits and "170" is refused.
constexpr std::size_t longest_version_key = 2;

// A refusal: the line and what is wrong, or just what is wrong.
struct Refusal {
    // A line of 0 means the refusal has no manifest line, and parse_manifest then prints "name:
    // why" without one.
    int line;
    std::string why;
};

// Each check returns false through refuse, and its caller returns false at once, so refusal_ holds
// the problem that stopped the reading.
class Reader {
public:
    Reader(std::string name, fs::path base) : name_(std::move(name)), base_(std::move(base)) {}

    bool read(const toml::table& root, Manifest& m);
    const Refusal& refusal() const { return refusal_; }

private:
    std::string name_;
    // The manifest's directory; path, disk1-files and files join their relative paths onto it.
    fs::path base_;
    Refusal refusal_{0, ""};

    // Always returns false, so a check can end with return refuse(...).
    bool refuse(int line, const std::string& why) {
        refusal_ = {line, why};
        return false;
    }
    // The line where toml++ recorded the start of the node.
    static int line_of(const toml::node& n) { return static_cast<int>(n.source().begin.line); }

    // Refuses the first key of t that is not in keys, at that key's own line; where finishes the
    // message, such as "in a file entry".
    bool known_keys(const toml::table& t, std::initializer_list<const char*> keys, const char* where);
    bool text(const toml::node& n, const std::string& key, std::string& out, std::size_t longest);
    bool text_list(const toml::node& n, const std::string& key, std::vector<std::string>& out);
    bool path(const toml::node& n, const std::string& key, fs::path& out);
    bool flags(const toml::node& n, std::uint16_t& out);
    bool description_keys(const toml::table& t, ManifestVariant& v);
    bool variant(const toml::table& t, ManifestVariant defaults, bool several, ManifestVariant& v);
    bool entry(const toml::table& t, ManifestEntry& e);
    bool check_entries(Manifest& m);
};

bool Reader::known_keys(const toml::table& t, std::initializer_list<const char*> keys, const char* where) {
    for (auto&& [key, value] : t) {
        const std::string_view name = key.str();
        bool known = std::any_of(keys.begin(), keys.end(), [&](const char* k) { return name == k; });
        if (!known)
            return refuse(static_cast<int>(key.source().begin.line),
                          "unknown key \"" + std::string(key.str()) + "\" " + where);
    }
    return true;
}

// A text with a CP866 form of at most `longest` characters (0: any).
bool Reader::text(const toml::node& n, const std::string& key, std::string& out, std::size_t longest) {
    const auto* s = n.as_string();
    if (!s) return refuse(line_of(n), key + " is a text in quotes");
    out = s->get();
    const std::string dos = cp866::from_utf8(out);
    if (cp866::to_utf8(dos) != out) return refuse(line_of(n), key + " has a character that DOS's code page 866 lacks");
    // The string is built with an explicit length of 3 so that the NUL is searched for too; a
    // plain literal would end before it.
    if (dos.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return refuse(line_of(n), key + " is one line");
    // A limit of 0 means no limit.
    if (longest && dos.size() > longest)
        return refuse(line_of(n), key + " has " + std::to_string(dos.size()) + " characters, at most " +
                                      std::to_string(longest) + " fit");
    return true;
}

// out is cleared first, so a list given in a variant replaces the one the top level gave, and does
// not add to it.
bool Reader::text_list(const toml::node& n, const std::string& key, std::vector<std::string>& out) {
    const auto* a = n.as_array();
    if (!a) return refuse(line_of(n), key + " is a list in brackets: [\"...\", ...]");
    out.clear();
    for (const toml::node& item : *a) {
        std::string value;
        // Each item is a one-line CP866 text of any length, and it is refused at its own line.
        if (!text(item, key + "'s item", value, 0)) return false;
        out.push_back(value);
    }
    return true;
}

bool Reader::path(const toml::node& n, const std::string& key, fs::path& out) {
    const auto* s = n.as_string();
    if (!s || s->get().empty()) return refuse(line_of(n), key + " is a path in quotes");
    // std::filesystem's / keeps an absolute path as it is and puts a relative one under base_.
    out = base_ / fs::path(s->get());
    return true;
}

// Each known name ORs in its bit, so a name given twice changes nothing and an empty list gives 0.
bool Reader::flags(const toml::node& n, std::uint16_t& out) {
    static const std::pair<const char*, std::uint16_t> names[] = {
        {"overlay_allowed", kit_overlay_allowed},
        {"update_only", kit_update_only},
        {"needs_accounting", kit_needs_accounting},
        {"needs_payroll", kit_needs_payroll},
    };
    const auto* a = n.as_array();
    if (!a) return refuse(line_of(n), "flags is a list: [\"overlay_allowed\", ...]");
    out = 0;
    for (const toml::node& item : *a) {
        const auto* s = item.as_string();
        auto found = std::find_if(std::begin(names), std::end(names),
                                  [&](const auto& f) { return s && s->get() == f.first; });
        if (found == std::end(names))
            return refuse(line_of(item), "a kit flag is one of overlay_allowed, update_only, needs_accounting, "
                                         "needs_payroll");
        out |= found->second;
    }
    return true;
}

// The name must survive the CP866 round trip and must also pass dos_valid_83_name.
bool is_83(const std::string& name) {
    const std::string dos = cp866::from_utf8(name);
    return cp866::to_utf8(dos) == name && dos_valid_83_name(dos);
}

// The keys that a variant may give and the top level gives to every variant.
bool Reader::description_keys(const toml::table& t, ManifestVariant& v) {
    if (auto n = t.get("title"); n && !text(*n, "title", v.title, max_title_length)) return false;
    if (auto n = t.get("flags"); n && !flags(*n, v.kit_flags)) return false;
    if (auto n = t.get("key-table")) {
        if (!text(*n, "key-table", v.key_table, max_file_name_length)) return false;
        // The name must be non-empty and must contain no blank.
        if (v.key_table.empty() || v.key_table.find(' ') != std::string::npos)
            return refuse(line_of(*n), "key-table is one name: a table such as stand55b.dbf, or dok");
    }
    if (auto n = t.get("version-key")) {
        if (!text(*n, "version-key", v.version_key, longest_version_key)) return false;
        if (v.version_key.empty() || v.version_key.find(' ') != std::string::npos)
            return refuse(line_of(*n), "version-key is one or two characters, such as \"1\" or \"17\"");
    }
    if (auto n = t.get("server-file")) {
        if (!text(*n, "server-file", v.server_file, max_file_name_length)) return false;
        if (!is_83(v.server_file)) return refuse(line_of(*n), "server-file is a DOS 8.3 file name");
    }
    if (auto n = t.get("obsolete")) {
        if (!text_list(*n, "obsolete", v.obsolete)) return false;
        if (v.obsolete.size() > static_cast<std::size_t>(max_obsolete_files))
            return refuse(line_of(*n), "obsolete names at most 4 files");
        for (const std::string& p : v.obsolete) {
            std::string dos = cp866::from_utf8(p);
            // The installer puts the installation directory in place of the
            // path's first directory: \X\REST becomes \INSTALLDIR\REST.
            if (dos.size() > static_cast<std::size_t>(max_obsolete_path_length) || dos.size() < 4 || dos[0] != '\\' ||
                dos.find('\\', 1) == std::string::npos || dos.back() == '\\')
                return refuse(line_of(*n), "an obsolete file is a path \\DIR\\FILE of at most 79 characters, "
                                           "its first directory standing for the installation directory: " + p);
        }
    }
    return true;
}

// defaults is taken by value and moved into v, so each variant starts from its own copy of the
// top-level keys.
bool Reader::variant(const toml::table& t, ManifestVariant defaults, bool several, ManifestVariant& v) {
    v = std::move(defaults);
    v.line = line_of(t);
    if (!known_keys(t, {"name", "file", "label", "title", "flags", "key-table", "version-key", "server-file",
                        "obsolete"},
                    "in a [[variant]]"))
        return false;
    if (auto n = t.get("name"); n && !text(*n, "name", v.name, 0)) return false;
    if (auto n = t.get("label"); n && !text(*n, "label", v.label, longest_label)) return false;
    if (auto n = t.get("file"); n && !text(*n, "file", v.file, longest_description_name)) return false;
    if (!description_keys(t, v)) return false;
    // Only with more than one variant do name and label become required; a single variant may have
    // neither.
    if (several) {
        if (v.name.empty()) return refuse(v.line, "a [[variant]] needs a name, which entries use in variants = [...]");
        if (v.label.empty()) return refuse(v.line, "variant " + v.name + " needs a label, shown in the variant list");
    }
    // The file name defaults to the upper-cased name plus ".###": name "pro" gives PRO.###, and a
    // variant without a name gives KIT.###.
    if (v.file.empty()) {
        std::string upper = v.name.empty() ? "KIT" : v.name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        v.file = upper + ".###";
    }
    // The check is made on the name actually used, default or given. Requiring at least 5
    // characters means there is at least one before ".###".
    if (!is_83(v.file) || v.file.size() < 5 || v.file.compare(v.file.size() - 4, 4, ".###") != 0)
        return refuse(t.get("file") ? line_of(*t.get("file")) : v.line,
                      "the description's file name is NAME.### with a name of at most 8 characters (" + v.file + ")");
    // Title and key-table are checked only here, after the defaults are merged, so either the top
    // level or the variant may give them.
    if (v.title.empty()) return refuse(v.line, "no title: give title = \"...\" (at the top or in the variant)");
    if (v.key_table.empty())
        return refuse(v.line, "no key-table: give the table that identifies the kit, such as \"stand55b.dbf\"");
    return true;
}

bool Reader::entry(const toml::table& t, ManifestEntry& e) {
    e.line = line_of(t);
    // Exactly one of the three kind keys is allowed: none, or two at once, is refused at the line
    // of the table.
    int kinds = (t.contains("directory") ? 1 : 0) + (t.contains("archive") ? 1 : 0) + (t.contains("file") ? 1 : 0);
    if (kinds != 1) return refuse(e.line, "an [[entry]] is one of directory = ..., archive = ... or file = ...");
    if (auto n = t.get("variants"); n && !text_list(*n, "variants", e.variants)) return false;

    if (auto n = t.get("directory")) {
        e.type = EntryType::directory;
        if (!known_keys(t, {"directory", "ref", "parent", "kind", "variants"}, "in a directory entry")) return false;
        if (!text(*n, "directory", e.name, max_entry_name_length)) return false;
        if (e.name.empty()) return refuse(line_of(*n), "a directory entry names its directory");
        // The reference defaults to the name, so two entries with the same directory name are the
        // same reference unless one of them gives ref; check_entries then requires that both
        // match.
        e.reference = e.name;
        if (auto r = t.get("ref"); r && !text(*r, "ref", e.reference, 0)) return false;
        if (auto p = t.get("parent"); p && !text(*p, "parent", e.parent, 0)) return false;
        if (auto k = t.get("kind")) {
            std::string kind;
            if (!text(*k, "kind", kind, 0)) return false;
            if (kind == "plain") e.kind = DirectoryKind::plain;
            else if (kind == "year") e.kind = DirectoryKind::year;
            else if (kind == "month") e.kind = DirectoryKind::month;
            else return refuse(line_of(*k), "kind is \"plain\", \"year\" or \"month\"");
        }
        // The year's four digits or the month's two replace the name's last
        // characters.
        std::size_t digits = e.kind == DirectoryKind::year ? 4 : e.kind == DirectoryKind::month ? 2 : 0;
        if (cp866::from_utf8(e.name).size() < digits + 1)
            return refuse(line_of(*n), "a " + std::string(digits == 4 ? "year" : "month") +
                                           " directory's name ends in the " + std::to_string(digits) +
                                           " digits that are replaced, such as \\G1999 or \\M01");
        return true;
    }

    if (auto n = t.get("archive")) {
        e.type = EntryType::archive;
        if (!known_keys(t, {"archive", "unpack", "from", "files", "tables", "program", "disk1", "new-disk", "variants"},
                        "in an archive entry"))
            return false;
        if (!text(*n, "archive", e.name, 0)) return false;
        if (!is_83(e.name)) return refuse(line_of(*n), "an archive's name is a DOS 8.3 name: " + e.name);
        if (e.name.find("let") == std::string::npos && e.name.find("dat") == std::string::npos)
            return refuse(line_of(*n), "an archive's name holds \"let\" or \"dat\" in lower case, or the installer "
                                       "copies it as a plain file: " + e.name);
        auto u = t.get("unpack");
        if (!u) return refuse(e.line, "archive " + e.name + " needs unpack = \"always-keep\", \"new-only\", "
                                      "\"always-replace\" or \"update-only\"");
        std::string rule;
        if (!text(*u, "unpack", rule, 0)) return false;
        // The accepted texts are exactly what unpack_rule_name gives for these four rules.
        const UnpackRule rules[] = {UnpackRule::always_keep, UnpackRule::new_only, UnpackRule::always_replace,
                                    UnpackRule::update_only};
        auto found = std::find_if(std::begin(rules), std::end(rules),
                                  [&](UnpackRule r) { return rule == unpack_rule_name(r); });
        if (found == std::end(rules))
            return refuse(line_of(*u), "unpack is \"always-keep\", \"new-only\", \"always-replace\" or \"update-only\"");
        e.unpack = *found;
        if (auto f = t.get("from"); f && !path(*f, "from", e.from)) return false;
        if (auto f = t.get("files")) {
            std::vector<std::string> list;
            if (!text_list(*f, "files", list)) return false;
            for (const std::string& p : list) {
                if (p.empty()) return refuse(line_of(*f), "files names files and folders, none empty");
                e.files.push_back(base_ / fs::path(p));
            }
        }
        if (auto f = t.get("tables"); f && !text_list(*f, "tables", e.tables)) return false;
        if (auto f = t.get("program"); f && !path(*f, "program", e.program)) return false;
        // An archive needs at least one source: a folder, files or tables.
        if (e.from.empty() && e.files.empty() && e.tables.empty())
            return refuse(e.line, "archive " + e.name + " needs from = \"FOLDER\", files = [...] or tables = [...]");
    } else {
        // kinds was exactly 1 and neither directory nor archive is present, so f is not null here.
        auto f = t.get("file");
        e.type = EntryType::file;
        if (!known_keys(t, {"file", "from", "disk1", "new-disk", "variants"}, "in a file entry")) return false;
        if (!text(*f, "file", e.name, 0)) return false;
        if (!is_83(e.name)) return refuse(line_of(*f), "a file's name is a DOS 8.3 name: " + e.name);
        if (e.name.find("let") != std::string::npos || e.name.find("dat") != std::string::npos)
            return refuse(line_of(*f), "a name holding \"let\" or \"dat\" is run as an archive; a plain file "
                                       "cannot have it: " + e.name);
        auto from = t.get("from");
        if (!from) return refuse(e.line, "file " + e.name + " needs from = \"PATH\", the file to copy");
        if (!path(*from, "from", e.from)) return false;
    }
    // The key's text picks which member the boolean goes into.
    for (const char* key : {"disk1", "new-disk"}) {
        auto d = t.get(key);
        if (!d) continue;
        const auto* b = d->as_boolean();
        if (!b) return refuse(line_of(*d), std::string(key) + " is true or false");
        (std::string(key) == "disk1" ? e.disk1 : e.new_disk) = b->get();
    }
    if (e.disk1 && e.new_disk) return refuse(e.line, e.name + ": disk1 and new-disk cannot both be true");
    return true;
}

// An entry without a variants list belongs to every variant.
bool in_variant(const ManifestEntry& e, const std::string& variant) {
    return e.variants.empty() || std::find(e.variants.begin(), e.variants.end(), variant) != e.variants.end();
}

// Upper-cases byte by byte, so that file and table names are compared without regard to case.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// What holds across entries: variants named, references resolved within
// each variant, each file once, the first entry of each variant the
// installation directory, at most 40 entries a description.
bool Reader::check_entries(Manifest& m) {
    std::set<std::string> variant_names;
    for (const ManifestVariant& v : m.variants) variant_names.insert(v.name);
    std::map<std::string, int> file_lines;   // upper-case name -> line
    for (const ManifestVariant& v : m.variants) file_lines.emplace(upper(v.file), v.line);
    file_lines.emplace("START.EXE", 0);
    if (m.variants.size() > 1) file_lines.emplace("SCEN.SET", 0);
    for (const fs::path& p : m.disk1_files) {
        std::string name = p.filename().string();
        // Disk-1 files are checked by their file name only, and all refusals about them point at
        // the disk1-files line.
        if (!is_83(name)) return refuse(m.disk1_files_line, "a disk-1 file's name is a DOS 8.3 name: " + name);
        if (!file_lines.emplace(upper(name), m.disk1_files_line).second)
            return refuse(m.disk1_files_line, "disk 1 would hold two files named " + upper(name));
    }
    for (const ManifestEntry& e : m.entries) {
        // An empty name is refused as well, even when it matches the unnamed single variant.
        for (const std::string& name : e.variants)
            if (!variant_names.count(name) || name.empty())
                return refuse(e.line, "variants names \"" + name + "\", which no [[variant]] is");
        // Directory entries are not files on the diskettes, so they take no part in the uniqueness
        // check.
        if (e.type == EntryType::directory) continue;
        auto [at, fresh] = file_lines.emplace(upper(e.name), e.line);
        if (!fresh)
            return refuse(e.line, e.name + " is on the diskettes already" +
                                      (at->second ? " (line " + std::to_string(at->second) + ")" : std::string()) +
                                      "; an entry is in several variants through variants = [...]");
        for (const std::string& table : e.tables)
            if (!m.tables.count(upper(table)))
                return refuse(e.line, "archive " + e.name + " stores table " + table + ", which [tables] lacks");
    }
    for (const auto& [table_name, table] : m.tables) {
        const std::string& name = table_name;
        bool used = std::any_of(m.entries.begin(), m.entries.end(), [&](const ManifestEntry& e) {
            return std::any_of(e.tables.begin(), e.tables.end(), [&](const std::string& t) { return upper(t) == name; });
        });
        if (!used) return refuse(table.line, "table " + name + " is stored in no archive (tables = [...])");
    }
    for (const ManifestVariant& v : m.variants) {
        const std::string which = m.variants.size() > 1 ? "variant " + v.name + ": " : "";
        std::map<std::string, const ManifestEntry*> directories;  // reference -> first entry
        int count = 0;
        bool first = true;
        // The entries are walked in manifest order. A parent must therefore already be in
        // directories, that is, be named by an earlier entry of the same variant.
        for (const ManifestEntry& e : m.entries) {
            if (!in_variant(e, v.name)) continue;
            ++count;
            // The first entry of each variant must be a plain directory without a parent.
            if (first && (e.type != EntryType::directory || !e.parent.empty() || e.kind != DirectoryKind::plain))
                return refuse(e.line, which + "the first entry is the installation directory: a plain directory "
                                              "without a parent, such as directory = '\\KOVRA'");
            first = false;
            if (e.type != EntryType::directory) continue;
            if (!e.parent.empty()) {
                auto parent = directories.find(e.parent);
                if (parent == directories.end())
                    return refuse(e.line, which + "parent \"" + e.parent + "\" is no directory entry before this one");
            }
            auto [at, fresh] = directories.emplace(e.reference, &e);
            // The same reference again is a return to that directory: it
            // must name the same directory in the same place.
            if (!fresh && (at->second->name != e.name || at->second->parent != e.parent || at->second->kind != e.kind))
                return refuse(e.line, which + "\"" + e.reference + "\" names the directory of line " +
                                          std::to_string(at->second->line) +
                                          " already; give this one its own ref = \"...\"");
        }
        if (count == 0) return refuse(v.line, which + "no entries");
        // max_entries is the limit per description, so each variant is counted on its own.
        if (count > max_entries)
            return refuse(v.line, which + std::to_string(count) + " entries; a description holds at most 40");
        // The map holds distinct references, so a repeated reference is counted once toward the
        // 63.
        if (directories.size() > 63)
            return refuse(v.line, which + "more than 63 directories; an entry's identifier has 6 bits");
    }
    return true;
}

// Reading runs in this order: top-level keys, disk-size, start, disk1-files, the defaults, the
// variants, [tables], the entries, and last the checks across entries.
bool Reader::read(const toml::table& root, Manifest& m) {
    if (!known_keys(root, {"disk-size", "start", "disk1-files", "file", "title", "flags", "key-table", "version-key",
                           "server-file", "obsolete", "variant", "entry", "tables"},
                    "at the top of the manifest"))
        return false;
    if (auto n = root.get("disk-size")) {
        const auto* i = n->as_integer();
        const auto* s = n->as_string();
        // When disk-size is absent, disk_size_kb keeps the value Manifest{} gave it; "any" sets it
        // to 0.
        if (i && (i->get() == 360 || i->get() == 720 || i->get() == 1200 || i->get() == 1440))
            m.disk_size_kb = static_cast<unsigned>(i->get());
        else if (s && s->get() == "any")
            m.disk_size_kb = 0;
        else
            return refuse(line_of(*n), "disk-size is 360, 720, 1200 or 1440 (KB), or \"any\" for one directory");
    }
    auto start = root.get("start");
    // start is absent, so the refusal has no line to name.
    if (!start) return refuse(0, "no start: give start = \"PATH\", the installer program that goes on disk 1 "
                                 "as START.EXE");
    if (!path(*start, "start", m.start)) return false;
    m.start_line = line_of(*start);
    if (auto n = root.get("disk1-files")) {
        std::vector<std::string> list;
        if (!text_list(*n, "disk1-files", list)) return false;
        m.disk1_files_line = line_of(*n);
        for (const std::string& p : list) m.disk1_files.push_back(base_ / fs::path(p));
    }

    // The top level gives every variant what it does not say itself.
    ManifestVariant defaults;
    if (!description_keys(root, defaults)) return false;
    if (auto n = root.get("file"); n && !text(*n, "file", defaults.file, longest_description_name)) return false;
    const toml::array* variants = nullptr;
    if (auto n = root.get("variant")) {
        variants = n->as_array();
        if (!variants || !variants->is_array_of_tables())
            return refuse(line_of(*n), "variants are tables: [[variant]]");
        // A top-level file would give every variant the same description file, so it is refused
        // once [[variant]] is present.
        if (root.contains("file"))
            return refuse(line_of(*root.get("file")), "with [[variant]] each variant names its own file");
    }
    // The table at index most_variants is the fifth, and its line is reported.
    if (variants && variants->size() > most_variants)
        return refuse(line_of(*variants->get(most_variants)), "the installer offers at most four variants");
    if (!variants) {
        ManifestVariant v;
        // The only variant comes from an empty table, which has no place in the manifest. Its
        // refusal keeps the reason but drops the line, and the variant's line is 0.
        if (!variant(toml::table{}, defaults, false, v)) return refuse(0, refusal_.why);
        v.line = 0;
        m.variants.push_back(v);
    } else {
        const bool several = variants->size() > 1;
        std::set<std::string> names, files;
        for (const toml::node& n : *variants) {
            ManifestVariant v;
            // is_array_of_tables was checked above, so as_table never gives null here.
            if (!variant(*n.as_table(), defaults, several, v)) return false;
            if (!names.insert(v.name).second) return refuse(v.line, "two variants are named " + v.name);
            if (!files.insert(upper(v.file)).second) return refuse(v.line, "two variants are in " + v.file);
            m.variants.push_back(v);
        }
    }

    if (auto n = root.get("tables")) {
        const auto* t = n->as_table();
        if (!t) return refuse(line_of(*n), "[tables] holds NAME.DBF = \"\"\"text form\"\"\"");
        for (auto&& [key, value] : *t) {
            std::string name(key.str());
            const int line = static_cast<int>(key.source().begin.line);
            if (!is_83(name)) return refuse(line, "a table's name is a DOS 8.3 name: " + name);
            const auto* s = value.as_string();
            if (!s) return refuse(line, "table " + name + " is kitpack table's text form in quotes (\"\"\"...\"\"\")");
            // A text that began on the line after the opening quotes: its
            // line N is the manifest's line (opening line + N).
            const int first = value.source().begin.line < value.source().end.line
                                  ? static_cast<int>(value.source().begin.line) + 1
                                  : static_cast<int>(value.source().begin.line);
            m.tables[upper(name)] = {first, s->get()};
        }
    }

    auto entries = root.get("entry");
    if (!entries) return refuse(0, "no [[entry]]: the entries make the installation");
    const auto* list = entries->as_array();
    if (!list || !list->is_array_of_tables()) return refuse(line_of(*entries), "entries are tables: [[entry]]");
    for (const toml::node& n : *list) {
        ManifestEntry e;
        if (!entry(*n.as_table(), e)) return false;
        // Without [[variant]] the only variant has an empty name, so any variants = [...] could
        // name nothing.
        if (!e.variants.empty() && m.variants.size() == 1 && m.variants[0].name.empty())
            return refuse(e.line, "variants = [...] names variants, and the manifest has no [[variant]]");
        m.entries.push_back(std::move(e));
    }
    return check_entries(m);
}

}  // namespace

// The rule's value goes into bits 12 and up, over 0x4000: a rule of value 0 gives 0x4000, and one
// of value 3 gives 0x7000.
std::uint16_t unpack_flag_word(UnpackRule rule) {
    return static_cast<std::uint16_t>(0x4000 | (static_cast<unsigned>(rule) << 12));
}

const char* unpack_rule_name(UnpackRule rule) {
    switch (rule) {
    case UnpackRule::always_keep: return "always-keep";
    case UnpackRule::new_only: return "new-only";
    case UnpackRule::always_replace: return "always-replace";
    case UnpackRule::update_only: return "update-only";
    }
    // Reached only for a value outside the four named rules.
    return "";
}

bool parse_manifest(const std::string& text, const std::string& name, const fs::path& base, Manifest& manifest,
                    std::string& error) {
    // The manifest is reset first, so nothing from an earlier call survives in it.
    manifest = Manifest{};
    manifest.base = base;
    toml::table root;
    try {
        root = toml::parse(text, name);
    } catch (const toml::parse_error& e) {
        // toml++ syntax errors take the form "name:line: description", the same form as a refusal
        // that has a line.
        error = name + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
        return false;
    }
    Reader reader(name, base);
    if (reader.read(root, manifest)) return true;
    const Refusal& r = reader.refusal();
    error = name + (r.line > 0 ? ":" + std::to_string(r.line) : std::string()) + ": " + r.why;
    return false;
}

bool read_manifest(const fs::path& path, Manifest& manifest, std::string& error) {
    // The file is read whole in binary. base is its directory, and "." for a bare file name, so
    // relative paths resolve as they would beside the manifest.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    if (!in || !(text << in.rdbuf())) {
        error = path.string() + ": cannot be read";
        return false;
    }
    fs::path base = path.parent_path();
    if (base.empty()) base = ".";
    if (!parse_manifest(text.str(), path.string(), base, manifest, error)) return false;
    // path is stored only after the whole manifest has been accepted.
    manifest.path = path;
    return true;
}
