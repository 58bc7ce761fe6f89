// kitpack versions DIR: what the installer would read from the version
// tables of an installation, without touching the installation.
#include "host/kit_format.h"
#include "preserve_fixture.h"

namespace preserve_test {
namespace {

// One-record DBF table: a 3-character KOD key, an 8-character NAME, a date and a 4-character VERS.
// key must already be padded to 3 characters, for example "1  ".
std::string table(const std::string& key, const std::string& version) {
    return dbf_bytes({{"KOD", 'C', 3}, {"NAME", 'C', 8}, {"DATA", 'D', 8}, {"VERS", 'C', 4}},
                     {{key, "main", "19990305", version}});
}

TEST(KitpackVersions, ReportsEachTableWithoutTouchingTheInstallation) {
    TempDir install, work;
    // The files differ in key, version, case of the name and whether they are scrambled. This
    // shows the report reading each table on its own terms.
    write_file(install / "stand55b.dbf", table("1  ", "9.2"));
    write_file(install / "STAND55A.DBF", scrambled(table("17 ", "6.4")));
    write_file(install / "STAND55Z.DBF", table("3  ", "9.6"));   // no record "2  "
    const std::string before = read_file(install / "STAND55A.DBF");

    auto r = kit_test::run_program(KIT_KITPACK_BINARY, {"versions", install.path.string()},
                                   work.path, work.path);
    ASSERT_EQ(r.status, 0) << r.err;
    // Returns the output line starting at name, up to its newline, or "" when name is absent. The
    // lookup uses lowercase names, even though two files are uppercase on disk. Because r is
    // captured by reference, later calls see the second run's output.
    auto line_of = [&](const std::string& name) {
        auto at = r.out.find(name);
        return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
    };
    EXPECT_NE(line_of("stand55b.dbf").find(" 92  plain"), std::string::npos) << r.out;
    EXPECT_NE(line_of("stand55a.dbf").find(" 64  scrambled"), std::string::npos) << r.out;
    EXPECT_NE(line_of("stand55z.dbf").find(" -1  plain"), std::string::npos) << r.out;

    // With STAND55Z.DBF gone, the report changes from -1 plain to 63 with "no table".
    fs::remove(install / "STAND55Z.DBF");
    r = kit_test::run_program(KIT_KITPACK_BINARY, {"versions", install.path.string()}, work.path,
                              work.path);
    EXPECT_NE(line_of("stand55z.dbf").find(" 63  no table"), std::string::npos) << r.out;

    // Nothing was written into the installation.
    std::set<std::string> names;
    // The listing must hold exactly the two remaining files, so the program created nothing.
    for (auto& e : fs::directory_iterator(install.path)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"stand55b.dbf", "STAND55A.DBF"}));
    EXPECT_EQ(read_file(install / "STAND55A.DBF"), before);
}

TEST(KitpackVersions, RefusesWhatIsNotADirectory) {
    TempDir work;
    auto r = kit_test::run_program(KIT_KITPACK_BINARY, {"versions", (work / "none").string()},
                                   work.path, work.path);
    // A path that does not exist gives status 1; leaving out the directory argument gives status
    // 2.
    EXPECT_EQ(r.status, 1);
    r = kit_test::run_program(KIT_KITPACK_BINARY, {"versions"}, work.path, work.path);
    EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace preserve_test
