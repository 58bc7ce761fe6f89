// run_archive with a real kit archive: the built-in extractor unpacks it
// into the package directory with the answers of "echo.ech", its lines
// stand in the log between the copy's results and the archive's, and
// nothing of the run is left behind.
#include "files/file_transfer.h"
#include "files_fixture.h"
#include "host/cp866.h"
#include "support/zip_builder.h"

namespace files_test {
namespace {

class ArchiveUnpack : public FilesTest {
protected:
    TransferPlaces places{'A', "\\DISK1", 'C', "\\KOVRA\\", "\\KOVRA\\\\DBF"};

    void SetUp() override {
        FilesTest::SetUp();
        fs::create_directories(c_dir / "KOVRA" / "DBF");
        write_file(a_dir / "DISK1" / "KOVRA_FN.DAT",
                   kit_test::make_zip({{"PATHS.DBF", "new paths"}, {"FORMS/A.FRM", "form"}},
                                      kit_test::ZipOptions{false, true, "MZ stub"}));
        write_file(c_dir / "KOVRA" / "DBF" / "PATHS.DBF", "old paths");
    }
};

TEST_F(ArchiveUnpack, TheAnswerDecidesOverExistingFilesAndNothingOfTheRunStays) {
    struct Case { char answer; const char* paths; };
    for (const Case& c : {Case{'N', "old paths"}, Case{'Y', "new paths"}}) {
        run_archive("kovra_fn.dat", c.answer, places);
        fs::path dbf = c_dir / "KOVRA" / "DBF";
        EXPECT_EQ(c.paths, read_file(dbf / "PATHS.DBF")) << c.answer;
        EXPECT_EQ("form", read_file(dbf / "FORMS" / "A.FRM")) << c.answer;
        EXPECT_EQ((std::set<std::string>{"FORMS", "PATHS.DBF"}), names_in(dbf)) << c.answer;
    }
    std::string log = log_text();
    EXPECT_NE(log.find("Overwrite PATHS.DBF (Y/N)?N\n    Keeping: PATHS.DBF\n Extracting: FORMS\\A.FRM\n"
                       "        1 file(s) unpacked\ncopy return = 0("),
              std::string::npos)
        << log;
    // Every question comes before the first file is written.
    EXPECT_NE(log.find("Overwrite PATHS.DBF (Y/N)?Y\nOverwrite FORMS\\A.FRM (Y/N)?Y\n Extracting: PATHS.DBF\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(6u, log_count("copy return = 0("));
}

}  // namespace
}  // namespace files_test
