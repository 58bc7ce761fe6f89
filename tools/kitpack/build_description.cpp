// kitpack build: descriptions and scen.set written from the manifest, every
// number computed: the directories' identifiers, the flag words, the KB of
// lines 3 and 4. The text goes through kitpack pack's own conversion, which
// reads it back with the installer's parser.
#include <algorithm>
#include <cstdio>
#include <map>

#include "host/kit_format.h"
#include "kitpack/build_kit.h"
#include "kitpack/text_form.h"
#include "run/description.h"

namespace {

// Directory kinds go into the top four bits of a directory's flag word (kind << 12); a directory
// that is neither year nor month gets kind 0.
constexpr int kind_year = 3, kind_month = 2;
// Both totals of a description are checked against this before any text is written.
constexpr long largest_kb = 32767;   // a 16-bit signed line of the description
constexpr std::uint16_t file_entry_bit = 0x4000;

// An entry with an empty variants list belongs to every variant; otherwise only to the variants it
// names.
bool in_variant(const ManifestEntry& e, const ManifestVariant& v) {
    return e.variants.empty() || std::find(e.variants.begin(), e.variants.end(), v.name) != e.variants.end();
}

// An archive is unpacked in a new installation unless it is update-only,
// in an update unless it is new-only.
bool unpacked_anew(UnpackRule r) { return r != UnpackRule::update_only; }
bool unpacked_in_update(UnpackRule r) { return r != UnpackRule::new_only; }

// A line of 0 or less gives the manifest's path alone, for errors that belong to no single line.
std::string where(const Manifest& m, int line) {
    return m.path.string() + (line > 0 ? ":" + std::to_string(line) : std::string());
}

}  // namespace

// A new installation is allowed unless kit_update_only is set; an update only when
// kit_overlay_allowed is set.
bool allows_new_installation(const ManifestVariant& v) { return !(v.kit_flags & kit_update_only); }
bool allows_update(const ManifestVariant& v) { return (v.kit_flags & kit_overlay_allowed) != 0; }

bool build_description(const Manifest& m, const ManifestVariant& v, const std::vector<EntryPayload>& payload,
                       VariantBuild& out, std::string& error, std::vector<std::string>& warnings) {
    // Reset first so nothing carries over from an earlier use; out.variant points into m, so m
    // must outlive out.
    out = VariantBuild{};
    out.variant = &v;
    if (!allows_new_installation(v) && !allows_update(v)) {
        error = where(m, v.line) + ": flags = [\"update_only\"] without \"overlay_allowed\" allow neither a new "
                                   "installation nor an update";
        return false;
    }
    // Identifiers are numbered from 1 in the order directories appear in this variant, so the same
    // reference can get different numbers in different variants.
    std::map<std::string, int> ids;   // a directory's reference -> its identifier in this description
    std::vector<std::string> names;
    std::vector<std::uint16_t> words;
    std::vector<std::string> disk1 = {"start.exe"};
    for (const std::filesystem::path& p : m.disk1_files) disk1.push_back(p.filename().string());
    for (std::size_t i = 0; i < m.entries.size(); ++i) {
        const ManifestEntry& e = m.entries[i];
        if (!in_variant(e, v)) continue;
        out.entries.push_back(static_cast<int>(i));
        names.push_back(e.name);
        if (e.type == EntryType::directory) {
            // A reference seen again keeps its first identifier. The word packs kind, parent and
            // identifier: a month directory (2) under identifier 1, itself numbered 3, gives 2<<12
            // | 1<<6 | 3 = 8259. A parent with no identifier yet in this variant makes ids.at
            // throw std::out_of_range.
            auto [at, fresh] = ids.emplace(e.reference, static_cast<int>(ids.size()) + 1);
            const int kind = e.kind == DirectoryKind::year ? kind_year : e.kind == DirectoryKind::month ? kind_month : 0;
            const int parent = e.parent.empty() ? 0 : ids.at(e.parent);
            words.push_back(static_cast<std::uint16_t>(kind << 12 | parent << 6 | at->second));
            continue;
        }
        // The entry's KB as the build computed it, each file rounded up to whole KB.
        const std::uint64_t kb = payload[i].kb;
        if (e.type == EntryType::file) {
            // Copied in a new installation; an update copies it only when
            // it is missing, so only the new installation counts it.
            words.push_back(file_entry_bit);
            out.new_install_kb += static_cast<long>(kb);
        } else {
            words.push_back(unpack_flag_word(e.unpack));
            if (unpacked_anew(e.unpack)) out.new_install_kb += static_cast<long>(kb);
            if (unpacked_in_update(e.unpack)) out.update_kb += static_cast<long>(kb);
        }
        // The disk-1 list is start.exe, then the manifest's disk-1 files, then this variant's
        // entries marked disk1, in that order.
        if (e.disk1) disk1.push_back(e.name);
    }
    const std::string which = m.variants.size() > 1 ? "variant " + v.name + ": " : "";
    // When both totals are too large, the message names the new installation's.
    if (out.new_install_kb > largest_kb || out.update_kb > largest_kb) {
        error = where(m, v.line) + ": " + which + "a " +
                (out.new_install_kb > largest_kb ? "new installation writes " + std::to_string(out.new_install_kb)
                                                 : "update writes " + std::to_string(out.update_kb)) +
                " KB; a description can ask for at most 32767 KB";
        return false;
    }
    if (disk1.size() > static_cast<std::size_t>(max_disk1_files)) {
        error = where(m, v.line) + ": " + which + "more than 79 files on the disk-1 list";
        return false;
    }

    // Line order of the text: signature, title, the two KB totals, the flags in hex, the key
    // table, the disk-1 count and names, the entry count and names, one flag word per entry in the
    // same order as the names, the obsolete list with its count, "-", the server file, and the
    // version part.
    std::string t;
    auto line = [&t](const std::string& s) { t += s + "\n"; };
    char flags[8];
    // Kit flags 0x12 are written as "12".
    std::snprintf(flags, sizeof flags, "%X", v.kit_flags);
    line(description_signature);
    line(v.title);
    line(std::to_string(out.new_install_kb));
    line(std::to_string(out.update_kb));
    line(flags);
    line(v.key_table);
    line(std::to_string(disk1.size()));
    for (const std::string& name : disk1) line(name);
    line(std::to_string(names.size()));
    for (const std::string& name : names) line(name);
    for (std::uint16_t w : words) line(std::to_string(w));
    line(std::to_string(v.obsolete.size()));
    for (const std::string& p : v.obsolete) line(p);
    line("-");   // read and not used by the installer
    line(v.server_file);
    if (v.version_key.empty()) {
        line("none");
    } else {
        line("version");
        line(v.version_key);
    }
    // out.text keeps the readable text; out.file gets the packed bytes that go onto disk 1.
    out.text = t;
    std::string why;
    std::vector<std::string> pack_warnings;
    if (!pack_kit_text(t, out.file, why, pack_warnings)) {
        error = where(m, v.line) + ": " + which + "the description " + v.file + " would be refused: " + why;
        return false;
    }
    // Each warning is prefixed with the description's file name so the build's report says which
    // variant it came from.
    for (const std::string& w : pack_warnings) warnings.push_back(v.file + ": " + w);
    return true;
}

