// read_number_field: a numeric setting of a package table; a damaged table
// ends the run. read_number_value: the same reading without the report.
#include "preserve/number_field.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "dbf/dbf_lookup.h"
#include "host/cp866.h"
#include "host/dos.h"
#include "host/dos_number.h"
#include "ui/error_dialog.h"

namespace {

// Any field a table can declare fits (widths go up to 65535).
char field_value[65536 + 1];

// Decimal text as a signed 16-bit number: leading spaces (the field's
// padding), an optional sign, digits up to the first other character; no
// digits give 0.
int decimal_value(const char* text) {
    NumberSyntax syntax;
    syntax.blanks = LeadingBlanks::spaces;
    return static_cast<std::int16_t>(number_word(scan_dos_number(text, syntax)));
}

}  // namespace

bool read_number_value(const char* table, const char* key, int key_field, int value_field,
                       int* number) {
    std::memset(field_value, 0, sizeof field_value);
    if (dbf_lookup_read(table, field_value, key, key_field, value_field) != 0) return false;
    *number = decimal_value(field_value);
    return true;
}

int read_number_field(const char* directory, const char* table, const char* key, int key_field,
                      int value_field) {
    std::snprintf(error_context, sizeof error_context, "Испорчен файл %s\\%s"_cp, directory, table);
    // The report's system error line names this read's failure: a number
    // left by an earlier call would blame something else. A table that the
    // system read well but whose value is missing, damaged or blank gives
    // "Invalid data".
    int number = 0;
    dos_errno = DOS_EZERO;
    bool read = read_number_value(table, key, key_field, value_field, &number);
    if (!read || number == 0) {
        if (read || dos_errno == DOS_EZERO) dos_errno = DOS_EINVDAT;
        report_fatal(msg_file_unreadable, DetailMode::with_system_error);
    }
    return number;
}
