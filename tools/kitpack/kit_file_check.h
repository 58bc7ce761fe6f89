// Checks of a kit's scrambled files as the installer reads them, shared by
// kitpack check, pack and verify.
#pragma once

#include <string>
#include <vector>

// true when the unscrambled text starts with the variant file's signature.
bool is_variants_text(const std::string& text);
// true when it starts with either signature: a description or a scen.set.
bool is_kit_text(const std::string& text);
// Checks an unscrambled description or scen.set as the installer reads it:
// "" when sound, otherwise "line N: why".
std::string check_kit_text(const std::string& text);
// What the installer accepts but cannot show, one "line N: ..." each.
std::vector<std::string> display_warnings(const std::string& text);
