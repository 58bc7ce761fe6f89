// Entry processing of updates through the real program, on installations
// that the plan finds on drive C:: the alternative archives chosen by the
// tables found there, a network workstation whose data live on the server,
// and diskette 1 asked for again when the operator took it out during the
// plan's last question.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/cp866.h"
#include "support/dump_cells.h"
#include "support/kit_maker.h"

namespace {

using namespace kit_test;

// A kit on drive A: (more media for the drive given by the test) laid over
// an installation in C:\KOVRA that the test makes.
struct UpdateKit {
    TempDir root;
    KitMaker maker{root / "maker"};
    fs::path a() const { return root / "a"; }
    fs::path c() const { return root / "c"; }
    fs::path install() const { return c() / "KOVRA"; }

    // The description: the key table, the disk-1 files after start.exe,
    // the entries with their flag words; the kit may overlay an
    // installation.
    UpdateKit(const std::string& key_table, const std::vector<std::string>& disk1,
              const std::vector<std::pair<std::string, int>>& entries, const std::string& version = "none\n") {
        fs::create_directories(a());
        fs::create_directories(install());
        std::string text = "KOVRA-KIT-DESCR-V1\nTEST KIT\n900\n600\n4\n" + key_table + "\n" +
                           std::to_string(disk1.size() + 1) + "\nstart.exe\n";
        for (const auto& name : disk1) text += name + "\n";
        text += std::to_string(entries.size()) + "\n";
        for (const auto& [name, flags] : entries) text += name + "\n";
        for (const auto& [name, flags] : entries) text += std::to_string(flags) + "\n";
        text += "0\nmode\nkovra.srv\n" + version;
        maker.description(a() / "KIT.###", text);
        write_file(a() / "START.EXE", "MZ start");
    }

    RunResult install(const std::string& keys, std::vector<std::string> media = {}) const {
        std::vector<std::string> options = {"--drive", "A:=" + a().string()};
        for (const auto& medium : media) options.insert(options.end(), {"--drive", "A:=" + medium});
        options.insert(options.end(), {"--drive", "C:=" + c().string()});
        return run_start(options, keys, root / "work");
    }

