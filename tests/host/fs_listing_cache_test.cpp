// Listings kept between lookups never answer from an old state: the
// layer's own changes, a medium change and changes made by others all show
// at the next lookup, with inotify and with the directory's times alone.
// Where a test puts a directory's time back after a change, only the
// layer's own bookkeeping can notice the change.
#include <chrono>

#include "fs_test_fixture.h"
#include "host/fs/directory_index.h"

namespace {

namespace fs = kit_test::fs;

// With inotify, and with the directory times alone where it cannot be had.
struct ListingCacheTest : FsTest, ::testing::WithParamInterface<bool> {
    void SetUp() override {
        FsTest::SetUp();
        fs_dir_use_inotify(GetParam());
        map('C', "c");
    }
    void TearDown() override {
        fs_dir_use_inotify(true);
        FsTest::TearDown();
    }
    fs::file_time_type settle(const std::string& rel) {
        auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
        fs::last_write_time(tmp / rel, old);
        return old;
    }
    bool found(const char* path) {
        unsigned attrib = 0;
        return dos_getfileattr(path, &attrib) == 0;
    }
    // The names find first / find next give for pattern, in order, without
    // "." and "..".
    std::string listing(const char* pattern) {
        std::string out;
        DosFind f{};
        for (int r = dos_findfirst(pattern, &f, FA_RDONLY | FA_ARCH | FA_DIREC); r == 0; r = dos_findnext(&f))
            if (f.name[0] != '.') out += std::string(out.empty() ? "" : " ") + f.name;
        return out;
    }
};

}  // namespace

