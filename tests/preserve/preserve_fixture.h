// Shared set-up of the preservation tests: temporary directories mapped as
// DOS drives, the log captured on its own drive, the small dBASE tables of
// tests/support, and DOS attributes set through the host's extended
// attribute.
#pragma once

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "support/dbf_table_bytes.h"
#include "support/dos_attributes.h"
#include "support/installer_run.h"
#include "support/kit_files.h"

namespace preserve_test {

namespace fs = std::filesystem;
using kit_test::TempDir;
using kit_test::read_file;
using kit_test::write_file;
using kit_test::scrambled;

using kit_test::DbfField;
using kit_test::dbf_bytes;

using kit_test::set_dos_attributes;

inline bool user_xattrs_supported(const fs::path& dir) {
    fs::path probe = dir / "xattr.probe";
    write_file(probe, "");
    bool ok = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    fs::remove(probe);
    return ok;
}

// Drives C: and D: on two temporary directories, the log on L:.
class DrivesTest : public ::testing::Test {
protected:
    TempDir c_dir, d_dir, l_dir;

    void SetUp() override {
        host_reset_for_tests();
        std::string error;
        ASSERT_TRUE(host_add_medium('C', c_dir.path.string(), error)) << error;
        ASSERT_TRUE(host_add_medium('D', d_dir.path.string(), error)) << error;
        ASSERT_TRUE(host_add_medium('L', l_dir.path.string(), error)) << error;
        dos_setdisk(2);
        dos_chdir("C:\\");
    }
    void TearDown() override { dos_close_stdout(); }

    void open_log() { ASSERT_EQ(dos_reopen_stdout("L:\\LOG.TXT", "wt"), 0); }
    // The log so far, with the CR of each line end taken out.
    std::string log_text() {
        std::fflush(dos_stdout());
        std::string raw = read_file(l_dir / "LOG.TXT"), text;
        for (char ch : raw)
            if (ch != '\r') text += ch;
        return text;
    }
};

}  // namespace preserve_test
