// kitpack pack / unpack / check: the scrambled description ("*.###") and the
// variant file (scen.set) of a kit, and their readable text form.
//
// The text form is UTF-8, one field per line in the order the installer reads
// them, every line ended by "\n" (the last one may lack it). The first line is
// the signature and tells the kind of file. A description:
//
//     KOVRA-KIT-DESCR-V1        signature
//     Бухгалтерия КОВРА 5.5     title (at most 77 characters)
//     900                       KB for a new installation (decimal)
//     600                       KB for an update (decimal)
//     4                         kit flags (hexadecimal)
//     stand55b.dbf              key table (first word counts) or dok
//     1                         D, then D disk-1 file names
//     start.exe
//     2                         E, then E entry names, then E flag words
//     \KOVRA
//     data.let
//     1
//     16384
//     0                         R, then R obsolete file paths
//     -                         mode line (not used)
//     kovra.srv                 file removed on a network server
//     version                   version keyword ("version" enables the key)
//     1                         version key
//
// A scen.set:
//
//     KOVRA-KIT-VARIANTS-V1     signature
//     2                         N; the first four label/file pairs are read
//     Новая установка
//     NEW.###
//     Обновление
//     UPD.###
//
// pack converts the text to CP866, writes each "\n" as CR LF, XORs every byte
// with the kit's key and refuses, by line number, what the installer would
// refuse. unpack does the reverse: text -> file -> text gives the same text;
// a file whose line holds a line feed or a NUL byte, which no text line can
// hold, is refused with the line.
// check reads a scrambled file as the installer does: "ok", or "line N: why".
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/kit_format.h"
#include "kitpack/commands.h"
#include "kitpack/input_file.h"
#include "kitpack/kit_file_check.h"
#include "kitpack/replace_file.h"
#include "kitpack/text_form.h"

namespace {

int pack(const char* text_path, const char* file_path) {
    std::string text, file, error;
    std::vector<std::string> warnings;
    if (!read_whole(text_path, text)) {
        std::fprintf(stderr, "kitpack: cannot read %s\n", text_path);
        return 1;
    }
    if (!pack_kit_text(text, file, error, warnings)) {
        std::fprintf(stderr, "%s: %s\n", text_path, error.c_str());
        return 1;
    }
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "%s: warning: %s\n", text_path, warning.c_str());
    if (!write_output_file(file_path, file, error)) {
        std::fprintf(stderr, "kitpack: cannot write %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int unpack(const char* file_path, const char* text_path) {
    std::string file, text, error;
    if (!read_whole(file_path, file)) {
        std::fprintf(stderr, "kitpack: cannot read %s\n", file_path);
        return 1;
    }
    if (!unpack_kit_file(file, text, error)) {
        std::fprintf(stderr, "kitpack: %s: %s\n", file_path, error.c_str());
        return 1;
    }
    if (!write_output_file(text_path, text, error)) {
        std::fprintf(stderr, "kitpack: cannot write %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int check(const char* file_path) {
    std::string data;
    if (!read_whole(file_path, data)) {
        std::fprintf(stderr, "kitpack: cannot read %s\n", file_path);
        return 1;
    }
    scramble_bytes(data.data(), data.size());
    std::string error = check_kit_text(data);
    if (error.empty())
        for (const std::string& warning : display_warnings(data))
            std::printf("warning: %s\n", warning.c_str());
    std::printf("%s\n", error.empty() ? "ok" : error.c_str());
    return error.empty() ? 0 : 1;
}

}  // namespace

int kitpack_description(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[0], "pack")) return pack(argv[1], argv[2]);
    if (argc == 3 && !std::strcmp(argv[0], "unpack")) return unpack(argv[1], argv[2]);
    if (argc == 2 && !std::strcmp(argv[0], "check")) return check(argv[1]);
    std::fprintf(stderr, "usage: kitpack pack TEXT FILE | unpack FILE TEXT | check FILE\n");
    return 2;
}
