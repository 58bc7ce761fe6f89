// The dBASE tests' fixture: a drive C: mapped onto a temporary directory,
// and the tables of tests/support/dbf_table_bytes.h.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"
#include "host/cp866.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "support/dbf_table_bytes.h"
#include "support/installer_run.h"

namespace dbf_test {

using kit_test::pad;
using kit_test::put16;
using kit_test::put32;
using kit_test::TableBytes;
using Field = kit_test::DbfField;

class DbfTest : public ::testing::Test {
protected:
    kit_test::TempDir dir;
    void SetUp() override {
        host_reset_for_tests();
        std::string error;
        ASSERT_TRUE(host_add_medium('C', dir.path.string(), error)) << error;
    }
    void TearDown() override { dbf_close(); }
    // Writes a host file T.DBF (or name) and returns its DOS path.
    std::string put(const std::string& content, const std::string& name = "T.DBF") {
        kit_test::write_file(dir / name, content);
        return "C:\\" + name;
    }
    std::string host_bytes(const std::string& name = "T.DBF") { return kit_test::read_file(dir / name); }
};

}  // namespace dbf_test
