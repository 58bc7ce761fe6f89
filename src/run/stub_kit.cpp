// Placeholder until the description and variants land; delete when replaced.
#include "run/description.h"
#include "run/variants.h"
char description_file_name[40];
std::uint32_t description_file_size;
void read_description() {}
// Leaves d as an empty string and reports no characters consumed, so d needs at least one byte.
int read_text_line(const char*, std::size_t, std::size_t, char* d, std::size_t, bool*) { d[0] = 0; return 0; }
// Splits the 16-bit word into its top 4 bits, bits 6 to 11 and its low 6 bits; 0x1234 gives 1, 8
// and 52.
EntryFlags decode_entry_flags(std::uint16_t w) { return {(w & 0xF000) >> 12, (w & 0xFC0) >> 6, w & 0x3F}; }
int parse_description(const char*, std::size_t, InstallDescription&) { return 1; }
int parse_variants(const char*, std::size_t, VariantList&) { return 1; }
int choose_variant(char*, std::uint32_t*) { return 0; }
