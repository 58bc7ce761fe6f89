// What the files of the file-system side share: the drive table, path
// resolution, DOS names and patterns, attributes and the command
// interpreter's pieces. Only src/host/fs and its tests include this.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos.h"
#include "host/host_internal.h"

// ---- drives ----
inline constexpr int drive_count = 26;

struct DriveState {
    bool mapped = false;
    std::vector<std::string> media;   // canonical host directories; "" = no medium
    std::size_t medium = 0;           // index of the medium in the drive
    std::string cwd;                  // DOS current directory: "KOVRA\\DATA", "" = root
    unsigned long generation = 0;     // bumped at every medium change
    bool free_capped = false;
    unsigned long free_kb = 0;        // --freesize cap when free_capped
    bool readonly = false;            // write-protected media
};

extern DriveState fs_drives[drive_count];
extern int fs_current_drive;

bool fs_drive_ready(int d);
// Host directory of the drive's current medium ("" when none).
const std::string& fs_drive_root(int d);

// ---- paths ----
struct ResolvedPath {
    int drive = 0;
    std::vector<std::string> components;  // DOS names from the root, upper case
    std::string host_path;
    bool exists = false;
    struct stat st {};                    // valid when exists
};
// Resolves a DOS path inside its drive; 0 or a DOS error number. With
// for_create the last component may be missing: its host name is then the
// upper-cased 8.3 form of the given name.
int fs_resolve(std::string_view dos_path, bool for_create, ResolvedPath& out);
// Splits "C:\DIR\*.*" into the directory part ("C:\DIR\") and the last name.
void fs_split_last(std::string_view dos_path, std::string& dir, std::string& name);
// The DOS text of a resolved path, "C:\KOVRA\X".
std::string fs_dos_text(const ResolvedPath& p);

// ---- files ----
// dos_fopen of a path already resolved (for writing: with for_create).
std::FILE* fs_open_resolved(const ResolvedPath& p, const char* mode);

// ---- DOS names ----
char dos_upper_char(char c);                   // ASCII and CP866 Cyrillic
std::string dos_upper(std::string_view s);
std::string dos_cut_83(std::string_view name); // 8 before the dot, 3 after
// The name a host entry is listed under: upper case CP866, at most 12 chars.
std::string dos_listing_name(std::string_view host_name);
bool dos_name_creatable(std::string_view name);
bool dos_has_wildcards(std::string_view s);
// DOS wildcard matching on the 8+3 parts ("*.*" matches "README").
bool dos_wildcard_match(std::string_view pattern, std::string_view name);
// The 11 characters DOS compares names by: "readme.txt" -> "README  TXT".
// Without wildcards, pattern matches name exactly when their keys are equal.
std::string dos_fcb_key(std::string_view name);

// ---- attributes and times ----
unsigned fs_attributes(const std::string& host_path, const struct stat& st);
inline bool fs_readonly_attr(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }
void dos_pack_time(std::time_t t, std::uint16_t& date, std::uint16_t& time);

// ---- errors ----
int dos_errno_for(int host_errno);
int fs_fail(int dos_error);          // sets dos_errno, returns -1

// ---- free space ----
// The DOS form of a free and total byte count: 512-byte sectors, the
// smallest cluster (1 to 64 sectors) that keeps the free clusters within
// 65535, both counts capped at 65535.
DosDiskFree dos_disk_free_from_bytes(std::uint64_t free_bytes, std::uint64_t total_bytes);

// ---- the command interpreter ----
// The built-in COPY: args after the command word; output to out.
int copy_command(const std::vector<std::string>& args, std::FILE* out);
// Runs a host executable; stdin from stdin_host ("" = /dev/null), its output
// copied into out. Result is its exit status, or -1 with dos_errno.
int run_host_program(const std::string& host_path, const std::vector<std::string>& args,
                     const std::string& stdin_host, std::FILE* out);
int host_run_archive(const std::string& host_path, const std::string& stdin_host_path);
