// A whole new installation through the real program, of a kit made with
// kitpack and spread over three diskettes: the directory tree with its year
// and month directories, archives unpacked with the answer of their kind,
// plain files, the key table's mark, obsolete files, first.ins, the start
// files, CONFIG.SYS and AUTOEXEC.BAT, the melody and the closing windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cp866.h"
#include "support/dump_cells.h"
#include "support/kit_maker.h"

namespace {

using namespace kit_test;

// Entries: \KOVRA; kovra.let and paths.dat from disk 1; the year directory
// \G1999 (kind 3, below \KOVRA) and year.dat from disk 2; the month
// directory \M01 (kind 2, below the year) and month.let (new installations
// only); \DBF below \KOVRA with readme.txt and upd.let (updates only);
// \KOVRA again, and from disk 3 over.let (answer Y), keep.let (answer N),
// x.l00 and kovra.ins.
const char* const three_diskette_kit =
    "KOVRA-KIT-DESCR-V1\n"
    "Бухгалтерия КОВРА 5.5\n"
    "900\n600\n4\nstand55b.dbf\n"
    "2\nstart.exe\nkovra.let\n"
    "15\n"
    "\\KOVRA\nkovra.let\npaths.dat\n\\G1999\nyear.dat\n\\M01\nmonth.let\n\\DBF\nreadme.txt\nupd.let\n"
    "\\KOVRA\nover.let\nkeep.let\nx.l00\nkovra.ins\n"
    "1\n16384\n16384\n12354\n24576\n8323\n20480\n68\n16384\n28672\n"
    "1\n24576\n16384\n16384\n16384\n"
    "1\n\\KOVRA\\old.l00\n"
    "mode\nsrv.del\nversion\n1\n";

struct ThreeDiskettes {
    TempDir root;
    fs::path disk(int n) const { return root / ("disk" + std::to_string(n)); }
    fs::path c() const { return root / "c"; }
    std::string stand55b;

    ThreeDiskettes() {
        KitMaker kit(root / "maker");
        for (int n = 1; n <= 3; ++n) fs::create_directories(disk(n));
        fs::create_directories(c());
        kit.description(disk(1) / "KOVRA.###", three_diskette_kit);
        write_file(disk(1) / "START.EXE", "MZ start");
        stand55b = kit.version_table("1", "5.5");
        std::string paths = kit.paths_table(1998, 7);
        kit.archive(disk(1) / "KOVRA.LET", {{"KOVRA.COM", "kovra.com"}, {"KOVRA.OVL", "kovra.ovl"},
                                            {"STAND55B.DBF", stand55b}, {"OLD.R00", "obsolete"},
                                            {"PROG.EXE", "prog 1"}});
        kit.archive(disk(1) / "PATHS.DAT", {{"PATHS.DBF", paths}});
        kit.archive(disk(2) / "YEAR.DAT", {{"PATHS.DBF", paths}, {"DATA.DBF", "year data"}});
        kit.archive(disk(2) / "MONTH.LET", {{"MONTH.DBF", "month data"}});
        write_file(disk(2) / "README.TXT", "read me");
        kit.archive(disk(2) / "UPD.LET", {{"UPD.TXT", "update only"}});
        kit.archive(disk(3) / "OVER.LET", {{"PROG.EXE", "prog 2"}});
        kit.archive(disk(3) / "KEEP.LET", {{"STAND55B.DBF", "not the table"}, {"KEEP.TXT", "kept"}});
        write_file(disk(3) / "X.L00", "x");
        write_file(disk(3) / "KOVRA.INS", "kovra.ins");
    }

    std::vector<std::string> options(std::vector<std::string> extra = {}) const {
        std::vector<std::string> o;
        for (int n = 1; n <= 3; ++n) o.insert(o.end(), {"--drive", "A:=" + disk(n).string()});
        o.insert(o.end(), {"--drive", "C:=" + c().string()});
        o.insert(o.end(), extra.begin(), extra.end());
        return o;
    }
};

// The target C:\KOVRA\ and the single-user version; diskettes 2 and 3 put
// in when asked for; the success and the reminder window closed.
const char* const new_installation_keys = "Enter Enter  Swap Enter  Swap Enter  Enter Enter\n";

class NewInstallation : public ::testing::Test {
protected:
    static ThreeDiskettes* kit;
    static RunResult* result;
    static std::map<std::string, std::string>* files;

