// run_archive: the archive copied into the package directory, run there
// with its answer file, and nothing of it left behind; an archive that
// cannot be copied or does not unpack ends the run with its message.
#include <vector>

#include "files/file_transfer.h"
#include "files_fixture.h"
#include "support/zip_builder.h"

namespace files_test {
namespace {

class ArchiveRun : public FilesTest {
protected:
    TransferPlaces places{'A', "\\DISK1", 'C', "\\KOVRA\\", "\\KOVRA\\\\DBF"};

    void SetUp() override {
        FilesTest::SetUp();
        fs::create_directories(a_dir / "DISK1");
        fs::create_directories(c_dir / "KOVRA" / "DBF");
    }
    // Runs the archive in a child that must end through the report.
    void run_expecting_the_end(const char* name, char answer) {
        EXPECT_EXIT(
            {
                answer_report();
                run_archive(name, answer, places);
                std::exit(99);
            },
            ::testing::ExitedWithCode(0), "");
    }
    std::vector<std::string> copy_return_lines() {
        std::vector<std::string> lines;
        std::string log = log_text();
        for (auto at = log.find("copy return = "); at != std::string::npos;
             at = log.find("copy return = ", at + 1))
            lines.push_back(log.substr(at, log.find('\n', at) - at));
        return lines;
    }
};

TEST_F(ArchiveRun, ArchiveMissingFromTheDisketteEndsWithMessage11) {
    run_expecting_the_end("kovra_fn.dat", 'N');
    EXPECT_TRUE(names_in(c_dir / "KOVRA" / "DBF").empty());
    ASSERT_EQ(copy_return_lines().size(), 1u) << log_text();
    EXPECT_NE(copy_return_lines()[0], "copy return = 0(0)");
    EXPECT_NE(log_text().find("kovra_fn.dat\nError! Type=   b"), std::string::npos) << log_text();
}

// Whatever does not unpack: the program, the copy and the answer file are
// gone, and the log holds the copy's result twice and the archive's once.
TEST_F(ArchiveRun, ArchiveThatDoesNotUnpackEndsWithMessage7AndLeavesNothing) {
    write_file(a_dir / "DISK1" / "ABCDEFGH.LET", "not an archive at all");
    run_expecting_the_end("abcdefghij.let", 'Y');
    EXPECT_TRUE(names_in(c_dir / "KOVRA" / "DBF").empty());
    std::vector<std::string> lines = copy_return_lines();
    ASSERT_EQ(lines.size(), 3u) << log_text();
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(lines[0].substr(0, 16), "copy return = 0(");
    EXPECT_NE(lines[2].substr(0, 16), "copy return = 0(");
    EXPECT_NE(log_text().find("abcdefghij.let\nError! Type=   7"), std::string::npos) << log_text();
}

// A name that would split or redirect a command line, or lead out of the
// package directory, is never put on one.
TEST_F(ArchiveRun, NamesThatAreNotPlainFileNamesRunNothing) {
    write_file(a_dir / "DISK1" / "X.DAT", "not run");
    std::size_t reports = 0;
    for (const char* name : {"x.dat>c:\\autoexec.bat", "x.dat <x.dat", "..\\x.dat", "a:x.dat",
                             "x.dat|x", "\"x.dat\""}) {
        SCOPED_TRACE(name);
        run_expecting_the_end(name, 'N');
        EXPECT_EQ(log_count("Error! Type=   b"), ++reports) << log_text();
        EXPECT_TRUE(copy_return_lines().empty()) << log_text();
        EXPECT_EQ(names_in(c_dir.path), std::set<std::string>{"KOVRA"});
        EXPECT_TRUE(names_in(c_dir / "KOVRA" / "DBF").empty());
    }
}

TEST_F(ArchiveRun, PackageDirectoryThatCannotBeEnteredEndsWithMessage7) {
    write_file(a_dir / "DISK1" / "KOVRA_FN.DAT", "archive");
    places.current_dir = "\\KOVRA\\NOWHERE";
    run_expecting_the_end("kovra_fn.dat", 'N');
    EXPECT_TRUE(copy_return_lines().empty()) << log_text();
    EXPECT_EQ(names_in(c_dir / "KOVRA"), std::set<std::string>{"DBF"});
    EXPECT_NE(log_text().find("kovra_fn.dat\nError! Type=   7"), std::string::npos) << log_text();
}

// Archives unpacked by the built-in extractor (the answers themselves are
// tried in archive_unpack_test.cpp).
class KitArchive : public ArchiveRun {
protected:
    fs::path package() { return c_dir / "KOVRA" / "DBF"; }
    // A kit archive on the diskette holding files.
    void put_archive(const std::string& name, const std::vector<kit_test::ZipEntry>& files) {
        write_file(a_dir / "DISK1" / name, kit_test::make_zip(files));
    }
};

// A name longer than 8 before its dot runs as its first 8 and ".exe"; the
// log holds the copy's result twice, then the archive's, and the package
// directory stays current.
TEST_F(KitArchive, LongNameRunsAsItsFirstEightCharactersAndLeavesNothing) {
    put_archive("ABCDEFGH.LET", {{"KOVRA.EXE", "new program"}, {"DATA/PATHS.DBF", "new paths"}});
    run_archive("abcdefghij.let", 'N', places);
    EXPECT_EQ(read_file(package() / "KOVRA.EXE"), "new program");
    EXPECT_EQ(read_file(package() / "DATA" / "PATHS.DBF"), "new paths");
    EXPECT_EQ(names_in(package()), (std::set<std::string>{"DATA", "KOVRA.EXE"}));
    std::vector<std::string> lines = copy_return_lines();
    ASSERT_EQ(lines.size(), 3u) << log_text();
    EXPECT_EQ(lines[0], lines[1]);
    for (const std::string& line : lines) EXPECT_EQ(line.substr(0, 16), "copy return = 0(");
    char cwd[80];
    EXPECT_STREQ(dos_getcwd(cwd, sizeof cwd), "C:\\KOVRA\\DBF");
}

// A program of the archive's name left in the package directory is not
// what runs.
TEST_F(KitArchive, ProgramLeftBehindIsNotRunInsteadOfTheArchive) {
    put_archive("KOVRA_FN.DAT", {{"KOVRA.EXE", "new program"}});
    write_file(package() / "KOVRA_FN.EXE", kit_test::make_zip({{"STALE.TXT", "must not appear"}}));
    run_archive("kovra_fn.dat", 'N', places);
    EXPECT_EQ(names_in(package()), std::set<std::string>{"KOVRA.EXE"});
}

// An archive whose name is already a program name (data.exe holds "dat")
// runs under that name and is removed after.
TEST_F(KitArchive, ArchiveNamedAsAProgramRunsUnderItsName) {
    put_archive("DATA.EXE", {{"KOVRA.OVL", "overlay"}});
    run_archive("data.exe", 'N', places);
    EXPECT_EQ(names_in(package()), std::set<std::string>{"KOVRA.OVL"});
}

// The disk fills while the archive unpacks: message 7, and the package
// directory holds what it held before, without a half file.
TEST_F(KitArchive, FullDiskWhileUnpackingEndsWithMessage7AndNoHalfFile) {
    put_archive("KOVRA_FN.DAT", {{"BIG.DBF", std::string(300000, 'b')}, {"SMALL.TXT", "small"}});
    write_file(package() / "README.TXT", "the package's own");
    const auto archive_size = fs::file_size(a_dir / "DISK1" / "KOVRA_FN.DAT");
    EXPECT_EXIT(
        {
            answer_report();
            // Room for the answer file and the archive's copy, not for its files.
            set_fault("KIT_TEST_DISK_FULL", "C:" + std::to_string(archive_size + 900 + 1000));
            run_archive("kovra_fn.dat", 'N', places);
            std::exit(99);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(names_in(package()), std::set<std::string>{"README.TXT"});
    // The log names the full disk, which the extractor met in its own process.
    EXPECT_NE(log_text().find("kovra_fn.dat\nError! Type=   7, Errno=39\n"), std::string::npos) << log_text();
}

}  // namespace
}  // namespace files_test
