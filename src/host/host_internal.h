// What the parts of the host layer ask of each other (file system side in
// src/host/fs, terminal side in src/host/term, environment and memory here).
// The parts stand in one order: the terminal side uses the file system side
// and the common part, the file system side only the common part.
#pragma once

#include <string>
#include <vector>

// ---- file system side (src/host/fs) ----
void host_fs_reset();                       // no drives, current drive A:
// Adds a medium to drive letter (A-Z); an empty dir makes a drive without a
// medium. false with a one-line message when dir is not a directory.
bool host_add_medium(char letter, const std::string& dir, std::string& error);
void host_set_free_kb(char letter, unsigned long kb);
// Write-protects every medium of a drive: writes, creations, deletions and
// renames there fail with access denied (5), as on a protected diskette.
void host_set_readonly(char letter);
// The DOS path of a host directory that lies in a mapped drive ("A:\INST"),
// or "" when it lies in none.
std::string host_dos_path_of(const std::string& host_dir);
// What a drive holds, for messages to the user: "the host directory DIR",
// "the diskette image FILE", "no medium", or "" when the letter is mapped
// to nothing.
std::string host_medium_name(char letter);
// Resolves a DOS path to a host path inside its drive; 0 or a DOS error
// number. for_create: the last component may be missing (its host name is
// then the upper-cased 8.3 form).
int host_resolve(const char* dos_path, std::string& host_path, bool for_create);
// Maps the last errno onto a DOS error number and stores it in dos_errno.
int host_set_dos_errno_from_errno();
// Whether the command interpreter may run host executables found on DOS
// drives (--allow-host-programs); off after start-up and every reset.
void host_allow_host_programs(bool allowed);
// Standard output (standard_output.cpp). Where the program's messages go
// before the log is opened: the console, that is the terminal.
void host_stdout_reset();
// While the renderer owns the terminal, console text is held back.
void console_hold(bool hold);
void console_release_held();                // prints what was held back
// Ends the console's last line, so that the shell's prompt that follows the
// program starts on a line of its own.
void console_end_line();

// ---- environment and memory (src/host) ----
void host_env_reset();
bool host_env_set(const std::string& entry);   // "NAME=VALUE"
void host_memory_reset(long kb);               // -1: the large default
// The DOS environment as "NAME=VALUE" entries, for child processes.
std::vector<std::string> host_env_block();
