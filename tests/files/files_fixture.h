// Shared set-up of the file transfer tests: the distribution on A:, the
// target on C:, the log on L:, a key script for the report that ends a run,
// and the test-only write faults of the host layer.
#pragma once

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "host/dos.h"
#include "host/fs/fs_internal.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "support/dos_attributes.h"
#include "support/installer_run.h"

namespace files_test {

namespace fs = std::filesystem;
using kit_test::TempDir;
using kit_test::read_file;
using kit_test::write_file;

class FilesTest : public ::testing::Test {
protected:
    TempDir a_dir, c_dir, l_dir;

    void SetUp() override {
        host_reset_for_tests();
        host_memory_reset(-1);
        std::string error;
        ASSERT_TRUE(host_add_medium('A', a_dir.path.string(), error)) << error;
        ASSERT_TRUE(host_add_medium('C', c_dir.path.string(), error)) << error;
        ASSERT_TRUE(host_add_medium('L', l_dir.path.string(), error)) << error;
        dos_setdisk(dos_drive_c);
        dos_chdir("C:\\");
        ASSERT_EQ(dos_reopen_stdout("L:\\LOG.TXT", "wt"), 0);
        dos_errno = 0;
    }
    void TearDown() override {
        for (const char* name : {"KIT_TEST_DISK_FULL", "KIT_TEST_FAIL_WRITE_OP"}) unsetenv(name);
        fs_faults_reset();
        dos_close_all_files();
        dos_close_stdout();
    }

    // The log so far, with the CR of each line end taken out.
    std::string log_text() {
        std::fflush(dos_stdout());
        std::string raw = read_file(l_dir / "LOG.TXT"), text;
        for (char ch : raw)
            if (ch != '\r') text += ch;
        return text;
    }
    // How many times text stands in the log so far.
    std::size_t log_count(const std::string& text) {
        std::string log = log_text();
        std::size_t n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
    static void set_fault(const char* name, const std::string& value) {
        setenv(name, value.c_str(), 1);
        fs_faults_reset();
    }
    // The keys that answer the report ending a run.
    static void answer_report() {
        std::string error;
        ASSERT_TRUE(host_set_key_script("Enter", error)) << error;
    }
    // Every name in a host directory (temporary files of a write included).
    static std::set<std::string> names_in(const fs::path& dir) {
        std::set<std::string> out;
        for (auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
        return out;
    }
};

using kit_test::set_dos_attributes;

}  // namespace files_test
