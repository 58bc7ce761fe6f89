// Files through dos_fopen and DOS handles: text translation, attributes,
// protection, closing what was left open.
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "fs_test_fixture.h"
#include "host/fs/fs_internal.h"

// Writing with "wt" or "a" turns each \n into \r\n; reading in text mode gives \r\n back as \n,
// keeps a lone \r, and ends at Ctrl-Z.
TEST_F(FsTest, TextModeTranslatesLineEndsAndStopsAtCtrlZ) {
    map('C', "c");
    std::FILE* f = dos_fopen("C:\\LOG.TXT", "wt");
    ASSERT_NE(nullptr, f);
    std::fprintf(f, "one\ntwo\n");
    std::fclose(f);
    EXPECT_EQ("one\r\ntwo\r\n", get("c/LOG.TXT"));

    f = dos_fopen("C:\\LOG.TXT", "a");
    ASSERT_NE(nullptr, f);
    std::fputs("three\n", f);
    std::fclose(f);
    EXPECT_EQ("one\r\ntwo\r\nthree\r\n", get("c/LOG.TXT"));

    // The file is 16 bytes: a\r\n is 3, b\rc\r\n is 5, the Ctrl-Z is 1 and after\r\n is 7.
    put("c/DESC.TXT", "a\r\nb\rc\r\n\x1A" "after\r\n");
    f = dos_fopen("C:\\DESC.TXT", "r");
    ASSERT_NE(nullptr, f);
    char line[32];
    ASSERT_NE(nullptr, std::fgets(line, sizeof line, f));
    EXPECT_STREQ("a\n", line);
    // Two characters were read, but ftell counts the three bytes on disk, so seeking to 3 lands on
    // b.
    EXPECT_EQ(3, std::ftell(f));  // the file offset, CR included
    ASSERT_NE(nullptr, std::fgets(line, sizeof line, f));
    EXPECT_STREQ("b\rc\n", line);
    // The text after\r\n lies past the Ctrl-Z and is never read in text mode.
    EXPECT_EQ(nullptr, std::fgets(line, sizeof line, f));  // Ctrl-Z ends the text
    ASSERT_EQ(0, std::fseek(f, 3, SEEK_SET));
    EXPECT_EQ('b', std::fgetc(f));
    std::fclose(f);

    f = dos_fopen("C:\\DESC.TXT", "rb");
    ASSERT_NE(nullptr, f);
    char raw[32] = {};
    EXPECT_EQ(16u, std::fread(raw, 1, sizeof raw, f));
    EXPECT_EQ(0, std::memcmp(raw, "a\r\nb\rc\r\n\x1A" "after\r\n", 16));
    std::fclose(f);
    // The name is looked up whatever its case.
    EXPECT_EQ(16, dos_filesize("C:\\desc.txt"));
}

TEST_F(FsTest, ReadOnlyAttributeRefusesChangesEvenToRoot) {
    map('C', "c");
    put("c/KEEP.DBF", "data");
    ASSERT_EQ(0, dos_setfileattr("C:\\KEEP.DBF", FA_RDONLY));
    unsigned attr = 0;
    ASSERT_EQ(0, dos_getfileattr("C:\\KEEP.DBF", &attr));
    EXPECT_EQ(static_cast<unsigned>(FA_RDONLY), attr & FA_RDONLY);

    // Every mode that would write is refused with DOS_EACCES while the read-only bit is set; "rb"
    // still opens.
    for (const char* mode : {"w", "a", "r+", "wb"}) {
        EXPECT_EQ(nullptr, dos_fopen("C:\\KEEP.DBF", mode)) << mode;
        EXPECT_EQ(DOS_EACCES, dos_errno) << mode;
    }
    EXPECT_EQ(-1, dos_unlink("C:\\KEEP.DBF"));
    EXPECT_EQ(DOS_EACCES, dos_errno);
    EXPECT_EQ(-1, dos_rename("C:\\KEEP.DBF", "C:\\OTHER.DBF"));
    EXPECT_EQ(DOS_EACCES, dos_errno);
    std::FILE* f = dos_fopen("C:\\KEEP.DBF", "rb");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    EXPECT_EQ("data", get("c/KEEP.DBF"));

    // Clearing the bit with FA_NORMAL is what lets the unlink go through.
    ASSERT_EQ(0, dos_setfileattr("C:\\KEEP.DBF", FA_NORMAL));
    EXPECT_EQ(0, dos_unlink("C:\\KEEP.DBF"));
}

