// The road of a typical update through the real program: a kit made with
// kitpack installed anew on an empty drive, the package used for a while
// (an index built, the year's data changed, older years kept), then the
// next release of the kit laid over it: the plan finds an update, the
// operator saves the previous version into C:\zarp.99 with its year
// directories, the diskettes are asked for as their first files are
// missing, the archives an update takes are unpacked, the year's data
// stay, and completion marks the key table, removes first.ins, replaces the
// start files and raises FILES in CONFIG.SYS.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/cp866.h"
#include "support/dump_cells.h"
#include "support/kit_maker.h"

namespace {

using namespace kit_test;

// Entries: \KOVRA; progs.let (always, Y) and tables.let (new
// installations, Y) on disk 1; readme.txt and upd.let (updates, N) on disk
// 2 (an update's archive is never looked for: it must be on the diskette
// that the entry before it asked for); forms.dat (always, Y) on disk 3;
// the year directory \G1999 below \KOVRA with year.let (new
// installations, Y) on disk 4.
const char* const release_entries =
    "900\n600\n4\nstand55b.dbf\n"
    "2\nstart.exe\nprogs.let\n"
    "8\n\\KOVRA\nprogs.let\ntables.let\nreadme.txt\nupd.let\nforms.dat\n\\G1999\nyear.let\n"
    "1\n24576\n20480\n16384\n28672\n24576\n12354\n20480\n"
    "0\nmode\nkovra.srv\nversion\n1\n";

// A release of the kit over four diskettes; the programs, forms and the
// update archive carry the release in their text.
struct Release {
    TempDir root;
    std::string name;
    fs::path disk(int n) const { return root / ("disk" + std::to_string(n)); }

    explicit Release(const std::string& release) : name(release) {
        KitMaker kit(root / "maker");
        for (int n = 1; n <= 4; ++n) fs::create_directories(disk(n));
        kit.description(disk(1) / "KOVRA.###", "KOVRA-KIT-DESCR-V1\nБухгалтерия КОВРА " + release + "\n" +
                                                   release_entries);
        write_file(disk(1) / "START.EXE", "MZ start");
        kit.archive(disk(1) / "PROGS.LET", {{"KOVRA.COM", "kovra.com " + release},
                                            {"KOVRA.OVL", "kovra.ovl " + release},
                                            {"KOVRA.INS", "kovra.ins " + release},
                                            {"PROG.EXE", "prog " + release}});
        kit.archive(disk(1) / "TABLES.LET",
                    {{"STAND55B.DBF", kit.version_table("1", "9.5")},
                     {"STAND55Z.DBF", kit.version_table("2", "9.5")},
                     {"PATHS.DBF", kit.paths_table(1999, 3)}});
        kit.archive(disk(2) / "UPD.LET", {{"UPD.TXT", "update " + release}, {"PROG.EXE", "not over prog"}});
        write_file(disk(2) / "README.TXT", "read me " + release);
        kit.archive(disk(3) / "FORMS.DAT", {{"FORMS/A.FRM", "form " + release}});
        kit.archive(disk(4) / "YEAR.LET", {{"ZARP.DBF", "year data " + release}});
    }

    std::vector<std::string> options(const fs::path& c, const fs::path& sound) const {
        std::vector<std::string> o;
        for (int n = 1; n <= 4; ++n) o.insert(o.end(), {"--drive", "A:=" + disk(n).string()});
        o.insert(o.end(), {"--drive", "C:=" + c.string(), "--sound-trace", sound.string()});
        return o;
    }
};

// C:\KOVRA\, single-user; diskettes 2, 3 and 4 put in when asked for; the
// closing windows.
const char* const new_installation_keys = "Enter Enter  Swap Enter  Swap Enter  Swap Enter  Enter Enter\n";
// C:\KOVRA\, single-user; " ДА " to saving the previous version in the
// proposed C:\zarp.99; diskettes 2 and 3; the closing windows.
const char* const update_keys_to_success = "Enter Enter  Left Enter Enter  Swap Enter  Swap Enter";
const std::string update_keys = std::string(update_keys_to_success) + "  Enter Enter\n";

const std::string melody =
    "tone 523\ndelay 300\noff\ndelay 25\ntone 659\ndelay 110\noff\ndelay 25\n"
    "tone 784\ndelay 110\noff\ndelay 25\ntone 1047\ndelay 400\noff\n";

class TypicalUpdate : public ::testing::Test {
protected:
    static TempDir* root;
    static RunResult* first;
    static RunResult* update;
    static RunResult* stopped;  // the same update, its key script ending at the success window
    static std::map<std::string, std::string>* before;  // drive C: as the update found it
    static std::map<std::string, std::string>* after;
    static std::map<std::string, std::string>* at_success;

    static fs::path c() { return *root / "c"; }

