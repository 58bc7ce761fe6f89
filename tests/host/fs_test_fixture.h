// A fresh host layer with drives mapped onto a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "support/installer_run.h"

struct FsTest : ::testing::Test {
    kit_test::TempDir tmp;

    void SetUp() override {
        host_reset_for_tests();
        host_fs_reset();
        host_env_reset();
        host_memory_reset(-1);
        dos_errno = 0;
    }
    void TearDown() override { dos_close_all_files(); }

    // Maps a further medium of drive letter onto tmp/sub (created).
    void map(char letter, const std::string& sub) {
        kit_test::fs::create_directories(tmp / sub);
        std::string error;
        ASSERT_TRUE(host_add_medium(letter, (tmp / sub).string(), error)) << error;
    }
    void put(const std::string& rel, const std::string& content) {
        kit_test::write_file(tmp / rel, content);
    }
    std::string get(const std::string& rel) { return kit_test::read_file(tmp / rel); }
    bool exists(const std::string& rel) { return kit_test::fs::exists(tmp / rel); }
};
