// Installation variants: the variant file scen.set and the list from which
// the operator picks the description to install.
#include "run/variants.h"

#include <cstdio>
#include <cstring>

#include "host/cp866.h"
#include "host/dos.h"
#include "host/kit_format.h"
#include "run/description.h"
#include "run/text_lines.h"
#include "ui/error_dialog.h"
#include "ui/pick_list.h"
#include "ui/title_screen.h"
#include "ui/window.h"

namespace {

constexpr char variants_file_name[] = "scen.set";
// A variant's description file name must fit the caller's 40-byte name.
constexpr std::size_t variant_file_size = 40;

int parse_variant_lines(TextLines& in, VariantList& out, const char** problem) {
    auto fail = [&](const char* why) {
        if (problem) *problem = why;
        return in.line;
    };
    char line[80];
    if (!next_line(in, line, sizeof line, "the signature is wrong") ||
        in.length != sizeof variants_signature - 1 ||
        std::memcmp(line, variants_signature, sizeof variants_signature - 1) != 0)
        return fail("the signature is wrong");

    if (!next_line(in, line, sizeof line, "the line is longer than 79 characters"))
        return fail(in.problem);
    long count = 0;
    switch (scan_decimal(line, &count)) {
        case ScanResult::empty: return fail("the line is empty where a number belongs");
        case ScanResult::no_number: return fail("the number of variants is not a number");
        case ScanResult::number: break;
    }
    if (count < 1 || count > 32767) return fail("the number of variants is not 1 to 32767");

    // Only the first four variants are read; the lines of the others are not.
    for (int i = 0; i < count && i < 4; ++i) {
        if (!next_line(in, out.labels[i], sizeof out.labels[i],
                       "the variant label is longer than 79 characters") ||
            !next_line(in, out.files[i], variant_file_size,
                       "the description file name is longer than 39 characters"))
            return fail(in.problem);
        out.count = i + 1;
    }
    return 0;
}

// A name that stands for a file in the current directory itself: no drive,
// no directory part, no wildcard.
bool is_plain_file_name(const char* name) {
    if (!*name) return false;
    for (const char* c = name; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':' || *c == '*' || *c == '?') return false;
    return true;
}

void draw_variant_frame() {
    draw_dialog_panel(4, 42, 7);
    win_print(14, 8, 0x3E, "Выберите нужный вариант установки :"_cp);
}

// Reads and unscrambles scen.set into list; returns only when it is sound.
bool load_variants(VariantList& list) {
    std::FILE* file = dos_fopen(variants_file_name, "rb");
    if (!file) {
        report_error(1, 1, 1);
        return false;
    }
    long size = dos_filesize(variants_file_name);
    if (size < 0 || static_cast<unsigned long>(size) > max_variants_size) {
        std::fclose(file);
        report_error(size < 0 ? 1 : 263, 1, 1);
        return false;
    }
    char* text = static_cast<char*>(dos_malloc(static_cast<std::size_t>(size) + 1));
    if (!text) {
        std::fclose(file);
        report_error(257, 1, 1);
        return false;
    }
    std::size_t got = std::fread(text, 1, static_cast<std::size_t>(size), file);
    std::fclose(file);
    if (got != static_cast<std::size_t>(size)) {
        dos_free(text);
        report_error(1, 1, 1);
        return false;
    }
    scramble_bytes(text, got);
    int bad = parse_variants(text, got, list);
    dos_free(text);
    if (bad) {
        report_error(263, 1, 1);
        return false;
    }
    return true;
}

}  // namespace

int parse_variants(const char* text, std::size_t size, VariantList& out, const char** problem) {
    std::memset(&out, 0, sizeof out);
    TextLines in = text_lines(text, size);
    return parse_variant_lines(in, out, problem);
}

int parse_variants(const char* text, std::size_t size, VariantList& out) {
    return parse_variants(text, size, out, nullptr);
}

int choose_variant(char* name, std::uint32_t* size) {
    DosFind found;
    if (dos_findfirst(variants_file_name, &found, FA_NORMAL) != 0) return 0;
    dos_findclose(&found);

    VariantList list;
    if (!load_variants(list)) return -1;

    draw_variant_frame();
    win_open(24, 1, 24, 79, BOX_NONE, 0x4F, 0x4F);
    win_print(0, 70, 0x4F, "F10.Выход"_cp);
    win_print(0, 70, 0x4E, "F10");
    cursor_hide();

    const char* labels[5] = {};
    for (int i = 0; i < list.count; ++i) labels[i] = list.labels[i];
    int choice = pick_list(17, 6, 19, 45, BOX_NONE, 0x03, 0x31, 0x70, labels, 0);
    win_close();

    if (choice < 0 || choice >= list.count) return -1;
    const char* chosen = list.files[choice];
    if (!is_plain_file_name(chosen) || dos_findfirst(chosen, &found, FA_NORMAL) != 0) {
        report_error(263, 1, 1);
        return -1;
    }
    dos_findclose(&found);
    std::snprintf(name, variant_file_size, "%s", chosen);
    *size = found.size;
    return 0;
}