    static void SetUpTestSuite() {
        kit = new ThreeDiskettes;
        result = new RunResult(run_start(kit->options({"--sound-trace", (kit->root / "sound.txt").string()}),
                                          new_installation_keys, kit->root / "work"));
        files = new std::map<std::string, std::string>(tree(kit->c()));
    }
    static void TearDownTestSuite() {
        delete files;
        delete result;
        delete kit;
    }
    static bool has(const std::string& path) { return files->count(path) != 0; }
    static std::string file(const std::string& path) { return has(path) ? files->at(path) : "<missing>"; }
};

ThreeDiskettes* NewInstallation::kit = nullptr;
RunResult* NewInstallation::result = nullptr;
std::map<std::string, std::string>* NewInstallation::files = nullptr;

TEST_F(NewInstallation, EndsWithExitStatus0AndNoLog) {
    EXPECT_EQ(result->status, 0) << result->err;
    EXPECT_FALSE(has("INS_INFO.$$$"));
    // The archives' executables and answer files are gone too.
    for (const auto& [path, content] : *files) {
        EXPECT_EQ(path.find("ECHO.ECH"), std::string::npos) << path;
        EXPECT_TRUE(path.size() < 4 || path.substr(path.size() - 4) != ".EXE" || path == "KOVRA/PROG.EXE") << path;
    }
}

TEST_F(NewInstallation, DirectoriesWithParentsAndYearAndMonthNamedFromPathsDbf) {
    EXPECT_EQ(file("KOVRA"), "<dir>");
    EXPECT_EQ(file("KOVRA/G1998"), "<dir>");       // \G1999, year 1998 from \KOVRA\PATHS.DBF
    EXPECT_EQ(file("KOVRA/G1998/M07"), "<dir>");   // \M01, month 7 from the year's PATHS.DBF
    EXPECT_EQ(file("KOVRA/DBF"), "<dir>");
    EXPECT_FALSE(has("KOVRA/G1999"));
    EXPECT_FALSE(has("G1998"));
    EXPECT_FALSE(has("DBF"));
    // Each archive in the directory of the entry before it.
    EXPECT_EQ(file("KOVRA/G1998/DATA.DBF"), "year data");
    EXPECT_EQ(file("KOVRA/G1998/M07/MONTH.DBF"), "month data");
    EXPECT_EQ(file("KOVRA/KEEP.TXT"), "kept");
}

TEST_F(NewInstallation, ArchivesAnsweredByTheirKindAndPlainFilesInTheInstallationDirectory) {
    EXPECT_EQ(file("KOVRA/PROG.EXE"), "prog 2");    // over.let answers Y
    std::string table = file("KOVRA/STAND55B.DBF");  // keep.let answers N
    ASSERT_EQ(table.size(), kit->stand55b.size());
    EXPECT_EQ(table.substr(0, 169), kit->stand55b.substr(0, 169));
    EXPECT_EQ(table.substr(172), kit->stand55b.substr(172));
    // upd.let is for updates only: neither looked for nor unpacked.
    for (const auto& [path, content] : *files) EXPECT_EQ(path.find("UPD.TXT"), std::string::npos);
    // Plain files go to the installation directory whatever directory came
    // last; x.l00 is kept as x.r00.
    EXPECT_EQ(file("KOVRA/README.TXT"), "read me");
    EXPECT_FALSE(has("KOVRA/DBF/README.TXT"));
    EXPECT_EQ(file("KOVRA/X.R00"), "x");
    EXPECT_FALSE(has("KOVRA/X.L00"));
}

TEST_F(NewInstallation, KeyTableMarkedSingleUserObsoleteFileRemovedFirstInsWritten) {
    EXPECT_EQ(file("KOVRA/STAND55B.DBF").substr(169, 3), "CSC");
    EXPECT_FALSE(has("KOVRA/OLD.R00"));  // \KOVRA\old.l00 of the description, as kept under r00
    EXPECT_EQ(file("KOVRA/FIRST.INS"), cp866::from_utf8("Первая установка: March 5, 1999") + "\r\n");
}

TEST_F(NewInstallation, StartFilesInTheRootAndStartUpFilesMade) {
    EXPECT_EQ(file("KOVRA.COM"), "kovra.com");
    EXPECT_EQ(file("KOVRA.OVL"), "kovra.ovl");
    EXPECT_EQ(file("KOVRA.INS"), "kovra.ins");
    EXPECT_EQ(file("CONFIG.SYS"), "FILES=120\r\nBUFFERS=30\r\n");
    EXPECT_EQ(file("AUTOEXEC.BAT"), "SET CLIPPER=F120\r\nSHARE.EXE /L:120 /F:4096\r\n");
}

TEST_F(NewInstallation, DiskettesAskedForInTurn) {
    auto screens = result->screens();
    int second = -1, third = -1;
    screen_showing(*result, "ДИСК 2", &second);
    screen_showing(*result, "ДИСК 3", &third);
    ASSERT_GE(second, 0);
    ASSERT_GT(third, second);
    for (int i : {second, third}) {
        EXPECT_EQ(cells(screens[i], 16, 2, 47).find("Вставьте в дисковод дискету с данной"), 5u) << i;
        EXPECT_NE(screens[i].find("Нажмите любую клавишу для продолжения"), std::string::npos);
    }
}

TEST_F(NewInstallation, MelodyAfterTheLastFile) {
    std::string trace = read_file(kit->root / "sound.txt");
    const std::string melody =
        "tone 523\ndelay 300\noff\ndelay 25\ntone 659\ndelay 110\noff\ndelay 25\n"
        "tone 784\ndelay 110\noff\ndelay 25\ntone 1047\ndelay 400\noff\n";
    ASSERT_GE(trace.size(), melody.size());
    EXPECT_EQ(trace.substr(trace.size() - melody.size()), melody);
}

// The success window in the base window of the title screen (window
// position (r, c) is screen position (r + 1, c + 1)), cell for cell.
TEST_F(NewInstallation, SuccessWindowCellForCell) {
    int index = -1;
    std::string screen = screen_showing(*result, "Программа  установлена  успешно !", &index);
    ASSERT_GE(index, 0);
    std::string attrs = result->attrs()[static_cast<std::size_t>(index)];
    const std::string texts[3] = {"   Программа  установлена  успешно !    ",
                                  "   Компания КОВРА желает Вам успеха.    ",
                                  "         Нажмите любую клавишу          "};
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    for (int row = 13; row <= 21; ++row) {
        std::string expected = row == 13 ? "╔" + repeat("═", 41) + "╗"
                               : row == 21 ? "╚" + repeat("═", 41) + "╝"
                                           : "║" + std::string(41, ' ') + "║";
        int text = row == 15 ? 0 : row == 16 ? 1 : row == 19 ? 2 : -1;
        if (text >= 0) expected = "║" + texts[text] + " ║";
        EXPECT_EQ(cells(screen, row, 5, 43), expected) << "row " << row;
        for (int col = 5; col <= 47; ++col) {
            int want = 0x37;
            if (row == 13 || row == 21 || col == 5 || col == 47) want = 0x13;
            if (text >= 0 && col >= 6 && col <= 45) want = text == 2 ? 0x31 : 0x3E;
            if (row == 21 && col >= 6) want = 0x03;  // the shadow row over the lower border
            EXPECT_EQ(attr_at(attrs, row, col), want) << row << "," << col;
        }
        if (row >= 14) {
            EXPECT_EQ(cells(screen, row, 48, 1), " ") << row;
            EXPECT_EQ(attr_at(attrs, row, 48), 0x07) << row;
        }
    }
}

TEST_F(NewInstallation, ReminderWindowCellForCell) {
    int index = -1;
    std::string screen = screen_showing(*result, "Убедитесь в наличии следующих", &index);
    ASSERT_GE(index, 0);
    std::string attrs = result->attrs()[static_cast<std::size_t>(index)];
    // Window rows 3 to 20 inside the frame; the texts at window column 4.
    struct Text {
        int row, attr;
        std::string text;
    };
    const Text texts[] = {
        {4, 0x3E, "               ВНИМАНИЕ !!!               "},
        {5, 0x30, "      Убедитесь в наличии следующих       "},
        {6, 0x30, "              строк в файлах              "},
        {8, 0x3E, "              C:\\CONFIG.SYS:             "},
        {9, 0x31, "                FILES=120                 "},
        {10, 0x31, "                BUFFERS=30                "},
        {12, 0x3E, "             C:\\AUTOEXEC.BAT:            "},
        {13, 0x31, "             SET CLIPPER=F120             "},
        {14, 0x31, "   и только для DOS :                     "},
        {15, 0x31, "      C:\\DOS\\SHARE.EXE /L:120 /F:4096   "},
        {17, 0x30, "  Если указанных строк нет, добавьте их   "},
        {18, 0x30, "     и перезапустите Ваш компьютер.       "},
        {19, 0x31, "          Нажмите любую клавишу...        "},
    };
    for (int wrow = 3; wrow <= 20; ++wrow) {
        int row = wrow + 1;
        std::string expected(42, ' ');
        int attr = 0x37, length = 0;
        for (const Text& t : texts)
            if (t.row == wrow) {
                std::string cp = cp866::from_utf8(t.text);
                length = static_cast<int>(cp.size());
                expected = cp866::to_utf8(cp + std::string(42 - cp.size(), ' '));
                attr = t.attr;
            }
        EXPECT_EQ(cells(screen, row, 4, 44), "║" + expected + "║") << "window row " << wrow;
        for (int col = 5; col <= 46; ++col)
            EXPECT_EQ(attr_at(attrs, row, col), col - 5 < length ? attr : 0x37) << row << "," << col;
        EXPECT_EQ(attr_at(attrs, row, 4), 0x13);
        // The shadow painted along screen row 21 before the fill reaches
        // the right border there.
        EXPECT_EQ(attr_at(attrs, row, 47), row == 21 ? 0x03 : 0x13) << row;
    }
    EXPECT_EQ(cells(screen, 22, 4, 1), "╚");
    EXPECT_EQ(cells(screen, 22, 47, 1), "╝");
    for (int col = 5; col <= 46; ++col) EXPECT_EQ(cells(screen, 22, col, 1), "═") << col;
    // After the last key the screen is cleared.
    std::string exit_screen = read_file(result->dumps / "exit.txt");
    EXPECT_EQ(exit_screen.find_first_not_of(" \n"), std::string::npos);
}

}  // namespace
