// In-process screen tests over temporary drives C: and D:, driven by a key
// script: the fixture base and reading cells back as CP866 text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/bios.h"
#include "host/cp866.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "support/installer_run.h"
#include "ui/window.h"

namespace kit_test {

// CP866 text of n cells of a screen row, cut at the right edge.
inline std::string cells_text(const VideoCell (&cells)[screen_rows][screen_cols], int row, int col, int n) {
    std::string out;
    for (int c = col; c < col + n && c < screen_cols; ++c) out += static_cast<char>(cells[row][c].ch);
    return out;
}

// The characters of len cells of the screen from (row, col), as UTF-8.
inline std::string text_at(int row, int col, int len) {
    std::string cp;
    for (int i = 0; i < len; ++i) cp += static_cast<char>(video_memory[row][col + i].ch);
    return cp866::to_utf8(cp);
}

inline int attr_at(int row, int col) { return video_memory[row][col].attr; }

// A fresh host with C: and D: on empty temporary directories and no window
// open; the idle hook is taken away again afterwards.
class ScreenTest : public ::testing::Test {
protected:
    TempDir c_dir, d_dir;

    void SetUp() override {
        win_close_all();  // windows left by another test restore their cells first
        host_reset_for_tests();
        std::string err;
        ASSERT_TRUE(host_add_medium('C', c_dir.path.string(), err)) << err;
        ASSERT_TRUE(host_add_medium('D', d_dir.path.string(), err)) << err;
    }
    void TearDown() override {
        idle_hook = nullptr;
        win_close_all();
    }
    void keys(const std::string& script) {
        std::string err;
        ASSERT_TRUE(host_set_key_script(script, err)) << err;
    }
};

}  // namespace kit_test
