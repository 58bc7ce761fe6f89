// The version file of the distribution, read for message 267.
#include "run/version_file.h"

#include <cstdio>
#include <cstring>

#include "host/cp866.h"
#include "host/dos.h"
#include "run/run_context.h"

const char* installed_version_text() {
    static char text[100];
    const char* const not_found = "на которую проводится наложение."_cp;

    DosFind found;
    if (dos_findfirst("kov.exe", &found, 0) == 0) {
        dos_findclose(&found);
        return "Бухгалтерия"_cp;
    }

    char path[128];
    if (std::strcmp(run_context.source_dir, "\\") == 0)
        std::snprintf(path, sizeof path, "%c:\\%s", run_context.source_letter, "version");
    else
        std::snprintf(path, sizeof path, "%c:%s\\%s", run_context.source_letter,
                      run_context.source_dir, "version");

    std::FILE* file = dos_fopen(path, "rt");
    if (!file) return not_found;
    // At most 98 characters of the first line.
    bool have_line = std::fgets(text, 99, file) != nullptr;
    std::fclose(file);
    if (!have_line) return not_found;

    // The line end goes (only a real one: a last line without it keeps its
    // last character), then trailing blanks, then the version number: the
    // trailing ASCII digits and punctuation. "KOV 9.6" leaves "KOV ".
    std::size_t length = std::strlen(text);
    if (length && text[length - 1] == '\n') --length;
    if (length && text[length - 1] == '\r') --length;
    while (length && text[length - 1] == ' ') --length;
    while (length) {
        unsigned char c = static_cast<unsigned char>(text[length - 1]);
        bool ascii_digit = c >= '0' && c <= '9';
        bool ascii_punct = (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
                           (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
        if (!ascii_digit && !ascii_punct) break;
        --length;
    }
    text[length] = 0;
    return text;
}
