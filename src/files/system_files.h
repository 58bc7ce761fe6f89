// The machine's start-up files, C:\AUTOEXEC.BAT and C:\CONFIG.SYS: they
// must carry the lines the package needs (file handles, buffers, the
// CLIPPER setting, the file-sharing program). A missing file is made with
// the lines; a line whose key is there is raised when its number is smaller
// than the one wanted; a line without a match goes to the top of the file.
// Everything else stays byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

// The lines the package needs, each list ending with an empty entry.
extern const char* const autoexec_lines[];
extern const char* const config_lines[];

// Makes sure C:\AUTOEXEC.BAT, then C:\CONFIG.SYS, carry their lines. A file
// is rewritten whole or not at all (a temporary file on C: renamed over the
// old one). Ends the run with message 257 when memory is short and with
// message 2, naming the file, when the new content cannot be written.
// Without a drive C: there is nothing to edit.
void update_system_files();

// The same for one file and its wanted lines (a list ending with an empty
// entry). A file found hidden or system has its attributes cleared first
// and stays a normal file; a read-only file is left alone.
void ensure_lines(const char* const lines[], const char* path);

// ---- the line editor (no file access) ---------------------------------------

// A configuration file held in memory: its bytes (from dos_malloc) and
// their count. The bytes are not a C string: they may hold anything.
struct ConfigText {
    char* bytes;
    std::size_t length;
};

// The key of a wanted line: its text up to its first ':' or '=' ("FILES",
// "SHARE.EXE /L"). Writes at most size - 1 characters and the end mark.
void line_key(const char* line, char* key, std::size_t size);

// The number of a line: all its decimal digits put together (at most the
// first 9) read as a decimal number, of which the low 16 bits count, as a
// signed value; 0 without digits. "SHARE.EXE /L:120 /F:4096" gives 24448.
std::int16_t line_number(const char* begin, const char* end);

// The first place in text[0, length) where key matches with the case of
// ASCII letters ignored, anywhere in a line (also inside a longer word), or
// nullptr.
const char* find_key_text(const char* text, const char* key, std::size_t length);

// The matched part of a line: from the match to the first carriage return
// or line feed after it (or the end of the text); its line end is CR LF, or
// a single CR or LF, or nothing at the end of the text. When the number of
// the matched part is smaller than the wanted line's, the matched part and
// its line end become the wanted line and CR LF; what stands before the
// match on the same line and everything after the line end stay. Ends the
// run with message 257 when memory is short. Returns 0.
int raise_line(ConfigText& copy, std::size_t position, const char* wanted);

// Finds or raises each wanted line in the text, in list order (at most
// max_wanted_lines are looked at); returns a bit set of the lines that had
// no match (bit i for lines[i]), which go in front of the text in list
// order.
inline constexpr unsigned max_wanted_lines = 32;
unsigned apply_wanted_lines(ConfigText& copy, const char* const lines[]);
