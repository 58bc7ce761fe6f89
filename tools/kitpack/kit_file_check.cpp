// Checks of a kit's scrambled files as the installer reads them: the
// installer's own parsers, and what it accepts but cannot show.
#include "kitpack/kit_file_check.h"

#include <cstring>

#include "host/kit_format.h"
#include "kitpack/line_message.h"
#include "run/description.h"
#include "run/variants.h"

namespace {
bool first_line_is(const std::string& text, const char* signature, std::size_t length) {
    return text.size() >= length + 1 && text.compare(0, length, signature) == 0 && text[length] == '\r';
}
}  // namespace

bool is_variants_text(const std::string& text) {
    return first_line_is(text, variants_signature, sizeof variants_signature - 1);
}

bool is_kit_text(const std::string& text) {
    return is_variants_text(text) || first_line_is(text, description_signature, sizeof description_signature - 1);
}

std::string check_kit_text(const std::string& text) {
    const char* problem = "";
    int bad = 0;
    if (is_variants_text(text)) {
        if (text.size() > max_variants_size) return "scen.set is larger than 65535 bytes";
        VariantList list;
        bad = parse_variants(text.data(), text.size(), list, &problem);
    } else {
        if (text.size() > max_description_size) return "the description is larger than 65525 bytes";
        static InstallDescription description;
        bad = parse_description(text.data(), text.size(), description, &problem);
    }
    if (!bad) return "";
    return at_line(bad, problem);
}

// What the installer accepts but cannot show: a title too long for the title
// line (it is left out) and a label wider than the variant list (the list
// refuses to open and the run ends as if the operator had left it).
namespace {
constexpr std::size_t title_line_width = 61;
constexpr std::size_t variant_list_width = 40;
}  // namespace

std::vector<std::string> display_warnings(const std::string& text) {
    std::vector<std::string> warnings;
    if (is_variants_text(text)) {
        VariantList list;
        const char* problem = "";
        if (parse_variants(text.data(), text.size(), list, &problem) != 0) return warnings;
        for (int i = 0; i < list.count; ++i)
            if (std::strlen(list.labels[i]) > variant_list_width)
                warnings.push_back(at_line(3 + 2 * i,
                                           "the label is wider than the variant list (40 characters); "
                                           "the installer cannot show the list"));
    } else {
        static InstallDescription description;
        const char* problem = "";
        if (parse_description(text.data(), text.size(), description, &problem) != 0) return warnings;
        if (std::strlen(description.title) > title_line_width)
            warnings.push_back(at_line(2, "the title is longer than 61 characters; "
                                          "the title screen leaves it out"));
    }
    return warnings;
}
