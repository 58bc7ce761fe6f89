// Runs of the real installer over a test installation: the kit on drive A:,
// the installation directory C:\KOVRA (host c/KOVRA), a second drive D:,
// and the means to compare whole trees before and after a run.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "host/cp866.h"
#include "support/installer_run.h"
#include "support/kit_files.h"
#include "ui/error_dialog.h"

namespace kit_test {

// Key scripts of the target dialog, accepting C:\KOVRA\.
inline const char* const single_user = "Enter Enter ";
inline const char* const network_workstation = "Enter Left Enter Enter ";
inline const char* const network_server = "Enter Left Enter Right Enter ";

// Every directory and file below root, by relative path: "<dir>" or the
// content. The installation log in the root does not count.
using Tree = std::map<std::string, std::string>;
inline Tree tree_of(const fs::path& root) {
    Tree tree;
    if (!fs::exists(root)) return tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string relative = fs::relative(entry.path(), root).string();
        if (relative == "INS_INFO.$$$") continue;
        tree[relative] = entry.is_directory() ? "<dir>" : read_file(entry.path());
    }
    return tree;
}

// Names only, for readable failures of tree comparisons.
inline std::string names_of(const Tree& tree) {
    std::string out;
    for (const auto& [name, content] : tree) out += name + (content == "<dir>" ? "/ " : " ");
    return out;
}

// The log as UTF-8 text with LF line ends.
inline std::string log_text(const fs::path& drive_root) {
    std::string raw = read_file(drive_root / "INS_INFO.$$$"), text;
    for (char c : raw)
        if (c != '\r') text += c;
    return cp866::to_utf8(text);
}

// The "Error! Type=" line that the error dialog logs for a code.
inline std::string error_record(int code) {
    char line[40];
    std::snprintf(line, sizeof line, "Error! Type=%4x,", code);
    return line;
}

// The first line of a catalogue message, as UTF-8.
inline std::string message_first_line(int code) {
    std::string text = cp866::to_utf8(error_message(static_cast<ErrorCode>(code)));
    return text.substr(0, text.find('\n'));
}

struct TargetDrives {
    TempDir a, c, d, work;
    KitDescription kit;
    fs::path install = c.path / "KOVRA";

    std::vector<std::string> options(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> o = {"--drive", "A:=" + a.path.string(), "--drive",
                                      "C:=" + c.path.string(), "--drive", "D:=" + d.path.string()};
        o.insert(o.end(), extra.begin(), extra.end());
        return o;
    }
    // Writes the kit and runs the installer with the key script.
    RunResult run(const std::string& keys, const std::vector<std::string>& extra = {}) {
        write_kit(a.path, kit.lines());
        fs::remove_all(work.path / "dumps");
        return run_start(options(extra), keys, work.path);
    }
    std::string log() const { return log_text(c.path); }
};

// The last screen the run showed at a key wait, as text.
inline std::string last_screen(const RunResult& r) {
    auto screens = r.screens();
    return screens.empty() ? std::string() : screens.back();
}

// The plan passed and the run went on into entry processing (its trace
// "Директория ..." is in the log, no error record), where the key script
// ran out: the test kit's data.let is on no diskette, so entry processing
// waits for diskette 2 and writes nothing of the package before that.
inline bool went_past_the_plan(const RunResult& r, const std::string& log) {
    return r.status == 3 && log.find("Директория ") != std::string::npos &&
           log.find("Error!") == std::string::npos;
}

// A test name made of a table case's "what": letters and digits, the rest
// as underscores.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name + "_" + std::to_string(info.index);
}


}  // namespace kit_test