    // The files below C:\KOVRA whose names end in .TXT, by relative path.
    std::set<std::string> unpacked() const {
        std::set<std::string> out;
        for (const auto& [path, content] : tree(install()))
            if (path.size() > 4 && path.substr(path.size() - 4) == ".TXT") out.insert(path);
        return out;
    }
};

const char* const single_user_to_the_end = "Enter Enter  Enter Enter\n";

// \KOVRA with the forms archives of two generations, and the accounting
// directories whose archives stand for them when an older module is there.
const std::vector<std::pair<std::string, int>> alternative_entries = {
    {"\\KOVRA", 1},     {"kovra_fo.let", 16384}, {"kovra_fa.let", 16384},
    {"\\NEWOT", 66},    {"kovra_fn.dat", 16384}, {"\\NEWANAL", 67},
    {"kovra_an.dat", 16384}, {"\\NEWBUDG", 68},  {"kovra_an.dat", 16384},
};

TEST(UpdateEntries, AlternativeArchivesFollowTheTablesFoundOnTheTarget) {
    const struct {
        const char* what;
        const char* key_table;
        std::vector<ArchiveFile> installed;  // tables in C:\KOVRA besides an index
        std::set<std::string> unpacked;
    } cases[] = {
        {"document forms over the old forms table", "dok",
         {{"STAND0O.DBF", "old forms"}}, {"FA.TXT", "NEWOT/FN.TXT"}},
        {"document forms without it", "dok", {{"STAND55D.DBF", "forms"}}, {"FO.TXT", "FA.TXT"}},
        {"analysis 8.2 or later", "stand55a.dbf", {{"STAND55A.DBF", "8.2"}}, {"FO.TXT", "NEWANAL/AN.TXT"}},
        {"analysis before 8.2", "stand55a.dbf", {{"STAND55A.DBF", "8.1"}}, {"FO.TXT", "FA.TXT"}},
        {"budget module there", "stand550.dbf", {{"STAND550.DBF", "budget"}}, {"FO.TXT", "NEWBUDG/AN.TXT"}},
    };
    for (const auto& c : cases) {
        UpdateKit kit(c.key_table, {}, alternative_entries);
        kit.maker.archive(kit.a() / "KOVRA_FO.LET", {{"FO.TXT", "fo"}});
        kit.maker.archive(kit.a() / "KOVRA_FA.LET", {{"FA.TXT", "fa"}});
        kit.maker.archive(kit.a() / "KOVRA_FN.DAT", {{"FN.TXT", "fn"}});
        kit.maker.archive(kit.a() / "KOVRA_AN.DAT", {{"AN.TXT", "an"}});
        write_file(kit.install() / "KOVRA.NTX", "index");
        for (const auto& table : c.installed) {
            // The analysis table's version record "17 " holds the version.
            std::string bytes = table.name == "STAND55A.DBF" ? kit.maker.version_table("17", table.data) : table.data;
            write_file(kit.install() / table.name, bytes);
        }
        RunResult r = kit.install(single_user_to_the_end);
        EXPECT_EQ(r.status, 0) << c.what << r.err;
        EXPECT_FALSE(fs::exists(kit.c() / "INS_INFO.$$$")) << c.what;
        EXPECT_EQ(kit.unpacked(), c.unpacked) << c.what;
    }
}

// A workstation of a network installation whose paths.dbf names the
// server's data: only the top directories and the shared ones are made,
// and the files after a skipped directory are neither looked for nor
// copied (dbf.let and readme.txt are on no diskette: looking for them
// would ask for diskette 2).
TEST(UpdateEntries, AWorkstationWithServerDataMakesSourceAndSkipsDbfWithItsFiles) {
    UpdateKit kit("stand55b.dbf", {}, {{"\\KOVRA", 1}, {"kovra.let", 16384}, {"\\SOURCE", 66},
                                       {"src.let", 16384}, {"\\DBF", 67}, {"dbf.let", 16384},
                                       {"readme.txt", 16384}, {"\\KOVRA", 1}, {"after.let", 16384}});
    kit.maker.archive(kit.a() / "KOVRA.LET", {{"K.TXT", "k"}, {"KOVRA.COM", "kovra.com"}});
    kit.maker.archive(kit.a() / "SRC.LET", {{"S.TXT", "s"}});
    kit.maker.archive(kit.a() / "AFTER.LET", {{"AFTER.TXT", "after"}});
    write_file(kit.install() / "STAND55B.DBF", kit.maker.version_table("1", "9.5"));
    write_file(kit.install() / "PATHS.DBF", kit.maker.paths_table(1999, 3, "F:\\SERVER"));
    // The target, the network version, a workstation; the closing windows.
    RunResult r = kit.install("Enter Left Enter Enter  Enter Enter\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(kit.unpacked(), (std::set<std::string>{"K.TXT", "SOURCE/S.TXT", "AFTER.TXT"}));
    EXPECT_FALSE(fs::exists(kit.install() / "DBF"));
    EXPECT_EQ(screen_showing(r, "ДИСК 2"), "");
    EXPECT_EQ(read_file(kit.install() / "STAND55B.DBF").substr(169, 3), "CRC");
    EXPECT_EQ(read_file(kit.c() / "KOVRA.COM"), "kovra.com");
}

// An installation whose previous version may be saved: the save question
// is the plan's last key wait. The operator changes the diskette while it
// waits (the Swap before its key), so entry processing finds another
// diskette in the drive and asks for diskette 1 again.
TEST(UpdateEntries, DisketteOneIsAskedForAgainWithItsFileListChecked) {
    const struct {
        const char* what;
        bool other_has_start;  // the other diskette holds start.exe, not kovra.let
        const char* keys_after_plan;
        const char* request;          // the text of the request shown, UTF-8
        bool installed;
    } cases[] = {
        {"another diskette: ДИСК 1, then diskette 1", false, "Swap Enter  Enter Enter\n",
         "Вставьте в дисковод дискету с данной", true},
        {"start.exe without the disk-1 files: the missing file, then diskette 1", true,
         "Swap Enter  Enter Enter\n", "Не найден файл A:\\kovra.let", true},
        {"start.exe without the disk-1 files, then F10", true, "F10\n", "Не найден файл A:\\kovra.let",
         false},
    };
    for (const auto& c : cases) {
        UpdateKit kit("stand55b.dbf", {"kovra.let"}, {{"\\KOVRA", 1}, {"kovra.let", 16384}}, "version\n1\n");
        kit.maker.archive(kit.a() / "KOVRA.LET", {{"K.TXT", "k"}});
        write_file(kit.install() / "STAND55B.DBF", kit.maker.version_table("1", "9.5"));
        write_file(kit.install() / "STAND55Z.DBF", kit.maker.version_table("2", "9.5"));
        write_file(kit.install() / "PATHS.DBF", kit.maker.paths_table(1999, 3));
        write_file(kit.install() / "KOVRA.NTX", "index");
        fs::path other = kit.root / "other";
        fs::create_directories(other);
        if (c.other_has_start) write_file(other / "START.EXE", "MZ start");
        // The target, single-user; the save question answered " НЕТ " with
        // the other diskette in the drive.
        RunResult r = kit.install(std::string("Enter Enter  Swap Enter  ") + c.keys_after_plan, {other.string()});
        EXPECT_EQ(r.status, 0) << c.what << r.err;
        int asked = -1;
        std::string screen = screen_showing(r, c.request, &asked);
        ASSERT_GE(asked, 0) << c.what;
        if (!c.other_has_start) {
            EXPECT_NE(screen.find("ДИСК 1"), std::string::npos) << c.what << screen;
        } else {
            EXPECT_EQ(cells(screen, 24, 71, 9), "F10.Выход") << c.what << screen;
            EXPECT_EQ(screen_showing(r, "ДИСК 1"), "") << c.what;
        }
        EXPECT_EQ(fs::exists(kit.install() / "K.TXT"), c.installed) << c.what;
        EXPECT_EQ(fs::exists(kit.c() / "INS_INFO.$$$"), !c.installed) << c.what;
    }
}

}  // namespace
