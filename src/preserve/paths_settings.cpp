// The path settings of the package's paths.dbf: where the server data and
// the personnel data live, read for the plan and blanked in a saved copy.
#include <algorithm>
#include <cstring>

#include "dbf/dbf_table.h"
#include "host/cp866.h"
#include "host/dos.h"
#include "host/dos_paths.h"
#include "preserve/previous_version.h"

const char* const current_year_key = "ТЕКУЩИЙ ГОД         "_cp;
char server_path[path_setting_size];
char personnel_path[path_setting_size];

namespace {

// The records are found by the beginning of their key.
const char* const server_key = "ДИСК СЕРВЕРА"_cp;
const char* const personnel_key = "ПУТЬ К КОВРА-КАДРАМ"_cp;

bool open_settings(const char* table) {
    unsigned attrib = 0;
    if (dos_getfileattr(table, &attrib) != 0 || (attrib & FA_DIREC)) return false;
    return dbf_open(table) == 0;
}

// Reads the value of the record whose key begins with key into setting;
// true when the value holds anything but blanks. A missing record leaves
// the setting alone.
bool read_setting(const char* key, char (&setting)[path_setting_size]) {
    std::int32_t record = dbf_find_string(1, 'S', key);
    int length = dbf_field_length(2);
    if (record <= 0 || length < 0) return false;
    // The field may be wider than a setting; what lies beyond is not used.
    char* value = static_cast<char*>(dos_calloc(static_cast<std::size_t>(length) + 1, 1));
    if (!value) return false;
    if (dbf_read_field(record, 2, 'S', value) != 0) {
        dos_free(value);
        return false;
    }
    value[std::min<std::size_t>(static_cast<std::size_t>(length), path_setting_size - 1)] = 0;
    bool given = value[std::strspn(value, " ")] != 0;
    // The path ends before its first blank, and a backslash that ends it
    // is dropped ("D:\DATA\ " gives "D:\DATA").
    std::size_t n = 0;
    for (; value[n] && value[n] != ' '; ++n)
        if (value[n] == '\\' && (value[n + 1] == ' ' || value[n + 1] == 0)) break;
    std::memcpy(setting, value, n);
    setting[n] = 0;
    dos_free(value);
    return given;
}

}  // namespace

int read_paths_settings(const char* table) {
    if (!open_settings(table)) return 0;
    bool server_given = read_setting(server_key, server_path);
    static_cast<void>(read_setting(personnel_key, personnel_path));
    dbf_close();
    return server_given ? 1 : 0;
}

int clear_paths_settings(const char* table) {
    if (!open_settings(table)) return 0;
    int result = 0;
    for (const char* key : {server_key, personnel_key}) {
        std::int32_t record = dbf_find_string(1, 'S', key);
        if (record > 0 && dbf_write_field(record, 2, 'S', "") != 0) result = -1;
    }
    dbf_close();
    return result;
}

bool year_directory_name(int year, char (&name)[6]) {
    if (year < 1000 || year > 9999) return false;
    std::memcpy(name, "G1999", sizeof name);
    return patch_trailing_digits(name, year);
}
