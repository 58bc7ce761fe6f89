// The DOS environment block, the memory figure and the free-space form.
#include "host/fs/fs_internal.h"
#include "fs_test_fixture.h"

// Names match whatever their case: path is stored as PATH, as host_env_block shows, and replacing
// it keeps its place ahead of COMSPEC.
TEST_F(FsTest, EnvironmentBlockSetsReplacesAndRemoves) {
    ASSERT_TRUE(host_env_set("path=C:\\DOS;C:\\UTIL"));
    ASSERT_TRUE(host_env_set("COMSPEC=C:\\COMMAND.COM"));
    EXPECT_STREQ("C:\\DOS;C:\\UTIL", dos_getenv("PATH"));
    EXPECT_STREQ("C:\\DOS;C:\\UTIL", dos_getenv("Path"));
    const char* saved = dos_getenv("PATH");
    EXPECT_EQ(0, dos_putenv("PATH=;"));
    EXPECT_STREQ(";", dos_getenv("PATH"));
    // The pointer dos_getenv returned before the replacement still reads the old value.
    EXPECT_STREQ("C:\\DOS;C:\\UTIL", saved);  // an earlier value stays readable
    EXPECT_EQ((std::vector<std::string>{"PATH=;", "COMSPEC=C:\\COMMAND.COM"}), host_env_block());
    EXPECT_EQ(0, dos_putenv("PATH="));
    EXPECT_EQ(nullptr, dos_getenv("PATH"));
    EXPECT_EQ(-1, dos_putenv("NOEQUALS"));
    EXPECT_EQ(-1, dos_putenv("=VALUE"));
    EXPECT_EQ(nullptr, dos_getenv("HOME"));  // the host's environment stays out
    host_env_reset();
    EXPECT_TRUE(host_env_block().empty());
}

TEST_F(FsTest, MemoryFigureRunsShort) {
    host_memory_reset(100);
    // 100 KB is 102400 bytes; after 60000 are taken, 42400 remain, too few for a second 60000.
    EXPECT_EQ(102400u, dos_coreleft());
    void* a = dos_malloc(60000);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(102400u - 60000, dos_coreleft());
    EXPECT_EQ(nullptr, dos_malloc(60000));
    EXPECT_EQ(DOS_ENOMEM, dos_errno);
    // SIZE_MAX / 2 times 4 wraps around in size_t, so the request is refused rather than shrunk.
    EXPECT_EQ(nullptr, dos_calloc(SIZE_MAX / 2, 4));  // the product overflows
    void* b = dos_calloc(100, 4);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(0, static_cast<unsigned char*>(b)[399]);
    dos_free(a);
    dos_free(b);
    dos_free(nullptr);
    EXPECT_EQ(102400u, dos_coreleft());
    host_memory_reset(-1);
    // After host_memory_reset(-1) the figure is at least 1 MB.
    EXPECT_GE(dos_coreleft(), 1024u * 1024);
}

TEST(DiskFreeForm, NeverBeyondWhatDosCanReport) {
    // The cases show sectors per cluster doubling from 1 until the free clusters fit in 65535: 40
    // MB is 41943040 bytes, 40960 clusters of 2 sectors of 512 bytes, and 5 TB stops at 65535
    // clusters of 64 sectors.
    struct Case { std::uint64_t free; unsigned avail, sectors; } cases[] = {
        {102400, 200, 1},                                  // 100 KB, exact
        {65535ull * 512, 65535, 1},
        {65536ull * 512, 32768, 2},
        {40ull << 20, 40960, 2},
        {100ull << 20, 51200, 4},
        {5ull << 40, 65535, 64},                           // 5 TB: capped
    };
    for (const auto& c : cases) {
        DosDiskFree d = dos_disk_free_from_bytes(c.free, c.free * 2);
        EXPECT_EQ(c.avail, d.avail_clusters) << c.free;
        EXPECT_EQ(c.sectors, d.sectors_per_cluster) << c.free;
        EXPECT_EQ(512u, d.bytes_per_sector);
        EXPECT_LE(d.total_clusters, 65535u);
        EXPECT_GE(d.total_clusters, d.avail_clusters);
        // The product a 32-bit DOS program computes stays exact.
        std::uint32_t bytes = d.avail_clusters * d.sectors_per_cluster * d.bytes_per_sector;
        EXPECT_LE(bytes, c.free);
    }
}

TEST_F(FsTest, FreeSpaceCapOfADrive) {
    map('C', "c");
    DosDiskFree d{};
    // Drive numbers here count from 1, so 3 is C; 0 means the current drive, made C by
    // dos_setdisk(2), and 5 is refused with DOS_EINVDRV.
    ASSERT_EQ(0, dos_getdiskfree(3, &d));
    EXPECT_LE(d.avail_clusters, 65535u);
    EXPECT_LE(d.sectors_per_cluster, 64u);
    host_set_free_kb('C', 100);
    dos_setdisk(2);
    ASSERT_EQ(0, dos_getdiskfree(0, &d));
    EXPECT_EQ(102400u, d.avail_clusters * d.sectors_per_cluster * d.bytes_per_sector);
    EXPECT_EQ(-1, dos_getdiskfree(5, &d));
    EXPECT_EQ(DOS_EINVDRV, dos_errno);
}
