// DOS services as the installer sees them: drives, directories, files,
// directory searches, attributes, free space, the environment, memory,
// standard output and the command interpreter. The host layer provides them
// on Linux; nothing above this header knows that.
//
// Conventions, as in DOS and its C runtime:
// - paths are CP866 DOS paths ("C:\KOVRA\PATHS.DBF", "\ins_info.$$$",
//   "paths.dbf"); a path without a drive is on the current drive, a path
//   without a leading backslash is relative to that drive's current directory;
// - drive numbers count A as 0, except dos_getdiskfree (A = 1, 0 = current);
// - a failing call returns -1 (or a null pointer) and leaves the DOS error
//   number in dos_errno (numbering of system_error_texts: 2 file not found,
//   3 path not found, 4 too many open files, 5 access denied, 8 not enough
//   memory, 15 invalid drive, 18 no more files, 35 file exists, 39 disk
//   full, ...);
// - disk errors never prompt: a drive without a medium fails the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- error number ---------------------------------------------------------
extern int dos_errno;

enum DosError {
    DOS_EZERO = 0, DOS_EINVFNC = 1, DOS_ENOFILE = 2, DOS_ENOPATH = 3,
    DOS_EMFILE = 4, DOS_EACCES = 5, DOS_EBADF = 6, DOS_ENOMEM = 8,
    DOS_EINVDAT = 13, DOS_EINVDRV = 15, DOS_ECURDIR = 16, DOS_ENOTSAM = 17,
    DOS_ENMFILE = 18, DOS_EINVAL = 19, DOS_E2BIG = 20, DOS_ENOEXEC = 21,
    DOS_EXDEV = 22, DOS_EEXIST = 35, DOS_EDISKFULL = 39,
};

// ---- drives and directories ----------------------------------------------
inline constexpr int dos_drive_c = 2;   // drive C: as a drive number
int dos_getdisk();                  // current drive, 0 = A
// Makes drive d current when it exists (a drive without a medium exists);
// returns the number of possible drives (26) like DOS. Check dos_getdisk().
int dos_setdisk(int d);
bool dos_drive_exists(int d);       // mapped at all
bool dos_drive_ready(int d);        // mapped and holding a medium
int dos_chdir(const char* path);    // 0 or -1; "D:\X" changes D:'s directory
// Current directory of drive d (0 = current drive, 1 = A), without the drive
// and without the leading backslash ("" at the root), like DOS getcurdir.
int dos_getcurdir(int drive, char* dir, std::size_t size);
// Full current directory "C:\KOVRA" (like getcwd); returns dir or nullptr.
char* dos_getcwd(char* dir, std::size_t size);
int dos_mkdir(const char* path);    // 0 or -1
int dos_rmdir(const char* path);    // 0 or -1
int dos_unlink(const char* path);   // 0 or -1
int dos_rename(const char* from, const char* to);  // 0 or -1

// ---- files ----------------------------------------------------------------
// Opens a file with C stdio modes ("r", "w", "a", "r+", "w+", "a+", with "b"
// or "t"; text is the default). Text mode writes "\n" as CR LF and reads
// CR LF as "\n", as DOS's C runtime does. The stream is an ordinary FILE*:
// fread, fwrite, fprintf, fgetc, fseek, ftell, fclose all work on it.
// Files the installer creates get upper-case 8.3 names.
std::FILE* dos_fopen(const char* path, const char* mode);
// Writing a whole file, all or nothing ("w", "wb" or "wt"): the stream
// writes a temporary file in path's directory, and fclose puts it in place
// only when every write, the close and the rename succeeded. Otherwise
// fclose returns EOF with dos_errno set, and path is exactly as it was (no
// half-written file under any name). replace: an existing file is replaced
// (keeping its permissions); otherwise the name must be free, at the open
// and at fclose (35, file exists). A read-only file is never replaced.
std::FILE* dos_fopen_atomic(const char* path, const char* mode, bool replace);
// Abandons a stream of dos_fopen_atomic: nothing takes the name. On any
// other stream it is fclose.
void dos_fdiscard(std::FILE* stream);
// Size of an existing file, or -1.
long dos_filesize(const char* path);

// ---- file handles ---------------------------------------------------------
// Like DOS's handle services (open, read, write, move the pointer, close):
// an existing file, untranslated, read and written in blocks straight from
// and into the caller's buffer, with no stream buffer between. Handles are
// numbers from 5 on (as after DOS's five standard handles); a number this
// layer did not give, or gave and closed, fails with 6 (invalid handle).
// dos_close_all_files closes them with the streams.
enum DosAccess { DOS_READ = 0, DOS_READ_WRITE = 2 };
int dos_open(const char* path, int access);  // handle, or -1
// Reads up to size bytes at the pointer: fewer only at the end of the
// file (0 there). Bytes read, or -1.
long dos_read(int handle, void* buffer, std::size_t size);
// Writes size bytes at the pointer: fewer only when the disk is full.
// Bytes written, or -1.
long dos_write(int handle, const void* buffer, std::size_t size);
// Moves the pointer (SEEK_SET, SEEK_CUR, SEEK_END); the new position or -1.
long dos_lseek(int handle, long offset, int whence);
long dos_filelength(int handle);             // size of the open file, or -1
int dos_close(int handle);                   // 0 or -1

