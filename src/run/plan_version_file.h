// The version file of an update, written by rule 18 of the plan.
#pragma once

// Writes text as the whole file "version" in the installation directory,
// which is current afterwards. A file that cannot be written ends the run
// (message 2).
void write_version_file(const char* text);
