// Reading the screens the installer dumped: the text of a run of cells, the
// attribute of one cell, and a host directory tree as the installation
// left it.
#pragma once

#include <map>
#include <string>

#include "host/cp866.h"
#include "support/installer_run.h"

namespace kit_test {

// The text of `len` cells from (row, col) of a dumped screen, as UTF-8.
inline std::string cells(const std::string& screen, int row, int col, int len) {
    return cp866::to_utf8(cp866::from_utf8(screen_line(screen, row)).substr(col, len));
}

// The attribute of the cell (row, col) of a dumped attribute screen.
inline int attr_at(const std::string& attrs, int row, int col) {
    return std::stoi(screen_line(attrs, row).substr(2 * col, 2), nullptr, 16);
}

// Every file and directory below root: its path relative to root (host
// names) and its content, or "<dir>".
inline std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (auto& e : fs::recursive_directory_iterator(root))
        files[fs::relative(e.path(), root).string()] = e.is_regular_file() ? read_file(e.path()) : "<dir>";
    return files;
}

// The first dumped screen that shows the text, or "".
inline std::string screen_showing(const RunResult& r, const std::string& utf8, int* index = nullptr) {
    auto screens = r.screens();
    for (std::size_t i = 0; i < screens.size(); ++i)
        if (screens[i].find(utf8) != std::string::npos) {
            if (index) *index = static_cast<int>(i);
            return screens[i];
        }
    return "";
}

}  // namespace kit_test
