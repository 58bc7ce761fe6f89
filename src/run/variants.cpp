// Installation variants: the variant file scen.set and the list from which
// the operator picks the description to install.
#include "run/variants.h"

#include <cstdio>
#include <cstring>

#include "host/cp866.h"
#include "host/dos.h"
#include "host/kit_format.h"
#include "run/description.h"
#include "run/kit_file.h"
#include "run/text_lines.h"
#include "ui/error_dialog.h"
#include "ui/palette.h"
#include "ui/pick_list.h"
#include "ui/title_screen.h"
#include "ui/window.h"

namespace {

constexpr char variants_file_name[] = "scen.set";
// The longest description file name a variant may give.
constexpr std::size_t max_variant_file_length = 39;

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
    switch (scan_line_number(line, 10, &count)) {
        case NumberFound::empty: return fail("the line is empty where a number belongs");
        case NumberFound::no_number: return fail("the number of variants is not a number");
        case NumberFound::number: break;
    }
    if (count < 1 || count > 32767) return fail("the number of variants is not 1 to 32767");

    // Only the first four variants are read; the lines of the others are not.
    for (int i = 0; i < count && i < 4; ++i) {
        if (!next_line(in, out.labels[i], sizeof out.labels[i],
                       "the variant label is longer than 79 characters") ||
            !next_line(in, out.files[i], max_variant_file_length + 1,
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
    win_print(14, 8, attr_question, "Выберите нужный вариант установки :"_cp);
}

// Reads and unscrambles scen.set into list; returns only when it is sound
// (otherwise the run ends).
void load_variants(VariantList& list) {
    const long size = dos_filesize(variants_file_name);
    char* text = read_kit_file(variants_file_name, size, max_variants_size, 1);
    const int bad = parse_variants(text, static_cast<std::size_t>(size), list);
    dos_free(text);
    if (bad) report_fatal(msg_damaged_description);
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

int choose_variant(std::span<char> name, std::uint32_t* size) {
    DosFind found;
    if (dos_findfirst(variants_file_name, &found, FA_NORMAL) != 0) return 0;
    dos_findclose(&found);

    VariantList list;
    load_variants(list);

    draw_variant_frame();
    // The legend in a window of its own: closing it brings the footer back.
    win_open(24, 1, 24, 79, BOX_NONE, attr_footer, attr_footer);
    show_key_legend(
        "                                                                       F10.Выход"_cp);
    cursor_hide();

    const char* labels[5] = {};
    for (int i = 0; i < list.count; ++i) labels[i] = list.labels[i];
    int choice =
        pick_list(17, 6, 19, 45, BOX_NONE, attr_list_border, attr_choice, attr_bar, labels, 0);
    win_close();

    if (choice < 0 || choice >= list.count) return -1;
    const char* chosen = list.files[choice];
    if (!is_plain_file_name(chosen) || dos_findfirst(chosen, &found, FA_NORMAL) != 0)
        report_fatal(msg_damaged_description);
    dos_findclose(&found);
    std::snprintf(name.data(), name.size(), "%s", chosen);
    *size = found.size;
    return 0;
}
