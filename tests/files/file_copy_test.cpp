// copy_file and install_start_files: what they copy and where, what they
// never overwrite, and that a failure leaves no short file and ends the run
// (message 11 for a file of the kit, message 2 for a start file that cannot
// be written in the root).
#include "files/file_transfer.h"
#include "files_fixture.h"
#include "host/cp866.h"

namespace files_test {
namespace {

class FileCopy : public FilesTest {
protected:
    TransferPlaces places{'A', "\\DISK1", 'C', "\\KOVRA\\", "\\KOVRA\\DBF"};

    void SetUp() override {
        FilesTest::SetUp();
        fs::create_directories(a_dir / "DISK1");
        fs::create_directories(c_dir / "KOVRA");
    }
    // The bytes 0..255 over and over, `size` of them.
    static std::string pattern(std::size_t size) {
        std::string s(size, '\0');
        for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
        return s;
    }
};

TEST_F(FileCopy, SourcePathOfAnEntry) {
    char path[40];
    ASSERT_TRUE(entry_source_path(path, 'A', "", "kovra.l00"));
    EXPECT_STREQ(path, "A:\\kovra.l00");
    ASSERT_TRUE(entry_source_path(path, 'A', "\\", "kovra.l00"));
    EXPECT_STREQ(path, "A:\\kovra.l00");
    ASSERT_TRUE(entry_source_path(path, 'B', "\\DISK1", "kovra.l00"));
    EXPECT_STREQ(path, "B:\\DISK1\\kovra.l00");
    EXPECT_FALSE(entry_source_path(std::span<char>(path, 12), 'A', "\\DISK1", "kovra.l00"));
}

// Several buffers long and not a multiple of one, also when memory allows
// only a small buffer.
TEST_F(FileCopy, CopiesIntoTheInstallationDirectoryByteForByte) {
    const std::string content = pattern(2 * 64000 + 4321);
    write_file(a_dir / "DISK1" / "KOVRA.L00", content);
    write_file(a_dir / "DISK1" / "SMALL.TXT", pattern(9000));
    copy_file("kovra.l00", places);
    host_memory_reset(12);   // a 7 KB buffer
    copy_file("small.txt", places);
    EXPECT_EQ(read_file(c_dir / "KOVRA" / "KOVRA.L00"), content);
    EXPECT_EQ(read_file(c_dir / "KOVRA" / "SMALL.TXT"), pattern(9000));
    EXPECT_EQ(log_text(), "\n\nfile kovra.l00 copied\n\n\n\nfile small.txt copied\n\n");
    EXPECT_FALSE(fs::exists(c_dir / "KOVRA" / "DBF"));
}

TEST_F(FileCopy, NeverOverwritesAndLeavesOutWhatIsNotOnTheDiskette) {
    write_file(a_dir / "DISK1" / "PATHS.DBF", "new");
    write_file(c_dir / "KOVRA" / "PATHS.DBF", "the operator's own");
    copy_file("paths.dbf", places);
    copy_file("absent.dbf", places);
    EXPECT_EQ(read_file(c_dir / "KOVRA" / "PATHS.DBF"), "the operator's own");
    EXPECT_EQ(names_in(c_dir / "KOVRA"), std::set<std::string>{"PATHS.DBF"});
    EXPECT_EQ(log_text(), "");
}

// A file the search does not show (hidden) holds the name all the same.
TEST_F(FileCopy, HiddenFileOfTheNameIsNotOverwritten) {
    write_file(a_dir / "DISK1" / "KOVRA.MEM", "new");
    write_file(c_dir / "KOVRA" / "KOVRA.MEM", "hidden");
    if (!set_dos_attributes(c_dir / "KOVRA" / "KOVRA.MEM", FA_HIDDEN))
        GTEST_SKIP() << "no user extended attributes here";
    copy_file("kovra.mem", places);
    EXPECT_EQ(read_file(c_dir / "KOVRA" / "KOVRA.MEM"), "hidden");
}

struct CopyFailure {
    const char* what;
    const char* fault;       // KIT_TEST_DISK_FULL, or nullptr
    long memory_kb;          // -1: plenty
};

// A full disk at the start, in the middle and at the last byte, and too
// little memory for any buffer: no file under the name, message 11 naming
// the entry, the run ended.
TEST_F(FileCopy, FailedCopyLeavesNoFileAndEndsTheRunWithMessage11) {
    const std::string content = pattern(150000);
    write_file(a_dir / "DISK1" / "KOVRA.EXE", content);
    const CopyFailure failures[] = {
        {"disk full at once", "C:0", -1},
        {"disk full in the second buffer", "C:70000", -1},
        {"disk full at the last byte", "C:149999", -1},
        {"memory below the reserve", nullptr, 4},
    };
    std::size_t reports = 0;
    for (const CopyFailure& f : failures) {
        SCOPED_TRACE(f.what);
        EXPECT_EXIT(
            {
                answer_report();
                if (f.fault) set_fault("KIT_TEST_DISK_FULL", f.fault);
                if (f.memory_kb >= 0) host_memory_reset(f.memory_kb);
                copy_file("kovra.exe", places);
                std::exit(99);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_TRUE(names_in(c_dir / "KOVRA").empty());
        EXPECT_EQ(log_count("kovra.exe\nError! Type=   b"), ++reports) << log_text();
        EXPECT_EQ(log_count("copied"), 0u) << log_text();
    }
}

class StartFiles : public FileCopy {
protected:
    const std::set<std::string> first_list = {"KOVRA.COM", "KOVRA.OVL", "KOVRA._62", "KOVRA.622",
                                              "LOGOTIP.PCX"};
    void put_package_start_files() {
        for (const char* name : {"KOVRA.COM", "KOVRA.OVL", "KOVRA._62", "KOVRA.622", "LOGOTIP.PCX",
                                 "KOVRA.INS", "KOVRA.MEM", "KOVRA.ME!"})
            write_file(c_dir / "KOVRA" / name, std::string("new ") + name);
    }
    std::set<std::string> root_files() {
        std::set<std::string> out;
        for (auto& e : fs::directory_iterator(c_dir.path))
            if (e.is_regular_file()) out.insert(e.path().filename().string());
        return out;
    }
};

TEST_F(StartFiles, BothListsGoToTheRootReplacingOldFiles) {
    put_package_start_files();
    fs::remove(c_dir / "KOVRA" / "KOVRA._62");   // missing ones are left out
    write_file(c_dir / "KOVRA.COM", "old program");
    write_file(c_dir / "KOVRA.MEM", "old memory file, longer than the new one");
    install_start_files("\\KOVRA\\", 'C');
    std::set<std::string> expected = first_list;
    expected.erase("KOVRA._62");
    expected.insert({"KOVRA.INS", "KOVRA.MEM", "KOVRA.ME!"});
    EXPECT_EQ(root_files(), expected);
    for (const std::string& name : expected) EXPECT_EQ(read_file(c_dir / name), "new " + name);
    char cwd[80];
    EXPECT_STREQ(dos_getcwd(cwd, sizeof cwd), "C:\\");
}

TEST_F(StartFiles, ExistingKovraInsKeepsTheRootConfiguration) {
    put_package_start_files();
    for (const char* name : {"KOVRA.INS", "KOVRA.MEM", "KOVRA.ME!"})
        write_file(c_dir / name, std::string("the machine's ") + name);
    write_file(c_dir / "KOVRA.OVL", "old overlay");
    install_start_files("\\KOVRA\\", 'C');
    for (const char* name : {"KOVRA.INS", "KOVRA.MEM", "KOVRA.ME!"})
        EXPECT_EQ(read_file(c_dir / name), std::string("the machine's ") + name);
    for (const std::string& name : first_list) EXPECT_EQ(read_file(c_dir / name), "new " + name);
}

// A full disk while a start file is written keeps the old one whole and
// ends the run with message 2 naming the root's file and the full disk.
TEST_F(StartFiles, FullDiskKeepsTheOldStartFileAndEndsTheRun) {
    put_package_start_files();
    write_file(c_dir / "KOVRA" / "KOVRA.OVL", std::string(20000, 'o'));
    write_file(c_dir / "KOVRA.OVL", "old overlay");
    EXPECT_EXIT(
        {
            answer_report();
            set_fault("KIT_TEST_DISK_FULL", "C:100");   // kovra.com fits, kovra.ovl does not
            install_start_files("\\KOVRA\\", 'C');
            std::exit(99);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(c_dir / "KOVRA.OVL"), "old overlay");
    EXPECT_EQ(root_files(), (std::set<std::string>{"KOVRA.COM", "KOVRA.OVL"}));
    const std::string record = cp866::from_utf8("Ошибка создания C:\\kovra.ovl") +
                               "\nError! Type=   2, Errno=39\n";
    EXPECT_NE(log_text().find(record), std::string::npos) << log_text();
}

}  // namespace
}  // namespace files_test
