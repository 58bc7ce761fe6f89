// Record-by-record searches of one field of the open table, and find-next
// over the remembered search.
#include <cstring>

#include "dbf/dbf_table.h"
#include "dbf/dbf_table_state.h"
#include "host/dos.h"

// Scans from the record after the last match; the first record whose field
// matches the remembered value becomes the last match. Any failed read ends
// the scan with 0 (past the last record: error 10; no number: error 7).
static std::int32_t scan_from_last_match() {
    DbfTable& t = dbf_table;
    const int field = t.search_field;
    char* text = nullptr;
    std::size_t text_length = 0;
    if (t.search_code == 'S') {
        text = static_cast<char*>(dos_malloc(t.fields[field - 1].length + 1));
        if (!text) {
            dbf_error = DBF_NO_MEMORY;
            return 0;
        }
        text_length = std::strlen(t.search_text);
    }
    std::int32_t found = 0;
    for (std::int64_t record = static_cast<std::int64_t>(t.last_match) + 1; record <= INT32_MAX; ++record) {
        const auto r = static_cast<std::int32_t>(record);
        bool match = false;
        if (t.search_code == 'S') {
            if (dbf_read_field(r, field, 'S', text) != 0) break;
            match = std::strlen(text) >= text_length && std::memcmp(text, t.search_text, text_length) == 0;
        } else if (t.search_code == 'C') {
            char c = 0;
            if (dbf_read_field(r, field, 'C', &c) != 0) break;
            match = c == t.search_char;
        } else {
            std::uint16_t n = 0;
            if (dbf_read_field(r, field, t.search_code, &n) != 0) break;
            match = n == t.search_number;
        }
        if (match) {
            t.last_match = r;
            found = r;
            break;
        }
    }
    dos_free(text);
    return found;
}

// Steps shared by the three searches: check record 1 and the field, start
// a new search, check the code. false when the search ends here (result 0).
static bool begin_search(int field, char code, const char* codes_taken) {
    if (dbf_check_position(1, field) != 0) return false;
    dbf_forget_search_text();
    dbf_table.search_field = field;
    dbf_table.search_code = code;
    dbf_table.last_match = 1;
    if (code == 0 || !std::strchr(codes_taken, code)) {
        dbf_table.search_field = 0;
        dbf_error = DBF_BAD_CODE;
        return false;
    }
    return true;
}

static std::int32_t first_match() {
    // The scan starts at record 1 itself.
    dbf_table.last_match = 0;
    std::int32_t found = scan_from_last_match();
    if (found == 0) dbf_table.last_match = 1;
    return found;
}

std::int32_t dbf_find_string(int field, char code, const char* text) {
    if (!begin_search(field, code, "S")) return 0;
    const std::size_t n = std::strlen(text);
    dbf_table.search_text = static_cast<char*>(dos_malloc(n + 1));
    if (!dbf_table.search_text) {
        dbf_table.search_field = 0;
        dbf_error = DBF_NO_MEMORY;
        return 0;
    }
    std::memcpy(dbf_table.search_text, text, n + 1);
    return first_match();
}

std::int32_t dbf_find_char(int field, char code, char ch) {
    if (!begin_search(field, code, "C")) return 0;
    dbf_table.search_char = ch;
    return first_match();
}

std::int32_t dbf_find_number(int field, char code, int number) {
    if (!begin_search(field, code, "DX")) return 0;
    // 'D' compares the signed 16-bit value, 'X' the unsigned; both are the
    // same 16 bits.
    dbf_table.search_number = static_cast<std::uint16_t>(number);
    return first_match();
}

std::int32_t dbf_find_next() {
    if (dbf_table.state != DbfState::open) {
        dbf_error = DBF_NOT_OPEN;
        return 0;
    }
    // Without a remembered search (none made, or its text released by
    // dbf_find_reset) there is nothing to compare with.
    if (dbf_table.search_field == 0 || (dbf_table.search_code == 'S' && !dbf_table.search_text)) {
        dbf_error = DBF_BAD_CODE;
        return 0;
    }
    return scan_from_last_match();
}

void dbf_find_reset() {
    dbf_table.last_match = 0;
    dbf_forget_search_text();
}
