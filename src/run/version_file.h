// The version file of the distribution: the program that must be started
// once before an update, named in the third line of message 267.
#pragma once

// kov.exe in the current directory gives "Бухгалтерия"; otherwise the first
// line of the file "version" in the distribution directory without its
// version number (at most 98 characters), or a general phrase when there is
// no such file or line.
const char* installed_version_text();