    // What the operator's months of work leave in the installation: an
    // index (the package has been started), the year's data changed, the
    // data of two earlier years, a CONFIG.SYS of the machine's own, the
    // table's mark taken off so that the update's own mark shows.
    static void use_the_package(const fs::path& drive) {
        write_file(drive / "KOVRA" / "KOVRA.NTX", "index");
        write_file(drive / "KOVRA" / "G1999" / "ZARP.DBF", "the operator's 1999");
        write_file(drive / "KOVRA" / "G1997" / "ZARP.DBF", "the operator's 1997");
        write_file(drive / "KOVRA" / "G1998" / "ZARP.DBF", "the operator's 1998");
        write_file(drive / "CONFIG.SYS", "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=40\r\nBUFFERS=30\r\n");
        std::string table = read_file(drive / "KOVRA" / "STAND55B.DBF");
        if (table.size() >= 172) table.replace(169, 3, "   ");
        write_file(drive / "KOVRA" / "STAND55B.DBF", table);
    }

    static void SetUpTestSuite() {
        root = new TempDir;
        fs::create_directories(c());
        Release old_release("9.5"), new_release("9.6");
        first = new RunResult(
            run_start(old_release.options(c(), *root / "sound-1.txt"), new_installation_keys, *root / "work-1"));
        use_the_package(c());
        before = new std::map<std::string, std::string>(tree(c()));

        // The update stopped at the success window, on a copy of the drive:
        // the log is still there to be read.
        fs::copy(c(), *root / "c-copy", fs::copy_options::recursive);
        stopped = new RunResult(run_start(new_release.options(*root / "c-copy", *root / "sound-2.txt"),
                                          update_keys_to_success, *root / "work-2"));
        at_success = new std::map<std::string, std::string>(tree(*root / "c-copy"));

        update = new RunResult(
            run_start(new_release.options(c(), *root / "sound-3.txt"), update_keys, *root / "work-3"));
        after = new std::map<std::string, std::string>(tree(c()));
    }
    static void TearDownTestSuite() {
        delete after;
        delete at_success;
        delete before;
        delete update;
        delete stopped;
        delete first;
        delete root;
    }
    static bool has(const std::string& path) { return after->count(path) != 0; }
    static std::string file(const std::string& path) { return has(path) ? after->at(path) : "<missing>"; }
    static std::string log() {
        std::string raw = at_success->count("INS_INFO.$$$") ? at_success->at("INS_INFO.$$$") : "";
        std::string text;
        for (char ch : raw)
            if (ch != '\r') text += ch;
        return cp866::to_utf8(text);
    }
};

TempDir* TypicalUpdate::root = nullptr;
RunResult* TypicalUpdate::first = nullptr;
RunResult* TypicalUpdate::update = nullptr;
RunResult* TypicalUpdate::stopped = nullptr;
std::map<std::string, std::string>* TypicalUpdate::before = nullptr;
std::map<std::string, std::string>* TypicalUpdate::after = nullptr;
std::map<std::string, std::string>* TypicalUpdate::at_success = nullptr;

TEST_F(TypicalUpdate, TheFirstRunInstalledAnewWithFirstIns) {
    EXPECT_EQ(first->status, 0) << first->err;
    EXPECT_EQ(before->at("KOVRA/FIRST.INS"), cp866::from_utf8("Первая установка: March 5, 1999") + "\r\n");
    EXPECT_EQ(before->at("KOVRA/PROG.EXE"), "prog 9.5");
    EXPECT_EQ(before->at("KOVRA/G1999/ZARP.DBF"), "the operator's 1999");
    EXPECT_EQ(before->count("KOVRA/UPD.TXT"), 0u);  // upd.let is for updates only
    EXPECT_NE(screen_showing(*first, "ДИСК 4"), "");
    EXPECT_EQ(screen_showing(*first, "Сохранять предыдущую версию"), "");
}

TEST_F(TypicalUpdate, EndsWithExitStatus0TheLogGoneAndTheMelody) {
    EXPECT_EQ(update->status, 0) << update->err;
    EXPECT_FALSE(has("INS_INFO.$$$"));
    std::string trace = read_file(*root / "sound-3.txt");
    ASSERT_GE(trace.size(), melody.size());
    EXPECT_EQ(trace.substr(trace.size() - melody.size()), melody);
    EXPECT_NE(screen_showing(*update, "Программа  установлена  успешно !"), "");
    EXPECT_NE(screen_showing(*update, "Убедитесь в наличии следующих"), "");
}

TEST_F(TypicalUpdate, ThePreviousVersionIsSavedWithItsYearDirectories) {
    EXPECT_NE(screen_showing(*update, "Сохранять предыдущую версию"), "");
    // C:\ZARP.99 is the installation as the update found it, every year
    // included.
    std::map<std::string, std::string> saved, expected;
    for (const auto& [path, content] : *after)
        if (path.rfind("ZARP.99/", 0) == 0) saved[path.substr(8)] = content;
    for (const auto& [path, content] : *before)
        if (path.rfind("KOVRA/", 0) == 0) expected[path.substr(6)] = content;
    EXPECT_EQ(saved, expected);
    // The working data keep the current year's directory only.
    EXPECT_FALSE(has("KOVRA/G1997"));
    EXPECT_FALSE(has("KOVRA/G1998"));
    EXPECT_EQ(file("KOVRA/G1999/ZARP.DBF"), "the operator's 1999");
}

TEST_F(TypicalUpdate, ArchivesOfAnUpdateReplaceProgramsAndLeaveTheDataAlone) {
    EXPECT_EQ(file("KOVRA/PROG.EXE"), "prog 9.6");       // progs.let, always Y
    EXPECT_EQ(file("KOVRA/UPD.TXT"), "update 9.6");      // upd.let, updates only, N
    EXPECT_EQ(file("KOVRA/FORMS/A.FRM"), "form 9.6");    // forms.dat, always Y
    // tables.let and year.let are for new installations: the tables and
    // the year's data stay as the operator had them.
    EXPECT_EQ(file("KOVRA/PATHS.DBF"), before->at("KOVRA/PATHS.DBF"));
    EXPECT_EQ(file("KOVRA/STAND55Z.DBF"), before->at("KOVRA/STAND55Z.DBF"));
    EXPECT_EQ(file("KOVRA/KOVRA.NTX"), "index");
    // A plain file already there is not copied over.
    EXPECT_EQ(file("KOVRA/README.TXT"), "read me 9.5");
    EXPECT_EQ(file("KOVRA/VERSION"), "95");
}

TEST_F(TypicalUpdate, DiskettesTwoAndThreeAreAskedForAndTheNewInstallationsFourthIsNot) {
    int second = -1, third = -1;
    screen_showing(*update, "ДИСК 2", &second);
    screen_showing(*update, "ДИСК 3", &third);
    EXPECT_GE(second, 0);
    EXPECT_GT(third, second);
    // year.let (new installations only) is neither looked for nor unpacked.
    EXPECT_EQ(screen_showing(*update, "ДИСК 4"), "");
}

TEST_F(TypicalUpdate, CompletionMarksTheTableRemovesFirstInsAndRaisesFiles) {
    std::string table = file("KOVRA/STAND55B.DBF");
    ASSERT_GE(table.size(), 172u);
    EXPECT_EQ(table.substr(169, 3), "CSC");
    EXPECT_FALSE(has("KOVRA/FIRST.INS"));
    EXPECT_EQ(file("KOVRA.COM"), "kovra.com 9.6");
    EXPECT_EQ(file("KOVRA.OVL"), "kovra.ovl 9.6");
    // The root's kovra.ins, there since the first run, is the machine's
    // own start configuration and stays.
    EXPECT_EQ(file("KOVRA.INS"), "kovra.ins 9.5");
    EXPECT_EQ(file("CONFIG.SYS"), "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=120\r\nBUFFERS=30\r\n");
    EXPECT_EQ(file("AUTOEXEC.BAT"), before->at("AUTOEXEC.BAT"));
}

// The log of the update, read while the success window waits.
TEST_F(TypicalUpdate, TheLogTellsTheSaveTheDirectoriesAndTheArchives) {
    EXPECT_EQ(stopped->status, 3) << stopped->err;
    std::string text = log();
    // The copy into the save directory, the old years removed, then the
    // entries: progs.let, upd.let, forms.dat and the year directory.
    const char* const in_order[] = {
        "command copy C:\\KOVRA\\G1998 C:\\ZARP.99\\G1998\n",
        "PATHdisk=2\n",
        "remove C:\\KOVRA\\G1997\\ZARP.DBF 0\n",
        "disk=2\n",
        "savedir=\\ZARP.99\n",
        "Директория \\KOVRA\\\n",
        "Overwrite PROG.EXE (Y/N)?Y\n",
        "Overwrite PROG.EXE (Y/N)?N\n Extracting: UPD.TXT\n    Keeping: PROG.EXE\n",
        "Overwrite FORMS\\A.FRM (Y/N)?Y\n",
        "Директория \\G1999\n",
    };
    std::size_t at = 0;
    for (const char* line : in_order) {
        std::size_t found = text.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << text;
        if (found != std::string::npos) at = found;
    }
    // Nothing of tables.let or year.let, no failure.
    EXPECT_EQ(text.find("Extracting: STAND55B.DBF"), std::string::npos) << text;
    EXPECT_EQ(text.find("Extracting: ZARP.DBF"), std::string::npos) << text;
    EXPECT_EQ(text.find("Error!"), std::string::npos) << text;
}

}  // namespace
