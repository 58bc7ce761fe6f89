// What the files of the file-system side share: the drive table, path
// resolution, DOS names and patterns, attributes, the write-fault hooks and
// the command interpreter's pieces. Only src/host/fs and its tests include
// this.
//
// Every host call below a drive goes through descriptors: a path is walked
// from the descriptor of the drive's root without following a symbolic link
// at any component, and the entry is then opened, renamed, removed or
// changed relative to the descriptor of its own directory, so that nothing
// swapped in meanwhile can lead outside the drive.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos.h"
#include "host/host_internal.h"

// ---- descriptors ----
// A host descriptor shared by whoever holds a copy; closed with the last.
class SharedFd {
public:
    SharedFd() = default;
    explicit SharedFd(int fd);  // takes ownership; a negative fd holds nothing
    int get() const { return fd_ ? *fd_ : -1; }
    explicit operator bool() const { return get() >= 0; }

private:
    std::shared_ptr<const int> fd_;
};

// ---- bounded caches ----
// Makes room in a cache of at most limit entries (a map whose values carry
// last_use): when it is full, the least recently used entry goes, after
// gone(key, value) has seen it.
template <class Map, class Gone>
void evict_least_recent(Map& map, std::size_t limit, Gone gone) {
    if (map.size() < limit || map.empty()) return;
    auto oldest = map.begin();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it->second.last_use < oldest->second.last_use) oldest = it;
    gone(oldest->first, oldest->second);
    map.erase(oldest);
}

// ---- drives ----
inline constexpr int drive_count = 26;

struct DiskImage;       // a diskette image behind a medium (image_media.cpp)

struct Medium {
    std::string root;   // canonical host directory; "" = no medium
    SharedFd root_fd;   // that directory, opened when the medium was added
    // A diskette image: unpacked into root when first inserted, and
    // write-protected. Null for a host directory.
    std::shared_ptr<DiskImage> image;
    std::string label;  // the volume label, CP866; "" = none
};

struct DriveState {
    bool mapped = false;
    std::vector<Medium> media;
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
// Writes, creations, deletions and renames on the drive's medium fail with
// access denied (5), as on a write-protected diskette: --readonly, or a
// medium that is a diskette image.
bool fs_medium_write_protected(int d);
// Host directory of the drive's current medium ("" when none), and its
// descriptor (-1 when none).
const std::string& fs_drive_root(int d);
int fs_drive_root_fd(int d);

// ---- paths ----
// A directory's identity on the host, when known.
struct DirId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool known = false;
};

struct ResolvedPath {
    int drive = 0;
    std::vector<std::string> components;  // DOS names from the root
    SharedFd dir;           // the directory holding the entry; the root itself for the root
    DirId dir_id;           // dir's identity, when the lookup learnt it
    std::string host_name;  // the entry's host name in dir; "" for the drive's root
    std::string host_path;  // the whole host path, for messages and child programs
    bool exists = false;
    struct stat st {};      // valid when exists
};
// Resolves a DOS path inside its drive; 0 or a DOS error number. With
// for_create the last component may be missing: its host name is then its
// DOS name (upper case, cut to 8.3).
int fs_resolve(std::string_view dos_path, bool for_create, ResolvedPath& out);
// Resolves one plain name inside dir (an existing directory that fs_resolve
// gave, opened as dir_fd, of identity dir_fd_id) exactly as fs_resolve
// resolves the last component.
int fs_resolve_name(const ResolvedPath& dir, const SharedFd& dir_fd, const DirId& dir_fd_id,
                    const std::string& name, bool for_create, ResolvedPath& out);
// Opens the entry itself (O_PATH, O_RDONLY ... plus O_NOFOLLOW); -1 with errno.
int fs_open_entry(const ResolvedPath& p, int flags);
// Tests: false makes lookups walk directories one O_NOFOLLOW openat at a
// time, as on kernels without openat2.
void fs_allow_openat2(bool allowed);
// A name that resolves as one component of a path: no separators, no
// trailing dot (so neither "." nor "..").
bool fs_plain_name(std::string_view name);
// Splits "C:\DIR\*.*" into the directory part ("C:\DIR\") and the last name.
void fs_split_last(std::string_view dos_path, std::string& dir, std::string& name);
// The DOS text of a resolved path, "C:\KOVRA\X".
std::string fs_dos_text(const ResolvedPath& p);

