// kitpack image, run as the real tool and its images read back with mtools
// itself: DOS names in upper case without long names, dates kept, the four
// diskette sizes, the same bytes for the same directory, and refusals that
// leave no image and no temporary file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "support/installer_run.h"
#include "support/mtools_image.h"

namespace {

using namespace kit_test;

// mktime reads these fields as local time, and tm_isdst = -1 lets it decide on daylight saving, so
// the listing can expect the same wall-clock date and time.
std::time_t at(int year, int month, int day, int hour, int minute) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Turns a time_t into a file time through system_clock.
void set_time(const fs::path& p, std::time_t t) {
    fs::last_write_time(p, fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(t)));
}

// Runs kitpack in dir, with its run files under dir/work.
RunResult kitpack(const std::vector<std::string>& args, const TempDir& dir) {
    return run_program(KIT_KITPACK_BINARY, args, dir.path, dir.path / "work");
}

TEST(KitpackImage, FilesGoOnTheDisketteUnderTheirDosNamesWithTheirDates) {
    TempDir dir;
    write_file(dir / "kit/readme.txt", "read me\r\n");
    write_file(dir / "kit/SUB/DATA.DAT", "data");
    write_file(dir / "kit/ОТЧЕТ.TXT", "отчет");
    set_time(dir / "kit/readme.txt", at(1998, 5, 6, 7, 8));
    set_time(dir / "kit/SUB", at(1997, 1, 2, 3, 4));
    std::vector<std::string> env = mtools_test_env(dir / "mt");

    const struct {
        const char* size;
        std::size_t bytes;
    } sizes[] = {{"1440", 1474560}, {"720", 737280}, {"1200", 1228800}, {"360", 368640}};
    // Each size writes disk.img again, so after the loop it holds the 360 KB image.
    for (const auto& s : sizes) {
        RunResult r = kitpack({"image", "kit", "disk.img", "--size", s.size}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        // Each byte count is the size in KB times 1024: 1440 × 1024 = 1474560.
        EXPECT_EQ(fs::file_size(dir / "disk.img"), s.bytes) << s.size;
        std::string listing;
        ASSERT_EQ(run_tool({"mdir", "-/", "-a", "-i", (dir / "disk.img").string(), "::"}, env, &listing), 0);
        // Upper-case short names only: no long name follows the time.
        EXPECT_NE(listing.find("README   TXT         9 1998-05-06   7:08 \n"), std::string::npos) << listing;
        EXPECT_NE(listing.find("SUB          <DIR>     1997-01-02   3:04 \n"), std::string::npos) << listing;
        EXPECT_NE(listing.find("DATA     DAT         4 "), std::string::npos) << listing;
        // The Cyrillic "отчет" is five letters of two bytes each in UTF-8, hence 10.
        EXPECT_NE(listing.find("ОТЧЕТ    TXT        10 "), std::string::npos) << listing;
        std::string content;
        ASSERT_EQ(run_tool({"mtype", "-i", (dir / "disk.img").string(), "::/README.TXT"}, env, &content), 0);
        EXPECT_EQ(content, "read me\r\n");
    }
    // The same directory built again under another name must give the same bytes.
    std::string first = read_file(dir / "disk.img");
    ASSERT_EQ(kitpack({"image", "kit", "again.img", "--size", "360"}, dir).status, 0);
    EXPECT_EQ(read_file(dir / "again.img"), first);
}

TEST(KitpackImage, RefusesWhatTheDisketteCannotHoldAndLeavesTheOldImage) {
    const struct {
        const char* what;
        void (*make)(const fs::path& kit);
        const char* size;
        const char* said;
    } cases[] = {
        {"too large", [](const fs::path& kit) { write_file(kit / "BIG.BIN", std::string(400 * 1024, 'x')); },
         "360", "the files need"},
        {"root full", [](const fs::path& kit) {
             // 113 files are one more than the 112 entries of a 720 KB diskette's root directory.
             for (int i = 0; i < 113; ++i) write_file(kit / ("F" + std::to_string(i) + ".TXT"), "x");
         }, "720", "root directory"},
        {"long name", [](const fs::path& kit) { write_file(kit / "longfilename.text", "x"); }, "1440",
         "not a DOS 8.3 name"},
        {"one DOS name twice", [](const fs::path& kit) {
             // On a host that tells case apart these are two files, but both map to the DOS name
             // A.TXT.
             write_file(kit / "a.txt", "x");
             write_file(kit / "A.TXT", "y");
         }, "1440", "the same DOS name"},
        {"link", [](const fs::path& kit) {
             write_file(kit / "REAL.TXT", "x");
             fs::create_symlink("REAL.TXT", kit / "LINK.TXT");
         }, "1440", "not a file or a directory"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directories(dir / "kit");
        c.make(dir / "kit");
        // An old image is in place before the run, so a refusal can be seen to keep it.
        write_file(dir / "out/disk.img", "old");
        RunResult r = kitpack({"image", "kit", "out/disk.img", "--size", c.size}, dir);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err.rfind("kitpack image: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(read_file(dir / "out/disk.img"), "old") << c.what;
        // Exactly one file left in out means no temporary image stayed behind.
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "out")) ++files;
        EXPECT_EQ(files, 1u) << c.what;
    }
}

}  // namespace
