// The installation description file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "run/run_context.h"

// The description file chosen by start-up (or by the variant choice).
extern char description_file_name[40];
extern std::uint32_t description_file_size;

// Reads, unscrambles and parses the description into run_context.description;
// returns only when it was read (otherwise the run ends through report_error).
void read_description();
// Copies one line from text[pos] (the text has `size` bytes) into dest
// (dest_size bytes, always terminated; a longer line is cut and *overflow is
// set); returns the characters consumed, the carriage return included.
int read_text_line(const char* text, std::size_t size, std::size_t pos, char* dest,
                   std::size_t dest_size, bool* overflow);
EntryFlags decode_entry_flags(std::uint16_t word);
// Parses an unscrambled description text; 0 when sound, otherwise the line
// number (from 1) of the first bad line. Shared with kitpack's check.
int parse_description(const char* text, std::size_t size, InstallDescription& out);

// The same parse, also naming what is wrong with the first bad line (an
// English phrase for the packaging tool; *problem is untouched when sound).
int parse_description(const char* text, std::size_t size, InstallDescription& out,
                      const char** problem);
// The largest description the installer reads.
inline constexpr std::uint32_t max_description_size = 65525;