TEST_P(ListingCacheTest, OwnChangesShowEvenWhenTheDirectoryTimeStaysTheSame) {
    put("c/d/old.txt", "o");
    put("c/d/keep.txt", "k");
    auto t = settle("c/d");
    ASSERT_EQ(listing("C:\\D\\*.*"), "KEEP.TXT OLD.TXT");
    ASSERT_FALSE(found("C:\\D\\NEW.TXT"));

    std::FILE* f = dos_fopen("C:\\D\\new.txt", "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    fs::last_write_time(tmp / "c/d", t);
    EXPECT_EQ(listing("C:\\D\\*.*"), "KEEP.TXT NEW.TXT OLD.TXT");

    ASSERT_EQ(dos_rename("C:\\D\\OLD.TXT", "C:\\D\\moved.txt"), 0);
    fs::last_write_time(tmp / "c/d", t);
    EXPECT_FALSE(found("C:\\D\\OLD.TXT"));
    EXPECT_EQ(listing("C:\\D\\*.*"), "KEEP.TXT MOVED.TXT NEW.TXT");

    ASSERT_EQ(dos_unlink("C:\\D\\KEEP.TXT"), 0);
    fs::last_write_time(tmp / "c/d", t);
    EXPECT_EQ(listing("C:\\D\\KEEP.TXT"), "");
    EXPECT_EQ(listing("C:\\D\\*.*"), "MOVED.TXT NEW.TXT");

    ASSERT_EQ(dos_mkdir("C:\\D\\SUB"), 0);
    fs::last_write_time(tmp / "c/d", t);
    EXPECT_EQ(listing("C:\\D\\S*.*"), "SUB");
    ASSERT_EQ(dos_rmdir("C:\\D\\SUB"), 0);
    fs::last_write_time(tmp / "c/d", t);
    EXPECT_EQ(listing("C:\\D\\S*.*"), "");
}

TEST_P(ListingCacheTest, ChangesByOthersShowAtTheNextLookup) {
    // A settled directory: the change gives it a new time.
    put("c/old/a.txt", "a");
    settle("c/old");
    ASSERT_FALSE(found("C:\\OLD\\EXTRA.TXT"));
    ASSERT_EQ(listing("C:\\OLD\\*.*"), "A.TXT");
    kit_test::write_file(tmp / "c/old/extra.txt", "x");
    EXPECT_TRUE(found("C:\\OLD\\EXTRA.TXT"));
    EXPECT_EQ(listing("C:\\OLD\\*.*"), "A.TXT EXTRA.TXT");
    fs::remove(tmp / "c/old/a.txt");
    EXPECT_EQ(listing("C:\\OLD\\*.*"), "EXTRA.TXT");

    // A directory changed a moment ago: a further change within the same
    // tick of the file system's clock leaves its time as it was.
    put("c/new/a.txt", "a");
    ASSERT_FALSE(found("C:\\NEW\\EXTRA.TXT"));
    kit_test::write_file(tmp / "c/new/extra.txt", "x");
    EXPECT_TRUE(found("C:\\NEW\\EXTRA.TXT"));
    EXPECT_EQ(listing("C:\\NEW\\*.*"), "A.TXT EXTRA.TXT");
}

TEST_P(ListingCacheTest, MediumChangeForgetsListingsOfTheSameHostDirectory) {
    // Diskettes changed in one host drive: the same directory, and the new
    // disk may even carry the same directory time.
    map('A', "floppy");
    map('A', "floppy");
    put("floppy/disk1.txt", "1");
    auto t = settle("floppy");
    ASSERT_FALSE(found("A:\\DISK2.TXT"));
    ASSERT_EQ(listing("A:\\*.*"), "DISK1.TXT");
    fs::remove(tmp / "floppy/disk1.txt");
    kit_test::write_file(tmp / "floppy/disk2.txt", "2");
    fs::last_write_time(tmp / "floppy", t);
    host_swap_media();
    EXPECT_TRUE(found("A:\\DISK2.TXT"));
    EXPECT_EQ(listing("A:\\*.*"), "DISK2.TXT");
}

TEST_P(ListingCacheTest, FindOfOneNameMatchesAsTheWildcardSearchDoes) {
    put("c/w/abcdefghi", "9");
    put("c/w/longfilename.txt", "l");
    put("c/w/readme.txt", "r");
    put("c/w/Readme.TXT", "R");
    settle("c/w");
    struct Case {
        const char* pattern;
        const char* names;
    } cases[] = {
        // A DOS name never matches a longer host name, only its own.
        {"C:\\W\\ABCDEFGH", ""},
        {"C:\\W\\abcdefghi", ""},
        {"C:\\W\\abcdef~1", "ABCDEF~1"},
        {"C:\\W\\readme.txt", "README.TXT"},   // of two case variants, one has the name
        {"C:\\W\\README~1.TXT", "README~1.TXT"},
        {"C:\\W\\LONGFILE.TXT", ""},
        {"C:\\W\\longfi~1.txt", "LONGFI~1.TXT"},
        {"C:\\W\\README", ""},
        {"C:\\W\\README.TX", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listing(c.pattern), c.names) << c.pattern;
        DosFind f{};
        if (dos_findfirst(c.pattern, &f, FA_RDONLY | FA_ARCH) == 0 && std::string(f.name) == "README.TXT") {
            EXPECT_EQ(f.size, 1u);
        }
    }
}

TEST_P(ListingCacheTest, CopyIntoADirectoryMeetsTheNamesItJustMade) {
    // Two long source names have two short names, and each copy gets its
    // own; an existing destination in another case is replaced in place.
    map('D', "d");
    put("c/src/abcdefghij", "first");
    put("c/src/abcdefghik", "second");
    put("d/dst/f0001.dbf", "old");
    put("c/src/F0001.DBF", "new");
    settle("c/src");
    settle("d/dst");
    ASSERT_EQ(dos_system("copy C:\\SRC D:\\DST >NUL"), 0);
    settle("d/dst");  // new names are written straight in: the layer knows all the same
    EXPECT_EQ(get("d/dst/ABCDEF~1"), "first");
    EXPECT_EQ(get("d/dst/ABCDEF~2"), "second");
    EXPECT_EQ(get("d/dst/f0001.dbf"), "new");  // the existing entry, in any case
    EXPECT_FALSE(exists("d/dst/F0001.DBF"));
    EXPECT_EQ(listing("D:\\DST\\*.*"), "ABCDEF~1 ABCDEF~2 F0001.DBF");
}

INSTANTIATE_TEST_SUITE_P(Watching, ListingCacheTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Inotify" : "Times"; });
