// The readable text form of a kit's description and scen.set: UTF-8 lines
// ended by "\n", against the file's CP866 text with CR LF line ends (before
// scrambling). Text -> file -> text gives the text back, with "\r\n" read
// as "\n".
#pragma once

#include <string>

// Text form to the unscrambled file text; false with "line N: why" for a
// lone carriage return or a character CP866 lacks.
bool text_form_to_cp866(const std::string& text, std::string& out, std::string& error);
// Unscrambled file text to the text form: CR and the byte after it become
// "\n", as the installer reads lines.
std::string cp866_to_text_form(const std::string& text);