// ---- files ----
// dos_fopen of a path already resolved (for writing: with for_create).
std::FILE* fs_open_resolved(const ResolvedPath& p, const char* mode);
// The host descriptor dos_fopen opens for p and mode (untranslated, no
// link followed, a regular file only); -1 with dos_errno.
int fs_open_descriptor(const ResolvedPath& p, const char* mode);
// Closes every open DOS file handle (dos_close_all_files).
void fs_close_all_handles();
// Copies the regular file src onto dst (resolved with for_create) all or
// nothing: a temporary file in dst's directory gets the data and src's
// date, then takes dst's name. 0, or a DOS error number with the step that
// failed in *failed_step ('r' reading src, 'c' creating, 'w' writing).
int fs_copy_file(const ResolvedPath& src, const ResolvedPath& dst, char* failed_step);
// How a copy puts a file under a name that is free: through a temporary
// file like a replacement (whole), or straight under the name (direct:
// created there, written, dated last, and removed again when anything of
// it fails; the kept listing of its directory is not told of it, so the
// caller forgets that listing once done: one read later instead of an
// update per file). A file that replaces another is always written whole.
enum class NewName { whole, direct };
// The same for a source already open for reading (in, a regular file of
// status st): *failed_step is never 'r'.
int fs_copy_open_file(int in, const struct stat& st, const ResolvedPath& dst, char* failed_step,
                      NewName new_name = NewName::whole);
// Writes data to a host descriptor, again after an interrupted write,
// until all of it is written or a write fails or writes nothing; returns
// the bytes written (size when all went).
std::size_t fs_write_all(int fd, const char* data, std::size_t size);
// fs_write_all of the DOS file what on drive, as far as the disk (and the
// write-fault hooks) allow: the bytes put down, n when all went (errno set
// otherwise).
std::size_t fs_put_bytes(int fd, int drive, const std::string& what, const char* p, std::size_t n);

// Tests: false makes whole-file writes use named temporary files, as on
// file systems without O_TMPFILE.
void fs_allow_unnamed_temporaries(bool allowed);
// Renames an entry without ever replacing one: an entry that has the new
// name (even one put there meanwhile) makes it fail with EEXIST.
int fs_rename_no_replace(int from_dir, const char* from, int to_dir, const char* to);

// ---- DOS names ----
char dos_upper_char(char c);                   // ASCII and CP866 Cyrillic
std::string dos_upper(std::string_view s);
std::string dos_cut_83(std::string_view name); // 8 before the dot, 3 after
// A complete DOS name as a directory entry holds it: upper case, 1 to 8
// characters, optionally a dot and 1 to 3 more, none of them a blank, a
// control character or one of " * + , / : ; < = > ? [ \ ] |.
bool dos_valid_83(std::string_view name);
// The DOS name a program's path component stands for: upper case, cut to
// 8.3 as DOS cuts it (it may still be invalid: then nothing has it).
std::string dos_component_name(std::string_view component);
// The DOS name a host name has by itself: its CP866 form in upper case when
// that is a valid 8.3 name, otherwise "" (the entry needs a generated name).
std::string dos_natural_name(std::string_view host_name);
// The parts of a generated name for host_name: up to 6 characters of stem
// and up to 3 of extension, valid DOS characters only; the name is then
// STEM~N.EXT, the stem shortened as N grows.
void dos_generated_name_parts(std::string_view host_name, std::string& stem, std::string& ext);
std::string dos_generated_name(const std::string& stem, const std::string& ext, unsigned number);
bool dos_has_wildcards(std::string_view s);
// DOS wildcard matching on the 8+3 parts ("*.*" matches "README").
bool dos_wildcard_match(std::string_view pattern, std::string_view name);
// The 11 characters DOS compares names by: "readme.txt" -> "README  TXT".
std::string dos_fcb_key(std::string_view name);

// ---- attributes and times ----
// The attribute byte of entry host_name in directory dir_fd ("" for the
// directory itself).
unsigned fs_attributes(int dir_fd, const std::string& host_name, const struct stat& st);
// The attribute byte of a file open for reading, of status st.
unsigned fs_open_file_attributes(int fd, const struct stat& st);
inline bool fs_readonly_attr(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }
// Tests: read attributes through the /proc path, as kernels without
// getxattrat do (true), or with getxattrat where the kernel has it.
void fs_attributes_through_proc_for_tests(bool through_proc);
// Forgets every kept attribute (a reset: the next run reads them afresh).
void fs_attributes_forget();
// Tests: the hidden, system and archive bits of a file are kept by its
// change time once that lies this many seconds in the past (2 by default);
// forgets what was kept.
void fs_attribute_keeping_for_tests(long seconds);
// The value of user.DOSATTRIB: the text "0x22" (optionally followed by a
// NUL and more, as Samba stores it); anything else counts as no attribute.
unsigned parse_dosattrib(const char* value, std::size_t size);
void dos_pack_time(std::time_t t, std::uint16_t& date, std::uint16_t& time);

