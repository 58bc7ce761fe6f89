// Fuzz target: the kit manifest of kitpack build (TOML). A refusal names
// the manifest and, when it has one, a line of it; a manifest that is
// taken gives descriptions that the installer's own parser reads (through
// kitpack pack's conversion) and a scen.set when it has several variants,
// so that nothing the manifest reader lets through is refused later as a
// damaged description.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kitpack/build_kit.h"
#include "kitpack/manifest.h"

namespace {

void check_refusal(const std::string& text, const std::string& error) {
    const std::string name = "kit.toml";
    if (error.compare(0, name.size(), name) != 0) __builtin_trap();
    const char* rest = error.c_str() + name.size();
    if (std::strncmp(rest, ": ", 2) == 0) return;
    if (*rest != ':') __builtin_trap();
    char* end = nullptr;
    long line = std::strtol(rest + 1, &end, 10);
    long lines = 1;
    for (char c : text) lines += c == '\n';
    if (line < 1 || line > lines + 1 || std::strncmp(end, ": ", 2) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Manifest m;
    std::string error;
    if (!parse_manifest(text, "kit.toml", "/nonexistent", m, error)) {
        check_refusal(text, error);
        return 0;
    }
    if (m.variants.empty() || m.variants.size() > 4 || m.entries.empty()) __builtin_trap();
    m.path = "kit.toml";
    const std::vector<EntryPayload> payload(m.entries.size());
    for (const ManifestVariant& v : m.variants) {
        VariantBuild built;
        std::vector<std::string> warnings;
        if (build_description(m, v, payload, built, error, warnings)) continue;
        // What only the build refuses: a disk-1 list too long, flags that
        // allow no installation. Never what the installer's parser refuses.
        if (error.find("would be refused") != std::string::npos) __builtin_trap();
    }
    std::string list;
    if (m.variants.size() > 1 && !build_variant_list(m, list, error)) __builtin_trap();
    return 0;
}