// ---- directory search -----------------------------------------------------
enum DosAttribute : unsigned {
    FA_NORMAL = 0x00, FA_RDONLY = 0x01, FA_HIDDEN = 0x02, FA_SYSTEM = 0x04,
    FA_LABEL = 0x08, FA_DIREC = 0x10, FA_ARCH = 0x20,
};

// Like DOS's find first / find next: a pattern with DOS wildcards ("*.###",
// "stand55*.dbf", "*.*" also matching names without an extension) in a
// directory, and an attribute mask: normal, read-only and archive entries are
// always found; hidden, system and directory entries only when their bit is
// in the mask. "." and ".." are listed in subdirectories, as on DOS. The
// names are those the directory held at find first, in name order; each
// entry's size, date and attributes are read as find first or find next
// gives it, as DOS reads the directory entry then, so an entry that has
// gone by then, or no longer matches the mask, is not given.
struct DosFind {
    char name[13];          // 8.3 name, upper case
    std::uint8_t attrib;
    std::uint16_t time;     // DOS packed time
    std::uint16_t date;     // DOS packed date
    std::uint32_t size;
    int handle_;            // host-side state; do not touch
};
int dos_findfirst(const char* pattern, DosFind* found, unsigned attrib);  // 0 or -1
int dos_findnext(DosFind* found);  // 0 or -1 (18 when there are no more)
// Find first for a walk over a tree that needs less of each regular file
// (directories always come as dos_findfirst gives them); every regular
// file, hidden and system ones included, is given:
// - WALK_SIZE: with its size, date and read-only bit, but not its hidden,
//   system or archive bits;
// - WALK_NAME: as the listing names it, its status not read (attrib
//   FA_NORMAL, size, date and time 0), so it may be gone when acted on.
// dos_findnext and dos_findclose go on with it.
enum DosWalkDetail { WALK_WHOLE, WALK_SIZE, WALK_NAME };
int dos_findfirst_walk(const char* pattern, DosFind* found, unsigned attrib, DosWalkDetail detail);  // 0 or -1
// Releases the search state early (the search also ends by itself when
// dos_findnext fails). Safe to call twice.
void dos_findclose(DosFind* found);

// ---- attributes -----------------------------------------------------------
int dos_getfileattr(const char* path, unsigned* attrib);  // 0 or -1
int dos_setfileattr(const char* path, unsigned attrib);   // 0 or -1

// ---- free space -----------------------------------------------------------
struct DosDiskFree {
    unsigned avail_clusters;
    unsigned total_clusters;
    unsigned bytes_per_sector;
    unsigned sectors_per_cluster;
};
// drive: 0 the current drive, 1 = A. Never more than 65535 clusters of at most
// 32 KiB each, so 32-bit products cannot overflow. 0 or -1.
int dos_getdiskfree(unsigned drive, DosDiskFree* info);

// ---- environment ----------------------------------------------------------
// The DOS environment block (not the host process's).
const char* dos_getenv(const char* name);  // nullptr when absent
int dos_putenv(const char* entry);         // "NAME=VALUE"; "NAME=" removes; 0 or -1

// ---- memory ---------------------------------------------------------------
// Free memory is the layer's own figure (large unless --memory says less).
unsigned long dos_coreleft();
void* dos_malloc(std::size_t size);   // nullptr (and dos_errno 8) when short
void* dos_calloc(std::size_t count, std::size_t size);
void dos_free(void* block);

// ---- standard output ------------------------------------------------------
// The program's standard output. Before it is reopened it reaches the
// terminal (converted to UTF-8; held back while the screen is in use and
// shown when the terminal is restored); afterwards it is the reopened file,
// holding CP866 bytes.
std::FILE* dos_stdout();
int dos_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reopens standard output on a file with a stdio mode ("wt+"); 0 or -1. On
// failure standard output stays as it was.
int dos_reopen_stdout(const char* path, const char* mode);
// Closes standard output (after a reopen, the file); later writes go nowhere.
void dos_close_stdout();
// Closes every file opened with dos_fopen except standard output; an
// unfinished dos_fopen_atomic stream is abandoned.
void dos_close_all_files();

// ---- the command interpreter ----------------------------------------------
// Runs one DOS command line as the interpreter's child would and returns its
// result (0 success). Understands "<", "<<" (taken as "<") and ">"; COPY is
// built in; any other command names a program on a DOS drive.
int dos_system(const char* command_line);

// ---- the end of the program -----------------------------------------------
// Restores the terminal, flushes standard output and ends the program.
[[noreturn]] void dos_exit(int status);