// Stores the attributes of an entry (of mode mode) as the host layer keeps
// them: read-only as the owner's write permission, hidden, system and
// archive in user.DOSATTRIB. 0 or an errno value; ENOTSUP (no extended
// attributes on the file system) only when such a bit was asked for.
int fs_store_attributes(int dir_fd, const std::string& host_name, mode_t mode, unsigned attrib);

// ---- diskette images (image_media.cpp, media_guardian.cpp) ----
// A medium for a regular file: checks that it is a FAT12 or FAT16 image
// and keeps it open; nothing is unpacked yet. false with a one-line
// message naming the file and what is wrong.
bool fs_image_medium(const std::string& file, Medium& medium, std::string& error);
// The image file of an image medium, as it was given.
const std::string& fs_image_file(const DiskImage& image);
// Makes a medium ready when it is put in its drive: an image not yet
// unpacked is unpacked now, once. false with a one-line message when the
// image cannot be read; the medium then stays without a root.
bool fs_insert_medium(Medium& medium, std::string& error);
// The free and total bytes of an image medium, as its volume reports them;
// false for a directory medium.
bool fs_image_space(const Medium& medium, DosDiskFree& info);
// The private directory (mode 0700, under $TMPDIR or /tmp) that images are
// unpacked into; made, with its guardian process, at the first call.
bool fs_media_dir(std::string& dir, std::string& error);
// Removes that directory now, when the drives are reset; the next image
// gets a new one.
void fs_media_release();
// Removes a directory tree without following links.
void fs_remove_tree(const std::string& path);

// ---- errors ----
int dos_errno_for(int host_errno);
int fs_fail(int dos_error);          // sets dos_errno, returns -1

// ---- write faults (test-only hooks, fault_hooks.cpp) ----
enum class WriteOp { create, write, rename, remove, mkdir, attributes, close };
// Called before every write-like host operation on drive; true when the
// operation must fail as if the disk were full (errno is then ENOSPC). At
// the chosen operation it may instead end the process as SIGKILL would.
bool fs_fault_before(WriteOp op, int drive, std::string_view what);
// Whether any fault or the operation log is set (the DOS path a fault
// trace names need not be made otherwise).
bool fs_faults_active();
// How many of n bytes a write on drive may still put down before its disk
// counts as full (n when no limit is set).
std::size_t fs_fault_write_allowance(int drive, std::size_t n);
void fs_fault_count_written(int drive, std::size_t n);
// Reads the fault settings from the environment (KIT_TEST_*), once per
// reset; a malformed setting ends the program with a message.
void fs_faults_reset();

// ---- free space ----
// The DOS form of a free and total byte count: 512-byte sectors, the
// smallest cluster (1 to 64 sectors) that keeps the free clusters within
// 65535, both counts capped at 65535.
DosDiskFree dos_disk_free_from_bytes(std::uint64_t free_bytes, std::uint64_t total_bytes);

// ---- the command interpreter ----
struct CommandLine {
    std::vector<std::string> words;
    std::string input, output;  // "<" and ">" targets ("" = none)
    bool append = false;        // ">>"
};
// Words and the redirections "<" ("<<" counts as "<"), ">" and ">>"; false
// for a line without a command word or with a redirection without target.
bool parse_command_line(std::string_view line, CommandLine& cmd);
// The built-in COPY: args after the command word; output to out.
int copy_command(const std::vector<std::string>& args, std::FILE* out);
// Runs a host executable; stdin from stdin_fd (-1 = /dev/null), its output
// copied into out. Result is its exit status, or -1 with dos_errno.
int run_host_program(const ResolvedPath& program, const std::vector<std::string>& args, int stdin_fd,
                     std::FILE* out);
// Runs a self-extracting archive with the built-in extractor in a child
// process; stdin from stdin_fd (-1 = no input), its lines copied into out.
// Result is the extractor's exit status, or -1 with dos_errno.
int host_run_archive(const ResolvedPath& archive, int stdin_fd, std::FILE* out);
