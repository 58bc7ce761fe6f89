// An old payroll installation (version 9.5 by default) for the tests of the
// year-directory step through the real program: C:\KOVRA with three year
// directories and a directory that is no year's, the server data and the
// personnel data where a test puts them, and the keys of the save dialog.
#pragma once

#include <string>

#include "support/package_tables.h"
#include "support/target_drives.h"

namespace kit_test {

// The keys of the save dialog: " Да ", then the proposed C:\zarp.99.
inline const char* const save_default = "Left Enter Enter ";

// The keys that type place over the proposed C:\zarp.99 in the path field
// (a longer text replaces it whole, a shorter one is followed by Delete
// for what is left of it).
inline std::string typed_place(const std::string& place) {
    std::string keys = "\"" + place + "\"";
    for (std::size_t n = place.size(); n < 10; ++n) keys += " Delete";
    return keys;
}

struct OldInstallation : TargetDrives {
    fs::path save = c.path / "ZARP.99";

    explicit OldInstallation(const PathsSettings& settings = {}, const std::string& version = "9.5") {
        kit.key_table = "stand55z.dbf";
        kit.version_keyword = "version";
        kit.version_key = "2";
        write_version_table(install / "STAND55Z.DBF", {{"2  ", version}});
        write_paths_table(install / "PATHS.DBF", settings);
        write_file(install / "ACCOUNTS.NTX", "index");
        for (const char* year : {"G1997", "G1998", "G1999"}) write_file(install / year / "A.DBF", year);
        write_file(install / "GOODS" / "G.DBF", "goods");
    }
    // Server data with their own paths.dbf and year directories, and the
    // files that are never copied from there.
    static void make_server_data(const fs::path& dir, const std::string& year = "1999") {
        write_paths_table(dir / "PATHS.DBF", {year, "", ""});
        write_file(dir / "DATA.DBF", "data");
        write_file(dir / "ZARP.EXE", "program");
        write_file(dir / "G1997" / "S.DBF", "1997");
        write_file(dir / "G1999" / "S.DBF", "1999");
    }
};

}  // namespace kit_test