// scen.set holds the signature, the variant count, then a label and file name per variant; here
// any warning from packing fails it, unlike a description.
bool build_variant_list(const Manifest& m, std::string& file, std::string& error) {
    std::string t = std::string(variants_signature) + "\n" + std::to_string(m.variants.size()) + "\n";
    for (const ManifestVariant& v : m.variants) t += v.label + "\n" + v.file + "\n";
    std::vector<std::string> warnings;
    std::string why;
    if (!pack_kit_text(t, file, why, warnings) || !warnings.empty()) {
        error = m.path.string() + ": scen.set would be refused: " + (why.empty() ? warnings.front() : why);
        return false;
    }
    return true;
}

// One road per variant and allowed mode, a new installation before an update; each step names an
// entry's file by its index in the build's entry files (file_of), in the variant's entry order.
std::vector<LayoutRoad> installation_roads(const Manifest& m, const std::vector<VariantBuild>& variants,
                                           const std::vector<int>& file_of) {
    std::vector<LayoutRoad> roads;
    for (const VariantBuild& vb : variants) {
        const ManifestVariant& v = *vb.variant;
        const std::string prefix = m.variants.size() > 1 ? "variant " + v.name + ", " : "";
        for (bool update : {false, true}) {
            if (update ? !allows_update(v) : !allows_new_installation(v)) continue;
            LayoutRoad road{prefix + (update ? "an update" : "a new installation"), {}};
            for (int i : vb.entries) {
                const ManifestEntry& e = m.entries[static_cast<std::size_t>(i)];
                if (e.type == EntryType::directory) continue;
                // Entry processing looks for a file unless its rule is 3, or 1
                // during an update; a plain file's rule is 0.
                const UnpackRule r = e.type == EntryType::archive ? e.unpack : UnpackRule::always_keep;
                // A new-only archive during an update, or an update-only archive at any time, is
                // not looked for at all.
                const bool looked_for = !(r == UnpackRule::update_only || (r == UnpackRule::new_only && update));
                // A plain file is always used; an archive only when its rule unpacks it in this
                // mode.
                const bool used = e.type == EntryType::file || (update ? unpacked_in_update(r) : unpacked_anew(r));
                road.steps.push_back({file_of[static_cast<std::size_t>(i)], looked_for, used});
            }
            roads.push_back(std::move(road));
        }
    }
    return roads;
}
