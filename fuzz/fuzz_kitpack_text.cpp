// Fuzz target: the text forms kitpack reads, packed and unpacked again.
// The table text form (kitpack table, kitpack dbf): a text that is refused
// names a line of it; a text that is taken makes a table whose listing reads
// back to the same fields, flags and texts (each cut to its field and padded
// with blanks), and that listing makes the same table again byte for byte.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kitpack/table_text.h"

namespace fs = std::filesystem;

namespace {

fs::path root;

std::string read_host_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void fresh_scratch() {
    std::error_code ec;
    fs::remove_all(root / "x", ec);
    fs::create_directories(root / "x");
}

// "line N: why" with N a line of the text (or the one after its last).
void check_error(const std::string& text, const std::string& error) {
    if (error.compare(0, 5, "line ") != 0) __builtin_trap();
    char* end = nullptr;
    long line = std::strtol(error.c_str() + 5, &end, 10);
    long lines = 1;
    for (char c : text) lines += c == '\n';
    if (line < 1 || line > lines + 1 || std::strncmp(end, ": ", 2) != 0) __builtin_trap();
}

// What the table holds for a text: cut to the field's length or padded
// with blanks to it.
std::string stored(std::string value, int length) {
    value.resize(static_cast<std::size_t>(length), ' ');
    return value;
}

void check_table_text(const std::string& text) {
    TableText first;
    std::string error;
    if (!parse_table_text(text, first, error)) {
        check_error(text, error);
        return;
    }
    fresh_scratch();
    if (!make_table_file(first, root / "x", error)) {
        if (error.empty()) __builtin_trap();
        return;
    }
    std::string listing, problems;
    if (!list_table_file(root / "x", listing, problems) || !problems.empty()) __builtin_trap();
    const std::string made = read_host_file(root / "x/T.DBF");

    TableText second;
    if (!parse_table_text(listing, second, error)) __builtin_trap();
    if (second.fields.size() != first.fields.size() || second.records.size() != first.records.size())
        __builtin_trap();
    for (std::size_t f = 0; f < first.fields.size(); ++f) {
        const TableTextField &a = first.fields[f], &b = second.fields[f];
        if (b.name != a.name || b.type != a.type || b.length != a.length ||
            (a.type == 'N' && b.decimals != a.decimals))
            __builtin_trap();
    }
    for (std::size_t n = 0; n < first.records.size(); ++n) {
        if (second.records[n].deleted != first.records[n].deleted) __builtin_trap();
        for (std::size_t f = 0; f < first.fields.size(); ++f)
            if (second.records[n].values[f] != stored(first.records[n].values[f], first.fields[f].length))
                __builtin_trap();
    }

    fresh_scratch();
    if (!make_table_file(second, root / "x", error)) __builtin_trap();
    std::string again = read_host_file(root / "x/T.DBF");
    // Bytes 1-3 hold the day the table was made.
    if (again.size() != made.size() || again.size() < 4 || again.compare(4, std::string::npos, made, 4) != 0 ||
        again[0] != made[0])
        __builtin_trap();
}

bool setup() {
    char tmpl[] = "/tmp/fuzz-kitpack-text-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    root = tmpl;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = setup();
    if (!ready) __builtin_trap();
    check_table_text(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
