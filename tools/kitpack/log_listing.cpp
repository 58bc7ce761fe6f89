// The listing of kitpack log: the installation log (\INS_INFO.$$$, CP866
// with CR LF) as UTF-8 for support staff. Every error record is spelled out: the
// message number in decimal (the log writes it in hexadecimal, "Type= 10b"
// is message 267), the Type as written, the system error number, the prompt
// mode it was reported with, the context line and the message's text; the
// other records are printed as they are. Control characters are shown as
// ^X (as cat -v shows them), so no byte of a log works on the terminal.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/cp866.h"
#include "kitpack/log_listing.h"
#include "ui/error_dialog.h"

namespace {

constexpr std::string_view error_line_start = "Error! Type=";
constexpr std::string_view system_line_start = "DOS report: ";

// One line of the log in UTF-8, control characters as ^X.
std::string shown(std::string_view cp866_line) {
    std::string out;
    for (unsigned char b : cp866_line) {
        if (b < 0x20) {
            out += '^';
            out += static_cast<char>(b + 0x40);
        } else if (b == 0x7F) {
            out += "^?";
        } else {
            cp866::append_utf8(out, b);
        }
    }
    return out;
}

// The log with its CR LF line ends as LF.
std::string with_lf(const std::string& raw) {
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text += raw[i];
    }
    return text;
}

struct ErrorLine {
    unsigned code = 0;
    std::string type;    // the Type as written, blanks included
    std::string errno_text;
};

// "Error! Type=%4x, Errno=%d" exactly as the error dialog writes it.
bool parse_error_line(std::string_view line, ErrorLine& e) {
    if (line.substr(0, error_line_start.size()) != error_line_start) return false;
    std::string_view rest = line.substr(error_line_start.size());
    std::size_t comma = rest.find(", Errno=");
    if (comma == std::string_view::npos || comma < 1 || comma > 4) return false;
    e.type = std::string(rest.substr(0, comma));
    std::size_t first = e.type.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    e.code = 0;
    for (std::size_t i = first; i < e.type.size(); ++i) {
        char c = e.type[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        e.code = e.code * 16 + static_cast<unsigned>(digit);
    }
    e.errno_text = std::string(rest.substr(comma + 8));
    if (e.errno_text.empty() || e.errno_text.find_first_not_of("-0123456789") != std::string::npos) return false;
    return true;
}

// The message text the dialog wrote after the record's Type line, as it
// starts text; its length, or npos when text does not start with it.
std::size_t message_length(unsigned code, std::string_view text) {
    const char* catalogue = code <= 0xFFFF ? error_message(static_cast<ErrorCode>(code)) : nullptr;
    if (!catalogue) {
        char unlisted[64];
        std::snprintf(unlisted, sizeof unlisted, "Неизвестная ошибка: 0x%4.4x"_cp, code);
        return text.substr(0, std::strlen(unlisted)) == unlisted ? std::strlen(unlisted) : std::string_view::npos;
    }
    std::string_view fixed = catalogue;
    if (text.substr(0, fixed.size()) != fixed) return std::string_view::npos;
    if (code != msg_never_started) return fixed.size();
    // Message 267 carries the program to start, one line, between its
    // fixed lines.
    std::string_view tail = "\nПосле ее запуска повторите установку.\n"_cp;
    std::size_t at = text.find('\n', fixed.size());
    if (at == std::string_view::npos || text.substr(at, tail.size()) != tail) return std::string_view::npos;
    return at + tail.size();
}

void print_lines(std::string& out, std::string_view text, const char* first_prefix, const char* prefix) {
    bool first = true;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        out += (first ? first_prefix : prefix) + shown(line) + "\n";
        first = false;
        if (end == std::string_view::npos) return;
        start = end + 1;
    }
}

}  // namespace

std::string log_listing(const std::string& raw) {
    const std::string text = with_lf(raw);
    // Line numbers of positions, counted forward as the positions grow.
    std::size_t counted_to = 0;
    int counted_line = 1;
    auto line_of = [&](std::size_t pos) {
        counted_line += static_cast<int>(std::count(text.begin() + static_cast<long>(counted_to),
                                                    text.begin() + static_cast<long>(pos), '\n'));
        counted_to = pos;
        return counted_line;
    };
    std::string out;
    std::string pending;   // the last plain line, which may be an error's context line
    bool have_pending = false;
    std::size_t pending_at = 0;
    auto flush_pending = [&] {
        if (have_pending) out += shown(pending) + "\n";
        have_pending = false;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        std::size_t next = end == std::string::npos ? text.size() : end + 1;
        std::string_view line(text.data() + at, (end == std::string::npos ? text.size() : end) - at);
        ErrorLine e;
        if (!parse_error_line(line, e)) {
            flush_pending();
            pending = std::string(line);
            have_pending = true;
            pending_at = at;
            at = next;
            continue;
        }
        // An error record. Messages 0-255 are about one object, named in
        // the line written just before.
        const bool with_context = e.code < 256 && have_pending;
        const std::size_t record_at = with_context ? pending_at : at;
        std::string context;
        if (with_context) {
            context = pending;
            have_pending = false;
        } else {
            flush_pending();
        }
        std::string_view rest(text.data() + next, text.size() - next);
        std::size_t length = message_length(e.code, rest);
        std::string_view message = length == std::string_view::npos ? std::string_view() : rest.substr(0, length);
        std::size_t after = next + message.size();
        // The system error line follows the message when the report had one.
        std::string system_line;
        if (length != std::string_view::npos && text.compare(after, system_line_start.size(), system_line_start) == 0) {
            std::size_t line_end = text.find('\n', after);
            std::size_t stop = line_end == std::string::npos ? text.size() : line_end;
            system_line = text.substr(after, stop - after);
            after = line_end == std::string::npos ? text.size() : line_end + 1;
        }
        const bool more_follows = text.find_first_not_of('\n', after) != std::string::npos;

        out += "*** error record, log line " + std::to_string(line_of(record_at)) + ": message " +
               std::to_string(e.code) + " (written as Type=" + e.type + "), Errno=" + e.errno_text + " (" +
               system_error_text(std::atoi(e.errno_text.c_str())) + ")\n";
        const bool listed = e.code <= 0xFFFF && error_message(static_cast<ErrorCode>(e.code)) != nullptr;
        if (!listed)
            out += "    prompt mode 1: an unlisted code; any key ended the run\n";
        else if (e.code != msg_file_not_on_diskette)
            out += "    prompt mode 1: any key ended the run\n";
        else if (more_follows)
            out += "    prompt mode 2: the operator went on with Enter\n";
        else
            out += "    prompt mode 1, or 2 with F10: the run ended here\n";
        if (e.code < 256) out += "    context: " + shown(context) + "\n";
        if (length == std::string_view::npos) {
            out += "    text: (not the text of message " + std::to_string(e.code) +
                   " in this version; the log goes on as written)\n";
        } else {
            // A final line break ends the text; the empty line after it is not shown.
            std::string_view body = message;
            if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
            print_lines(out, body, "    text: ", "          ");
        }
        if (!system_line.empty()) out += "    " + shown(system_line) + "\n";
        // A message without a final line break has the next record on its
        // last line: that text is read as a line of its own.
        at = after;
    }
    flush_pending();
    return out;
}
