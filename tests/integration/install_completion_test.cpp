// Completion through the real program: the network mark of the package's
// tables, the server's own end (no start files, its obsolete file gone),
// a table too short for the mark, the start files beside an existing
// kovra.ins, obsolete files moved into the installation directory.
#include <gtest/gtest.h>

#include <string>

#include "host/cp866.h"
#include "support/dump_cells.h"
#include "support/small_kit.h"

namespace {

using namespace kit_test;

// The default path, "network version" yes, then workstation or server;
// the success and reminder windows closed.
const char* const network_workstation_keys = "Enter Left Enter Enter Enter Enter\n";
const char* const network_server_keys = "Enter Left Enter Right Enter Enter Enter\n";

std::vector<ArchiveFile> document_forms(KitMaker& maker) {
    return {{"STAND55D.DBF", maker.version_table("1", "5.5")},
            {"STAND55O.DBF", maker.version_table("1", "5.5")},
            {"KOVRA.COM", "kovra.com"},
            {"KOVRA.SRV", "server only"}};
}

std::string file(const SmallKit& kit, const std::string& path) {
    fs::path p = kit.c() / path;
    return fs::exists(p) ? read_file(p) : "<missing>";
}

TEST(NetworkMark, DocumentFormsOnTheServerMarkBothTablesWithCrc) {
    SmallKit kit({}, {}, "dok", document_forms);
    RunResult r = kit.install({}, network_server_keys);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file(kit, "KOVRA/STAND55D.DBF").substr(169, 3), "CRC");
    EXPECT_EQ(file(kit, "KOVRA/STAND55O.DBF").substr(169, 3), "CRC");
    // The server keeps no start files in its root and loses its own file.
    EXPECT_FALSE(fs::exists(kit.c() / "KOVRA.COM"));
    EXPECT_FALSE(fs::exists(kit.c() / "KOVRA" / "KOVRA.SRV"));
    EXPECT_FALSE(fs::exists(kit.c() / "INS_INFO.$$$"));
}

TEST(NetworkMark, AWorkstationGetsTheStartFilesAndKeepsTheServersFile) {
    SmallKit kit({}, {}, "dok", document_forms);
    RunResult r = kit.install({}, network_workstation_keys);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file(kit, "KOVRA/STAND55D.DBF").substr(169, 3), "CRC");
    EXPECT_EQ(file(kit, "KOVRA.COM"), "kovra.com");
    EXPECT_EQ(file(kit, "KOVRA/KOVRA.SRV"), "server only");
}

// A key table too short for the mark is not lengthened; the log says so.
// Drive C: is write-protected, so the run stops at CONFIG.SYS and the log
// (on the target drive D:) stays to be read.
TEST(NetworkMark, ATableShorterThan172BytesIsLeftAloneAndTheLogSaysSo) {
    SmallKit kit({}, {}, "stand55b.dbf",
                 [](KitMaker&) { return std::vector<ArchiveFile>{{"STAND55B.DBF", std::string(171, 't')}}; });
    TempDir d;
    RunResult r = run_start(kit.options({"--drive", "D:=" + d.path.string(), "--readonly", "C"}),
                            "\"d:\" 0x2B5C \"kovra\" Enter Enter Enter\n", kit.root / "work");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(d / "KOVRA" / "STAND55B.DBF"), std::string(171, 't'));
    std::string log = read_file(d / "INS_INFO.$$$");
    EXPECT_NE(log.find("mark stand55b.dbf not written: the table has 171 bytes\r\n"), std::string::npos) << log;
}

TEST(StartFiles, AnExistingKovraInsKeepsTheRootsStartConfiguration) {
    SmallKit kit({}, {}, "stand55b.dbf", [](KitMaker& maker) {
        return std::vector<ArchiveFile>{{"STAND55B.DBF", maker.version_table("1", "5.5")},
                                        {"KOVRA.COM", "new com"}, {"KOVRA.INS", "new ins"},
                                        {"KOVRA.MEM", "new mem"}, {"LOGOTIP.PCX", "new logo"}};
    });
    write_file(kit.c() / "KOVRA.INS", "old ins");
    write_file(kit.c() / "KOVRA.MEM", "old mem");
    write_file(kit.c() / "KOVRA.COM", "old com");
    RunResult r = kit.install();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file(kit, "KOVRA.COM"), "new com");
    EXPECT_EQ(file(kit, "LOGOTIP.PCX"), "new logo");
    EXPECT_EQ(file(kit, "KOVRA.INS"), "old ins");
    EXPECT_EQ(file(kit, "KOVRA.MEM"), "old mem");
}

TEST(ObsoleteFiles, PathsAreMovedIntoTheInstallationDirectory) {
    // \OLD\... names files below the installation directory whatever it is
    // called; a path without a second backslash names nothing.
    SmallKit kit({}, {"\\OLD\\GONE.EXE", "\\X\\data.l00", "\\ALONE.EXE"}, "stand55b.dbf", [](KitMaker& maker) {
        return std::vector<ArchiveFile>{{"STAND55B.DBF", maker.version_table("1", "5.5")},
                                        {"GONE.EXE", "gone"}, {"DATA.R00", "gone too"},
                                        {"DATA.L00", "stays"}, {"ALONE.EXE", "stays"}};
    });
    write_file(kit.c() / "ALONE.EXE", "root file");
    RunResult r = kit.install();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(kit.c() / "KOVRA" / "GONE.EXE"));
    EXPECT_FALSE(fs::exists(kit.c() / "KOVRA" / "DATA.R00"));
    EXPECT_EQ(file(kit, "KOVRA/DATA.L00"), "stays");
    EXPECT_EQ(file(kit, "KOVRA/ALONE.EXE"), "stays");
    EXPECT_EQ(file(kit, "ALONE.EXE"), "root file");
}

}  // namespace
