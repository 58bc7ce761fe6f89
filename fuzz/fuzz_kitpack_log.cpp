// Fuzz target: kitpack log's listing of an installation log, which support
// staff get from outside. Whatever the bytes, the listing is UTF-8 with no
// control character but the line feed (nothing in it can work on a
// terminal), it spells out no more error records than the log has
// "Error! Type=" texts, and a log without one is listed line for line as
// written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/cp866.h"
#include "kitpack/log_listing.h"

namespace {

void check_text(const std::string& out) {
    for (std::size_t i = 0; i < out.size();) {
        unsigned char b = static_cast<unsigned char>(out[i]);
        if (b == '\n') {
            ++i;
            continue;
        }
        if (b < 0x20 || b == 0x7F) __builtin_trap();
        char32_t ch = cp866::decode_utf8(out.data(), out.size(), i);
        if (ch == 0xFFFD) __builtin_trap();   // CP866 has no such character: bad UTF-8
    }
}

std::size_t count_of(const std::string& text, const std::string& what, bool at_line_start) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        if (!at_line_start || at == 0 || text[at - 1] == '\n') ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string out = log_listing(raw);
    check_text(out);
    std::string lf;   // the log with CR LF as LF, as the listing reads it
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) lf += raw[i];
    // A record may begin on the last line of the message before it, which
    // has no line break at its end.
    const std::size_t error_lines = count_of(lf, "Error! Type=", false);
    // A record's first line, less those the log itself holds as text.
    const std::string marker = "*** error record, log line ";
    if (count_of(out, marker, true) > error_lines + count_of(lf, marker, false)) __builtin_trap();
    if (error_lines == 0) {
        std::string expected;
        std::size_t start = 0;
        while (start < lf.size()) {
            std::size_t end = lf.find('\n', start);
            std::string line = lf.substr(start, end == std::string::npos ? std::string::npos : end - start);
            for (unsigned char b : line) {
                if (b < 0x20) expected += '^', expected += static_cast<char>(b + 0x40);
                else if (b == 0x7F) expected += "^?";
                else cp866::append_utf8(expected, b);
            }
            expected += '\n';
            if (end == std::string::npos) break;
            start = end + 1;
        }
        if (out != expected) __builtin_trap();
    }
    return 0;
}
