// kitpack build: the parts of the kit that are computed from the manifest
// rather than typed: each variant's description (identifiers, flag words,
// the KB of lines 3 and 4, the disk-1 list), scen.set, and the roads the
// installer takes through the entries, for the diskette layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kitpack/build_layout.h"
#include "kitpack/manifest.h"

// What an entry's file writes on the target, as kitpack verify counts it:
// every file rounded up to a KB (an archive: what it unpacks).
struct EntryPayload {
    std::uint64_t kb = 0;
};

struct VariantBuild {
    const ManifestVariant* variant = nullptr;
    std::vector<int> entries;          // indexes into the manifest's entries
    long new_install_kb = 0, update_kb = 0;
    std::string text;                  // the description's text form (UTF-8)
    std::string file;                  // scrambled, as it goes on disk 1
};

// The description of one variant; false with "FILE:LINE: why".
bool build_description(const Manifest& m, const ManifestVariant& v, const std::vector<EntryPayload>& payload,
                       VariantBuild& out, std::string& error, std::vector<std::string>& warnings);

// scen.set for several variants (their labels and files); false with why.
bool build_variant_list(const Manifest& m, std::string& file, std::string& error);

// Whether the kit flags let a variant be installed anew, and laid over an
// installation.
bool allows_new_installation(const ManifestVariant& v);
bool allows_update(const ManifestVariant& v);

// The roads through the entries of every variant in each mode its flags
// allow, over the entry files numbered by file_of (the index of an entry's
// file, -1 for a directory).
std::vector<LayoutRoad> installation_roads(const Manifest& m, const std::vector<VariantBuild>& variants,
                                           const std::vector<int>& file_of);
