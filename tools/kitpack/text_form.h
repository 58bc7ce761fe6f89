// The readable text form of a kit's description and scen.set: UTF-8 lines
// ended by "\n", against the file's CP866 text with CR LF line ends (before
// scrambling). Text -> file -> text gives the text back, with "\r\n" read
// as "\n"; a file the installer takes and that unpacks gives a text that
// packs to a file the installer reads the same way.
#pragma once

#include <string>
#include <vector>

// kitpack pack: the text form to the scrambled kit file, checked as the
// installer reads it; false with "line N: why" (or why the whole text is
// refused): a lone carriage return, a NUL byte, a character CP866 lacks,
// or what the installer would refuse. warnings: what the installer takes
// but cannot show.
bool pack_kit_text(const std::string& text, std::string& file, std::string& error,
                   std::vector<std::string>& warnings);
// kitpack unpack: a scrambled description or scen.set to its text form;
// false with why: no signature, or "line N: why" for what a text line
// cannot hold (a line feed inside a line, a NUL byte).
bool unpack_kit_file(const std::string& file, std::string& text, std::string& error);