TEST_F(FsTest, WriteProtectedDriveRefusesEveryChange) {
    map('A', "a");
    put("a/DISK1.TXT", "kit");
    kit_test::fs::create_directories(tmp / "a/SUB");
    host_set_readonly('A');
    // The calls run as the array is built, in order, so the single errno check below sees the
    // error of the last one, setting attributes.
    struct Case { const char* what; bool failed; } cases[] = {
        {"create", dos_fopen("A:\\NEW.TXT", "w") == nullptr},
        {"append", dos_fopen("A:\\DISK1.TXT", "a") == nullptr},
        {"delete", dos_unlink("A:\\DISK1.TXT") == -1},
        {"rename", dos_rename("A:\\DISK1.TXT", "A:\\X.TXT") == -1},
        {"mkdir", dos_mkdir("A:\\DIR") == -1},
        {"rmdir", dos_rmdir("A:\\SUB") == -1},
        {"attributes", dos_setfileattr("A:\\DISK1.TXT", FA_RDONLY) == -1},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.failed) << c.what;
    EXPECT_EQ(DOS_EACCES, dos_errno);
    // The refused create left no file, and the refused append, delete and rename left the contents
    // as they were.
    EXPECT_FALSE(exists("a/NEW.TXT"));
    EXPECT_EQ("kit", get("a/DISK1.TXT"));
    std::FILE* f = dos_fopen("A:\\DISK1.TXT", "r");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
}

