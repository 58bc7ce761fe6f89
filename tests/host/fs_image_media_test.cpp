// Diskette images as media: made with mtools directly, given to a drive,
// seen through the DOS file services with their DOS names, dates,
// attributes and label, write-protected, mixed with directories, unpacked
// once when first inserted, and refused with the reason when they are no
// FAT image.
#include <fcntl.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <set>

#include "host/cp866.h"
#include "host/fs_test_fixture.h"
#include "support/mtools_image.h"

namespace {

namespace fs = kit_test::fs;
using kit_test::MtoolsImage;

// 1998-05-06 07:08:10 local time.
std::time_t sample_time() {
    // tm_year counts from 1900 and tm_mon from 0, so 98 and 4 give May 1998; tm_isdst of -1 lets
    // mktime decide daylight time.
    struct tm tm {};
    tm.tm_year = 98;
    tm.tm_mon = 4;
    tm.tm_mday = 6;
    tm.tm_hour = 7;
    tm.tm_min = 8;
    tm.tm_sec = 10;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

struct ImageMediaTest : FsTest {
    std::string saved_tmpdir;
    fs::path private_tmp;

    void SetUp() override {
        // TMPDIR points into the test's own directory so the trees unpacked from images can be
        // counted and found gone after a reset.
        FsTest::SetUp();
        const char* t = std::getenv("TMPDIR");
        saved_tmpdir = t ? t : "";
        private_tmp = tmp / "tmpdir";
        fs::create_directories(private_tmp);
        setenv("TMPDIR", private_tmp.c_str(), 1);
    }
    void TearDown() override {
        // Media are reset first; TMPDIR then goes back to its earlier value, or is removed when it
        // had none.
        host_fs_reset();
        if (saved_tmpdir.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", saved_tmpdir.c_str(), 1);
        FsTest::TearDown();
    }

    // The unpacked trees under the program's private directory.
    std::size_t unpacked_trees() {
        std::size_t n = 0;
        // One count for each entry inside each directory directly under private_tmp, that is, one
        // per unpacked tree.
        for (const auto& dir : fs::directory_iterator(private_tmp))
            for ([[maybe_unused]] const auto& tree : fs::directory_iterator(dir.path())) ++n;
        return n;
    }
    bool xattrs_supported() {
        // Sets user.DOSATTRIB on a throwaway file; the hidden and system checks run only where
        // this works on the host file system.
        fs::path probe = private_tmp / "probe";
        kit_test::write_file(probe, "");
        bool ok = setxattr(probe.c_str(), "user.DOSATTRIB", "0x2", 3, 0) == 0;
        fs::remove(probe);
        return ok;
    }
    fs::path sample_image(const std::string& name, const std::string& label = "KOVRA DISK1") {
        fs::path file = tmp / name;
        // A 1440 KB image with a long name, a Cyrillic name, a subdirectory, a hidden system file
        // and a read-only file; only README.TXT gets the fixed time.
        MtoolsImage image(file, tmp / ("scratch-" + name), 1440, label);
        image.put("README.TXT", "read me\r\n", sample_time())
            .put("Some long name.txt", "long")
            .put("ОТЧЕТ.TXT", "отчет")
            .mkdir("SUB")
            .put("SUB/DATA.DAT", "data")
            .put("HID.SYS", "hidden")
            .attrib({"+h", "+s"}, "HID.SYS")
            .put("RO.TXT", "read only")
            .attrib({"+r"}, "RO.TXT");
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions need a function
        // returning void.
        EXPECT_TRUE(image.ok());
        return file;
    }
    std::string read_dos(const std::string& path) {
        std::FILE* f = dos_fopen(path.c_str(), "rb");
        if (!f) return "<missing>";
        std::string text;
        for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
        std::fclose(f);
        return text;
    }
};

TEST_F(ImageMediaTest, FilesAreSeenWithTheirDosNamesDatesAttributesAndTheLabel) {
    std::string error;
    ASSERT_TRUE(host_add_medium('A', sample_image("disk1.img").string(), error)) << error;

    std::map<std::string, DosFind> found;
    DosFind f;
    // Keyed by the UTF-8 form of each DOS name so the Cyrillic entry can be looked up by its text.
    for (int r = dos_findfirst("A:\\*.*", &f, FA_HIDDEN | FA_SYSTEM | FA_DIREC); r == 0; r = dos_findnext(&f))
        found[cp866::to_utf8(f.name)] = f;
    std::set<std::string> names;
    for (const auto& [name, entry] : found) names.insert(name);
    // The short name of the long one, as it is on the image.
    EXPECT_EQ(names, (std::set<std::string>{"HID.SYS", "README.TXT", "RO.TXT", "SOMELO~1.TXT", "SUB", "ОТЧЕТ.TXT"}));

    const DosFind& readme = found["README.TXT"];
    // 9 bytes: "read me" plus CR and LF.
    EXPECT_EQ(readme.size, 9u);
    // DOS packs the date as years since 1980 from bit 9, the month in bits 5 to 8 and the day in
    // bits 0 to 4: 18, 5 and 6 for the sample time.
    EXPECT_EQ(readme.date, ((1998 - 1980) << 9) | (5 << 5) | 6);
    // Seconds are stored halved, so 07:08:10 packs as hour 7, minute 8 and 5.
    EXPECT_EQ(readme.time, (7 << 11) | (8 << 5) | 5);
    EXPECT_EQ(found["SUB"].attrib & FA_DIREC, FA_DIREC);
    EXPECT_EQ(found["RO.TXT"].attrib & FA_RDONLY, FA_RDONLY);
    if (xattrs_supported()) {
        EXPECT_EQ(found["HID.SYS"].attrib & (FA_HIDDEN | FA_SYSTEM | FA_RDONLY), FA_HIDDEN | FA_SYSTEM);
        EXPECT_EQ(found["README.TXT"].attrib & (FA_HIDDEN | FA_SYSTEM | FA_RDONLY), 0u);
    }
    // Hidden and system files only when the mask asks for them.
    EXPECT_NE(dos_findfirst("A:\\HID.SYS", &f, FA_NORMAL), 0);

    EXPECT_EQ(read_dos("A:\\README.TXT"), "read me\r\n");
    EXPECT_EQ(read_dos("A:\\SUB\\DATA.DAT"), "data");
    EXPECT_EQ(read_dos("A:\\SOMELO~1.TXT"), "long");
    EXPECT_EQ(read_dos(std::string("A:\\") + "ОТЧЕТ.TXT"_cp), "отчет");

    // The volume label: alone with the label bit, first among the files
    // with it, split after 8 characters as DOS shows it.
    ASSERT_EQ(dos_findfirst("A:\\*.*", &f, FA_LABEL), 0);
    // "KOVRA DISK1" has 11 characters; the first 8 form the name and the last 3 the extension.
    EXPECT_STREQ(f.name, "KOVRA DI.SK1");
    EXPECT_EQ(f.attrib, FA_LABEL);
    EXPECT_NE(dos_findnext(&f), 0);
    // With the directory bit also set, the label comes first and a further entry follows it.
    ASSERT_EQ(dos_findfirst("A:\\*.*", &f, FA_LABEL | FA_DIREC), 0);
    EXPECT_EQ(f.attrib, FA_LABEL);
    ASSERT_EQ(dos_findnext(&f), 0);
    EXPECT_NE(f.attrib, FA_LABEL);
    EXPECT_NE(dos_findfirst("A:\\SUB\\*.*", &f, FA_LABEL), 0);

    // Free space is the diskette's own: 512-byte clusters, 2847 of them.
    DosDiskFree free{};
    // Drive 1 is A: here; 2847 is the 2880 sectors of a 1440 KB diskette less 33 for the boot
    // sector, two 9-sector FATs and the 14-sector root directory.
    ASSERT_EQ(dos_getdiskfree(1, &free), 0);
    EXPECT_EQ(free.bytes_per_sector, 512u);
    EXPECT_EQ(free.sectors_per_cluster, 1u);
    EXPECT_EQ(free.total_clusters, 2847u);
    // The sample files take some clusters, so fewer than all are free, but most are.
    EXPECT_LT(free.avail_clusters, 2847u);
    EXPECT_GT(free.avail_clusters, 2800u);
}

TEST_F(ImageMediaTest, WritesFailAsOnAWriteProtectedDiskette) {
    std::string error;
    ASSERT_TRUE(host_add_medium('A', sample_image("disk1.img").string(), error)) << error;
    map('C', "c");
    put("c/NEW.TXT", "new");

    // Each call runs while the array is initialised, in the listed order, so later attempts meet
    // the image as the earlier ones left it; the loop only reports the outcomes.
    const struct {
        const char* what;
        bool failed;
    } attempts[] = {
        {"create", dos_fopen("A:\\NEW.TXT", "w") == nullptr},
        {"open for update", dos_fopen("A:\\README.TXT", "r+") == nullptr},
        {"whole-file write", dos_fopen_atomic("A:\\README.TXT", "wb", true) == nullptr},
        {"mkdir", dos_mkdir("A:\\NEWDIR") != 0},
        {"rmdir", dos_rmdir("A:\\SUB") != 0},
        {"unlink", dos_unlink("A:\\README.TXT") != 0},
        {"rename", dos_rename("A:\\README.TXT", "A:\\OTHER.TXT") != 0},
        {"attributes", dos_setfileattr("A:\\README.TXT", FA_RDONLY) != 0},
        {"copy onto", dos_system("copy C:\\NEW.TXT A:\\") != 0},
    };
    for (const auto& a : attempts) EXPECT_TRUE(a.failed) << a.what;
    // Cleared so the DOS_EACCES check can only pass on a value this unlink set.
    dos_errno = 0;
    EXPECT_NE(dos_unlink("A:\\README.TXT"), 0);
    EXPECT_EQ(dos_errno, DOS_EACCES);
    // After all the refused attempts the image's files read as before.
    EXPECT_EQ(read_dos("A:\\README.TXT"), "read me\r\n");
    EXPECT_NE(read_dos("A:\\SUB\\DATA.DAT"), "<missing>");
    // Reading is not writing: a copy from the image works.
    EXPECT_EQ(dos_system("copy A:\\README.TXT C:\\"), 0);
    EXPECT_EQ(get("c/README.TXT"), "read me\r\n");
}

TEST_F(ImageMediaTest, ImagesAndDirectoriesMixOnADriveAndEachImageIsUnpackedOnceWhenFirstInserted) {
    std::string error;
    fs::path disk2 = sample_image("disk2.img", "DISK2");
    fs::path disk3 = tmp / "disk3.img";
    ASSERT_TRUE(MtoolsImage(disk3, tmp / "scratch3", 720).put("THIRD.TXT", "3").ok());
    // A: first holds a directory; the two images are queued as further media, and adding them
    // unpacks nothing.
    map('A', "disk1");
    put("disk1/FIRST.TXT", "1");
    ASSERT_TRUE(host_add_medium('A', disk2.string(), error)) << error;
    ASSERT_TRUE(host_add_medium('A', disk3.string(), error)) << error;
    EXPECT_EQ(unpacked_trees(), 0u);

    std::FILE* f = dos_fopen("A:\\WRITTEN.TXT", "w");   // a directory medium is writable
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    // Each swap moves A: to the next medium in the order added: disk2, disk3, then back to the
    // directory; an image is unpacked the first time it becomes current, so the count rises to 1.
    host_swap_media();
    EXPECT_EQ(unpacked_trees(), 1u);
    EXPECT_EQ(read_dos("A:\\README.TXT"), "read me\r\n");
    EXPECT_EQ(read_dos("A:\\FIRST.TXT"), "<missing>");
    // WRITTEN.TXT went to the directory, which is no longer current, and the image refuses the
    // create.
    EXPECT_EQ(dos_fopen("A:\\WRITTEN.TXT", "w"), nullptr);

    host_swap_media();
    EXPECT_EQ(unpacked_trees(), 2u);
    EXPECT_EQ(read_dos("A:\\THIRD.TXT"), "3");
    DosDiskFree free{};
    ASSERT_EQ(dos_getdiskfree(1, &free), 0);
    EXPECT_EQ(free.sectors_per_cluster, 2u);   // a 720 KB diskette

    host_swap_media();   // back to the directory
    EXPECT_EQ(read_dos("A:\\FIRST.TXT"), "1");
    host_swap_media();   // the image again, as it was unpacked the first time
    // Returning to disk2 reuses its first tree, so the count stays at 2.
    EXPECT_EQ(unpacked_trees(), 2u);
    EXPECT_EQ(read_dos("A:\\README.TXT"), "read me\r\n");

    // The reset must remove every unpacked tree.
    host_fs_reset();
    EXPECT_TRUE(fs::is_empty(private_tmp));
}

TEST_F(ImageMediaTest, APartitionedDiskImageIsReadFromItsFatPartition) {
    fs::path file = tmp / "hd.img";
    kit_test::write_file(file, "");
    // 8 << 20 is 8 MiB, room for 16000 sectors of 512 bytes after an offset of 63 sectors.
    fs::resize_file(file, 8 << 20);
    // The mtools @@ suffix gives a byte offset: 32256 is 63 × 512, where the partition written
    // below begins.
    std::string volume = file.string() + "@@32256";   // a test's own path
    ASSERT_EQ(kit_test::run_tool({"mformat", "-i", volume, "-T", "16000", "-h", "16", "-s", "63", "-H", "63", "::"}), 0);
    kit_test::write_file(tmp / "p.txt", "on the partition");
    ASSERT_EQ(kit_test::run_tool({"mcopy", "-i", volume, (tmp / "p.txt").string(), "::/P.TXT"}), 0);
    // One active partition of type 6 from sector 63.
    std::string table(66, '\0');
    // Within an MBR partition entry, byte 0 is the boot flag, 4 the type, 8 the first sector and
    // 12 the sector count, all little-endian, so bytes 0x80 and 0x3E give 0x3E80, which is 16000.
    table[0] = '\x80';
    table[4] = '\x06';
    table[8] = 63;
    table[12] = '\x80';
    table[13] = '\x3E';   // 16000 sectors
    table[64] = '\x55';
    table[65] = '\xAA';
    int fd = open(file.c_str(), O_WRONLY);
    // The partition table starts at offset 446 of the first sector, so table bytes 64 and 65 put
    // the 55 AA signature at offsets 510 and 511.
    ASSERT_EQ(pwrite(fd, table.data(), table.size(), 446), 66);
    close(fd);

    std::string error;
    ASSERT_TRUE(host_add_medium('A', file.string(), error)) << error;
    EXPECT_EQ(read_dos("A:\\P.TXT"), "on the partition");
}

TEST_F(ImageMediaTest, AFileThatIsNoFatImageIsRefusedWithTheReason) {
    fs::path good = sample_image("good.img");
    std::string bytes = kit_test::read_file(good);
    // Returns a copy of the good image with patch written over it at offset at.
    auto with = [&](std::size_t at, std::string patch) {
        std::string b = bytes;
        b.replace(at, patch.size(), patch);
        return b;
    };
    std::string mbr(512, '\0');
    // One entry of type 0x0C starting at sector 63, behind which lie only zeros.
    mbr[446 + 4] = '\x0C';   // a FAT32 partition
    mbr[446 + 8] = 63;
    mbr[510] = '\x55';
    mbr[511] = '\xAA';
    // The 1440 KB image is 1474560 bytes, and truncated keeps half of it; offset 22 is the boot
    // sector's 16-bit sectors-per-FAT field, where 0 is the FAT32 form and 1 is expected to be
    // called damaged.
    const struct {
        const char* name;
        std::string content;
        const char* reason;
    } cases[] = {
        {"empty.img", "", "too small"},
        {"short.img", bytes.substr(0, 300), "too small"},
        {"truncated.img", bytes.substr(0, 737280), "truncated"},
        {"notes.txt", std::string(1474560, 'x'), "no boot sector"},
        {"zeros.img", std::string(1474560, '\0'), "no boot sector"},
        {"fat32.img", with(22, std::string(2, '\0')), "unknown FAT"},
        {"fat32part.img", mbr + std::string(40000, '\0'), "unknown FAT"},
        {"nofat.img", with(22, std::string("\x01\x00", 2)), "damaged boot sector"},
    };
    for (const auto& c : cases) {
        kit_test::write_file(tmp / c.name, c.content);
        std::string error;
        // Each refusal must name the file and the reason, on a single line.
        EXPECT_FALSE(host_add_medium('A', (tmp / c.name).string(), error)) << c.name;
        EXPECT_NE(error.find(c.name), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // A refused file must leave nothing unpacked.
    EXPECT_TRUE(fs::is_empty(private_tmp));
}

}  // namespace
