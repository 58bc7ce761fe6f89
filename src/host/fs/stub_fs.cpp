// Placeholder until the file system side lands; delete when replaced.
#include <cstdarg>
#include <cstdlib>
#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"
// Nothing in these definitions ever assigns dos_errno, so it stays 0 unless a caller sets it.
int dos_errno = 0;
int dos_getdisk() { return 0; }
int dos_setdisk(int) { return 26; }
bool dos_drive_exists(int) { return false; }
bool dos_drive_ready(int) { return false; }
int dos_chdir(const char*) { return -1; }
// d is written with an empty string even though the call reports -1, so d must point at writable
// memory of at least one byte.
int dos_getcurdir(int, char* d, std::size_t) { d[0] = 0; return -1; }
char* dos_getcwd(char*, std::size_t) { return nullptr; }
int dos_mkdir(const char*) { return -1; }
int dos_rmdir(const char*) { return -1; }
int dos_unlink(const char*) { return -1; }
int dos_rename(const char*, const char*) { return -1; }
// With dos_fopen always null, dos_reopen_stdout returns -1 and standard output stays on the
// console.
std::FILE* dos_fopen(const char*, const char*) { return nullptr; }
long dos_filesize(const char*) { return -1; }
int dos_findfirst(const char*, DosFind*, unsigned) { return -1; }
int dos_findnext(DosFind*) { return -1; }
void dos_findclose(DosFind*) {}
int dos_getfileattr(const char*, unsigned*) { return -1; }
int dos_setfileattr(const char*, unsigned) { return -1; }
int dos_getdiskfree(unsigned, DosDiskFree*) { return -1; }
const char* dos_getenv(const char*) { return nullptr; }
int dos_putenv(const char*) { return 0; }
unsigned long dos_coreleft() { return 600000; }
// Allocation goes straight to the C heap, so dos_free is the matching release for dos_malloc and
// dos_calloc.
void* dos_malloc(std::size_t n) { return std::malloc(n); }
void* dos_calloc(std::size_t c, std::size_t n) { return std::calloc(c, n); }
void dos_free(void* p) { std::free(p); }
void dos_close_all_files() {}
int dos_system(const char*) { return 1; }
void host_fs_reset() {}
// host_add_medium reports success without mapping anything, so every drive still answers false to
// dos_drive_exists and dos_drive_ready.
bool host_add_medium(char, const std::string&, std::string&) { return true; }
void host_set_free_kb(char, unsigned long) {}
void host_set_readonly(char) {}
std::string host_dos_path_of(const std::string&) { return ""; }
int host_resolve(const char*, std::string&, bool) { return 2; }
int host_set_dos_errno_from_errno() { return 0; }
void host_env_reset() {}
bool host_env_set(const std::string&) { return true; }
void host_memory_reset(long) {}
void host_swap_media() {}