TEST_F(FsTest, CloseAllFilesClosesOnlyWhatIsStillOpen) {
    map('C', "c");
    std::FILE* open_one = dos_fopen("C:\\A.TXT", "w");
    std::FILE* closed_one = dos_fopen("C:\\B.TXT", "w");
    ASSERT_TRUE(open_one && closed_one);
    std::fputs("pending\n", open_one);
    std::fclose(closed_one);
    // A descriptor opened now may reuse the closed stream's number; closing
    // all files must not touch it.
    int other = open((tmp / "c/B.TXT").c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    // Only the stream still open is closed, and its buffered line is flushed as pending\r\n.
    dos_close_all_files();
    EXPECT_EQ("pending\r\n", get("c/A.TXT"));
    // F_GETFD still succeeds, so the host descriptor was left open.
    EXPECT_NE(-1, fcntl(other, F_GETFD));
    close(other);
}

// Handles give the bytes exactly as stored: CR, LF and Ctrl-Z pass through, and one read of more
// than 70000 bytes returns the whole file at once.
TEST_F(FsTest, HandlesReadAndWriteTheBytesAsStored) {
    map('C', "c");
    const std::string bytes = "a\r\nb\x1A" + std::string(70000, 'z') + "end";
    put("c/T.DBF", bytes);
    const int h = dos_open("C:\\t.dbf", DOS_READ);
    // The tests expect handle numbers from 5 up; 0 and 4 are among the handles refused below.
    ASSERT_GE(h, 5);
    EXPECT_EQ(static_cast<long>(bytes.size()), dos_filelength(h));
    std::string got(bytes.size() + 10, '\0');
    EXPECT_EQ(static_cast<long>(bytes.size()), dos_read(h, got.data(), got.size()));  // short only at the end
    EXPECT_EQ(bytes, got.substr(0, bytes.size()));                                        // no translation
    EXPECT_EQ(0, dos_read(h, got.data(), 1));
    EXPECT_EQ(2, dos_lseek(h, 2, SEEK_SET));
    EXPECT_EQ(3, dos_read(h, got.data(), 3));
    // From offset 2 the three bytes are the \n of a\r\n, then b, then the Ctrl-Z.
    EXPECT_EQ("\nb\x1A", got.substr(0, 3));
    EXPECT_EQ(-1, dos_write(h, "XY", 2));  // opened for reading only
    EXPECT_EQ(0, dos_close(h));

    const int rw = dos_open("C:\\T.DBF", DOS_READ_WRITE);
    ASSERT_GE(rw, 5);
    EXPECT_EQ(static_cast<long>(bytes.size()) - 3, dos_lseek(rw, -3, SEEK_END));
    EXPECT_EQ(3, dos_write(rw, "END", 3));
    EXPECT_EQ(1, dos_lseek(rw, 1, SEEK_SET));
    // Offsets 1 and 2 held \r\n; writing \n\n there adds no \r, giving a\n\nb.
    EXPECT_EQ(2, dos_write(rw, "\n\n", 2));
    EXPECT_EQ(0, dos_close(rw));
    EXPECT_EQ("a\n\nb\x1A" + std::string(70000, 'z') + "END", get("c/T.DBF"));

    // Handles that are not open, or no longer.
    for (int bad : {-1, 0, 4, rw, 99}) {
        // rw was closed just above, so it counts as bad like the never-opened numbers; errno is
        // cleared so each DOS_EBADF comes from this handle.
        dos_errno = 0;
        EXPECT_EQ(-1, dos_read(bad, got.data(), 1)) << bad;
        EXPECT_EQ(DOS_EBADF, dos_errno) << bad;
        EXPECT_EQ(-1, dos_close(bad)) << bad;
    }
}

// dos_open refuses what dos_fopen would: an error of 0 means the case opens, a positive one is the
// errno expected, and -1 asks only for some nonzero errno.
TEST_F(FsTest, HandlesOpenOnlyWhatDosFopenWouldOpen) {
    map('C', "c");
    map('A', "a");
    put("c/RO.DBF", "ro");
    ASSERT_EQ(0, dos_setfileattr("C:\\RO.DBF", FA_RDONLY));
    put("a/KIT.DBF", "kit");
    host_set_readonly('A');
    kit_test::fs::create_directories(tmp / "c/DIR");
    kit_test::write_file(tmp / "outside.dbf", "secret");
    // LINK.DBF lies on drive C but points at a file outside the directory behind it, and opening
    // it is refused.
    kit_test::fs::create_symlink(tmp / "outside.dbf", tmp / "c/LINK.DBF");
    struct Case {
        const char* what;
        const char* path;
        int access;
        int error;  // 0: opens
    } cases[] = {
        {"missing file", "C:\\NONE.DBF", DOS_READ, DOS_ENOFILE},
        {"read-only file, read", "C:\\RO.DBF", DOS_READ, 0},
        {"read-only file, write", "C:\\RO.DBF", DOS_READ_WRITE, DOS_EACCES},
        {"write-protected drive, read", "A:\\KIT.DBF", DOS_READ, 0},
        {"write-protected drive, write", "A:\\KIT.DBF", DOS_READ_WRITE, DOS_EACCES},
        {"directory", "C:\\DIR", DOS_READ, DOS_EACCES},
        {"link to a file outside the drive", "C:\\LINK.DBF", DOS_READ, -1},
        {"access code other than read or read-write", "C:\\RO.DBF", 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dos_errno = 0;
        const int h = dos_open(c.path, c.access);
        if (c.error == 0) {
            EXPECT_GE(h, 5);
            EXPECT_EQ(0, dos_close(h));
            continue;
        }
        EXPECT_EQ(-1, h);
        if (c.error > 0) EXPECT_EQ(c.error, dos_errno);
        else EXPECT_NE(0, dos_errno);
    }
    // Whatever is left open is closed with the streams.
    const int left = dos_open("C:\\RO.DBF", DOS_READ);
    ASSERT_GE(left, 5);
    // Handles left open are closed along with the streams, so left reads as a bad handle
    // afterwards.
    dos_close_all_files();
    char c;
    EXPECT_EQ(-1, dos_read(left, &c, 1));
    EXPECT_EQ(DOS_EBADF, dos_errno);
}

// Attribute bits are kept by a file's change time; every change another
// program makes to the file (its extended attribute, its mode, a new file
// under the name) is seen by the next lookup, the next listing and the next
// COPY (which judges the file it has open).
TEST_F(FsTest, KeptAttributesFollowChangesMadeElsewhere) {
    map('C', "c");
    put("c/F.TXT", "x");
    put("c/NEW.TXT", "y");
    const std::string host = (tmp / "c/F.TXT").string(), other = (tmp / "c/NEW.TXT").string();
    if (setxattr(host.c_str(), "user.DOSATTRIB", "0x20", 4, 0) != 0)
        GTEST_SKIP() << "no user extended attributes on this file system";
    fs_attribute_keeping_for_tests(0);  // keep values of files changed just now
    auto set_value = [](const std::string& file, const char* value) {
        return value ? setxattr(file.c_str(), "user.DOSATTRIB", value, std::strlen(value), 0)
                     : removexattr(file.c_str(), "user.DOSATTRIB");
    };
    // The file's change time tells below when a change has been recorded.
    auto change_time = [&] {
        struct stat st {};
        stat(host.c_str(), &st);
        return st.st_ctim;
    };
    // Each step changes F.TXT from outside and gives the attributes the next lookup must report:
    // 0x22 is hidden and archive, chmod 0444 adds read-only to them, and the last step renames
    // NEW.TXT, marked system, over F.TXT, so only its system bit is left.
    struct Step {
        const char* what;
        std::function<int()> change;
        unsigned expected;
    } steps[] = {
        {"hidden", [&] { return set_value(host, "0x2"); }, FA_HIDDEN},
        {"system", [&] { return set_value(host, "0x4"); }, FA_SYSTEM},
        {"removed", [&] { return set_value(host, nullptr); }, 0},
        {"hidden again", [&] { return set_value(host, "0x22"); }, FA_HIDDEN | FA_ARCH},
        {"read-only", [&] { return chmod(host.c_str(), 0444); }, FA_HIDDEN | FA_ARCH | FA_RDONLY},
        {"another file", [&] { return set_value(other, "0x4") || rename(other.c_str(), host.c_str()); }, FA_SYSTEM},
    };
    kit_test::fs::create_directories(tmp / "c/OUT");
    // COPY of *.TXT into C:\OUT copies F.TXT only while it is neither hidden nor system, as the
    // check below expects.
    auto copied_by_copy = [&] {
        kit_test::fs::remove(tmp / "c/OUT/F.TXT");
        dos_system("copy C:\\*.TXT C:\\OUT >NUL");
        return exists("c/OUT/F.TXT");
    };
    for (const auto& step : steps) {
        unsigned attr = 99;
        // Looking the file up, listing it and copying it first makes its current attributes kept,
        // so the change that follows must replace a kept value.
        copied_by_copy();
        ASSERT_EQ(0, dos_getfileattr("C:\\F.TXT", &attr));  // kept from here on
        DosFind f{};
        ASSERT_EQ(0, dos_findfirst("C:\\*.TXT", &f, FA_HIDDEN | FA_SYSTEM));
        dos_findclose(&f);
        // A change within the tick of a coarse clock is made again until
        // the file's change time moves.
        const struct timespec before = change_time();
        do ASSERT_EQ(0, step.change()) << step.what;
        // A rename cannot be repeated, since NEW.TXT is gone after the first, so that step runs
        // once.
        while (std::string(step.what) != "another file" && change_time().tv_sec == before.tv_sec &&
               change_time().tv_nsec == before.tv_nsec);
        ASSERT_EQ(0, dos_getfileattr("C:\\F.TXT", &attr));
        EXPECT_EQ(step.expected, attr) << step.what;
        ASSERT_EQ(0, dos_findfirst("C:\\F.TXT", &f, FA_HIDDEN | FA_SYSTEM)) << step.what;
        EXPECT_EQ(step.expected, f.attrib) << step.what << " (listing)";
        dos_findclose(&f);
        EXPECT_EQ((step.expected & (FA_HIDDEN | FA_SYSTEM)) == 0, copied_by_copy()) << step.what << " (COPY)";
    }
    fs_attribute_keeping_for_tests(2);
}

TEST_F(FsTest, DosAttribExtendedAttribute) {
    map('C', "c");
    put("c/F.TXT", "x");
    std::string host = (tmp / "c/F.TXT").string();
    if (setxattr(host.c_str(), "user.DOSATTRIB", "0x20", 4, 0) != 0)
        GTEST_SKIP() << "no user extended attributes on this file system";
    // Only hexadecimal with an 0x prefix and at least one digit is read: 0x6 is hidden and system,
    // while hidden, 0x, 22 and 0xZZ all read as no attributes.
    struct Case { const char* value; unsigned expected; } cases[] = {
        {"0x20", FA_ARCH}, {"0x22", FA_HIDDEN | FA_ARCH}, {"0x6", FA_HIDDEN | FA_SYSTEM},
        {"hidden", 0}, {"0x", 0}, {"22", 0}, {"0xZZ", 0},
    };
    // Read relative to the directory (getxattrat, where the kernel has it)
    // and through the /proc path of older kernels.
    for (bool through_proc : {false, true}) {
        // Each case is read once through the directory-relative route and once through /proc, and
        // both must give the same bits.
        fs_attributes_through_proc_for_tests(through_proc);
        for (const auto& c : cases) {
            ASSERT_EQ(0, setxattr(host.c_str(), "user.DOSATTRIB", c.value, std::strlen(c.value), 0));
            unsigned attr = 99;
            ASSERT_EQ(0, dos_getfileattr("C:\\F.TXT", &attr));
            EXPECT_EQ(c.expected, attr) << c.value << (through_proc ? " through /proc" : "");
        }
    }
    fs_attributes_through_proc_for_tests(false);
    ASSERT_EQ(0, dos_setfileattr("C:\\F.TXT", FA_HIDDEN | FA_SYSTEM));
    char v[16] = {};
    // dos_setfileattr stores hidden and system as the three characters 0x6, with no terminating
    // NUL counted.
    ASSERT_EQ(3, getxattr(host.c_str(), "user.DOSATTRIB", v, sizeof v));
    EXPECT_STREQ("0x6", v);
    ASSERT_EQ(0, dos_setfileattr("C:\\F.TXT", FA_NORMAL));
    unsigned attr = 99;
    ASSERT_EQ(0, dos_getfileattr("C:\\F.TXT", &attr));
    // Setting FA_NORMAL leaves no bits, so 0 is read back.
    EXPECT_EQ(0u, attr);
}
