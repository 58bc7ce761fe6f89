// Two shared routines on the DOS services: whether one path lies inside
// another, and the all-or-nothing replacement of a small file.
#include <gtest/gtest.h>

#include "fs_test_fixture.h"
#include "host/dos_paths.h"

namespace {

TEST(PathInside, ComparesWholeComponents) {
    struct Case { const char* path; const char* directory; bool inside; } cases[] = {
        {"C:\\KOVRA", "C:\\KOVRA", true},
        {"C:\\KOVRA\\", "C:\\KOVRA", true},
        {"c:\\kovra\\save", "C:\\KOVRA", true},
        {"C:\\KOVRA\\A\\B", "C:\\KOVRA\\", true},
        {"C:\\KOVRA2", "C:\\KOVRA", false},          // only the beginning of the name
        {"C:\\KOVRADAT\\G1999", "C:\\KOVRA", false},
        {"D:\\KOVRA", "C:\\KOVRA", false},
        {"C:\\", "C:\\KOVRA", false},
        {"C:\\KOVRA\\..\\KOVRA\\X", "C:\\KOVRA", true},
        {"C:\\KOVRA\\..\\ZARP.99", "C:\\KOVRA", false},
        {"C:\\.\\KOVRA\\.\\X", "C:\\KOVRA", true},
        {"C:\\..\\..\\KOVRA", "C:\\KOVRA", true},     // ".." at the root stays there
        {"C:\\KOVRA", "C:\\", true},
        {"C:KOVRA", "C:\\", false},                   // relative to C:'s own directory
    };
    for (const Case& c : cases)
        EXPECT_EQ(dos_path_inside(c.path, c.directory), c.inside) << c.path << " in " << c.directory;
}

TEST_F(FsTest, ReplaceFileWholeOrNotAtAll) {
    map('C', "c");
    put("c/DIR/VERSION", "94N");
    ASSERT_EQ(dos_replace_file("C:\\DIR\\version", "95Y", 3), 0);
    EXPECT_EQ(get("c/DIR/VERSION"), "95Y");
    ASSERT_EQ(dos_replace_file("C:\\DIR\\NEW", "", 0), 0);  // a file that was not there
    EXPECT_EQ(get("c/DIR/NEW"), "");

    // A write-protected drive: the old content stays, nothing else appears.
    map('D', "d");
    put("d/KOVRA.$$", "D:\\KADR0.OLD");
    host_set_readonly('D');
    EXPECT_EQ(dos_replace_file("D:\\kovra.$$", "D:\\KADR1.OLD", 12), -1);
    EXPECT_EQ(get("d/KOVRA.$$"), "D:\\KADR0.OLD");
    EXPECT_EQ(std::distance(kit_test::fs::directory_iterator(tmp / "d"),
                            kit_test::fs::directory_iterator()),
              1);
}

}  // namespace
