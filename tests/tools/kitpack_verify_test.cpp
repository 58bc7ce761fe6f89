// kitpack verify, run as the real tool on distributions made with kitpack:
// a sound kit passes, and every kind of problem is named with its diskette
// and file.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/cp866.h"
#include "support/installer_run.h"
#include "support/kit_files.h"
#include "support/kit_maker.h"
#include "support/zip_builder.h"

namespace {

using namespace kit_test;

// Two diskettes: \KOVRA with kovra.let and forms.dat on disk 1, the year
// directory \G1999 with year.let and readme.txt on disk 2.
struct Distribution {
    // Each Distribution has its own temporary root, holding the maker's workspace, both disk
    // directories and verify's second directory, so every case in the loop starts from nothing.
    TempDir root;
    // The maker works in its own subdirectory, apart from disk1 and disk2, so verify is given only
    // the kit's own files.
    KitMaker maker{root / "maker"};
    // The report names diskettes by these paths; the case loop rewrites them to DISK1 and DISK2
    // before matching.
    fs::path disk(int n) const { return root / ("disk" + std::to_string(n)); }
    // Entries are counted from 0 in the list of names (\KOVRA, kovra.let, forms.dat, \G1999, ...),
    // which is why the reports call \G1999 entry 3; spoiling steps edit this text with respelled.
    std::string description =
        "KOVRA-KIT-DESCR-V1\nTEST KIT\n900\n600\n4\nstand55b.dbf\n2\nstart.exe\nkovra.let\n"
        "6\n\\KOVRA\nkovra.let\nforms.dat\n\\G1999\nyear.let\nreadme.txt\n"
        "1\n24576\n16384\n12354\n20480\n16384\n"
        "0\nmode\nkovra.srv\nversion\n1\n";

    // Builds a sound two-diskette kit; every case calls it first and then spoils exactly one
    // thing, so the expected report line is the only problem.
    void make() {
        fs::create_directories(disk(1));
        fs::create_directories(disk(2));
        // KIT.### goes on disk 1, the only diskette the reports expect a description on.
        maker.description(disk(1) / "KIT.###", description);
        write_file(disk(1) / "START.EXE", "MZ");
        // PATHS.DBF is made for year 1999, matching the year directory \G1999; the sound run's
        // note finds the network mark in field NETMARK of this key table.
        maker.archive(disk(1) / "KOVRA.LET", {{"STAND55B.DBF", maker.version_table("1", "9.5")},
                                              {"PATHS.DBF", maker.paths_table(1999, 3)}});
        maker.archive(disk(1) / "FORMS.DAT", {{"FORMS/A.FRM", "form"}});
        maker.archive(disk(2) / "YEAR.LET", {{"ZARP.DBF", "zarp"}});
        write_file(disk(2) / "README.TXT", "read me");
    }

    // Runs the built kitpack binary as a separate process with "verify" and both disk directories
    // in order, returning its status, standard output and standard error.
    RunResult verify() const {
        return run_program(KIT_KITPACK_BINARY, {"verify", disk(1).string(), disk(2).string()}, root.path,
                           root / "verify");
    }
};

TEST(KitpackVerify, ASoundDistributionIsOk) {
    Distribution kit;
    kit.make();
    RunResult r = kit.verify();
    // out and err are streamed so a failing status shows the whole report.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The network mark's place in the key table is said even when it is
    // fine.
    EXPECT_EQ(r.out, "note: disk 1 (" + kit.disk(1).string() +
                         "): kovra.let: STAND55B.DBF: the network mark (bytes 169-171) falls in field NETMARK of "
                         "record 1, kept blank for it (new installation and update)\nok\n");
}

// A spoiling step: the description packed again with one text changed.
std::function<void(Distribution&)> respelled(const std::string& from, const std::string& to) {
    // from and to are captured by value, so the returned step outlives the arguments of respelled.
    return [from, to](Distribution& k) {
        // Works on a copy: the Distribution's description stays sound and only KIT.### on disk
        // changes.
        std::string text = k.description;
        // from must occur in the text, or find returns npos and replace throws std::out_of_range;
        // only its first occurrence is replaced.
        text.replace(text.find(from), from.size(), to);
        k.maker.description(k.disk(1) / "KIT.###", text);
    };
}

// Each case gets a fresh kit, so spoiling steps never add up across cases.
TEST(KitpackVerify, EveryProblemIsNamedWithItsDisketteAndFile) {
    struct Case {
        const char* name;
        std::function<void(Distribution&)> spoil;  // after make()
        std::string expected;                      // a line of the report, from its start
        // A failing report exits with 1; only the warning case sets 0, showing that a warning
        // alone does not fail the kit.
        int status = 1;
    };
    const Case cases[] = {
        {"a disk-1 file missing", [](Distribution& k) { fs::remove(k.disk(1) / "KOVRA.LET"); },
         "disk 1 (DISK1): KIT.###: the disk-1 file kovra.let is not on disk 1"},
        {"start.exe missing", [](Distribution& k) { fs::remove(k.disk(1) / "START.EXE"); },
         "disk 1 (DISK1): KIT.###: start.exe is not on disk 1"},
        {"a file on no diskette", [](Distribution& k) { fs::remove(k.disk(2) / "README.TXT"); },
         "disk 2 (DISK2): readme.txt: not on disk 2, and the kit has no disk 3 to ask for (new installation)"},
        {"an update's archive on a later diskette than the one in the drive",
         [](Distribution& k) {
             // forms.dat for updates only: never looked for, so never asked for.
             respelled("\n16384\n12354\n", "\n28672\n12354\n")(k);
             // With the respelled entry making forms.dat an update-only archive, moving it to disk
             // 2 leaves it missing from disk 1, where the update takes it without asking for a
             // diskette.
             fs::rename(k.disk(1) / "FORMS.DAT", k.disk(2) / "FORMS.DAT");
         },
         "disk 1 (DISK1): forms.dat: taken from disk 1 without a diskette request, but it is not there (update)"},
        {"a damaged archive",
         [](Distribution& k) { write_file(k.disk(2) / "YEAR.LET", make_zip({{"Z.DBF", "z"}}).substr(0, 30)); },
         "disk 2 (DISK2): year.let: the archive does not unpack: "},
        {"a hostile archive",
         [](Distribution& k) { write_file(k.disk(1) / "FORMS.DAT", make_zip({{"..\\UP.TXT", "up"}})); },
         "disk 1 (DISK1): forms.dat: the archive does not unpack: "},
        {"an archive holding its own program",
         [](Distribution& k) { k.maker.archive(k.disk(2) / "YEAR.LET", {{"YEAR.EXE", "x"}}); },
         "disk 2 (DISK2): year.let: the archive holds year.exe, the name the installer runs it as"},
        {"a damaged description",
         [](Distribution& k) {
             // kitpack pack refuses it: written as a careless tool would.
             std::string text = k.description;
             text.replace(text.find("\n12354\n"), 7, "\nyear\n");
             std::string dos;
             // Converted to CP866 with CR LF line ends, as a DOS file; the text skips
             // maker.description, which would refuse it.
             for (char ch : cp866::from_utf8(text)) dos += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
             write_file(k.disk(1) / "KIT.###", scrambled(dos));
         },
         "disk 1 (DISK1): KIT.###: line 20: the entry flag word is not a number; the installer stops with message 263"},
        {"a parent that does not exist",
         respelled("\n12354\n", "\n12738\n"),  // kind 3, parent 7
         "disk 1 (DISK1): KIT.###: entry 3 \\G1999: no directory entry has the identifier 7"},
        {"a year directory too short for the year",
         respelled("\\G1999\n", "\\G\n"),
         "disk 1 (DISK1): KIT.###: entry 3 \\G: a year directory's name is shorter than the year's four digits"},
        {"too few KB for a new installation",
         respelled("\n900\n", "\n1\n"),
         "disk 1 (DISK1): KIT.###: a new installation writes "},
        {"an archive the extractor refuses, with its reason",
         [](Distribution& k) { write_file(k.disk(1) / "FORMS.DAT", make_zip({{"A LONG NAME.DBF", "x"}})); },
         "disk 1 (DISK1): forms.dat: the archive does not unpack: Entry refused - A LONG NAME.DBF is not a DOS 8.3 "
         "name\n"},
        {"a key table whose network mark falls in its header",
         [](Distribution& k) {
             // With a 32-byte header and 32-byte field descriptors, descriptor 5 (NET_MARKS) spans
             // bytes 160-191, so the mark's bytes 169-171 land inside the header.
             k.maker.archive(k.disk(1) / "KOVRA.LET",
                             {{"STAND55B.DBF", k.maker.table({{"KEY", 3}, {"NAME", 30}, {"DATE", 8}, {"VERSION", 10},
                                                              {"NET_MARKS", 3}},
                                                             {{"1", "Бухгалтерия КОВРА", "19990301", "9.5", ""}})},
                              {"PATHS.DBF", k.maker.paths_table(1999, 3)}});
         },
         "disk 1 (DISK1): kovra.let: STAND55B.DBF: the network mark (bytes 169-171) falls in the table's header, "
         "in field descriptor 5 (NET_MARKS): writing it changes the table's structure"},
        {"a key table whose network mark falls in a field holding data",
         [](Distribution& k) {
             // Four descriptors make a 161-byte header (32 + 4 × 32 + 1); record 1 starts at 161
             // with its flag byte, KEY takes 162-164 and NAME 165-194, so 169-171 fall in NAME's
             // data.
             k.maker.archive(k.disk(1) / "KOVRA.LET",
                             {{"STAND55B.DBF", k.maker.table({{"KEY", 3}, {"NAME", 30}, {"DATE", 8}, {"VERSION", 10}},
                                                             {{"1", "Бухгалтерия КОВРА", "19990301", "9.5"}})},
                              {"PATHS.DBF", k.maker.paths_table(1999, 3)}});
         },
         "disk 1 (DISK1): kovra.let: STAND55B.DBF: the network mark (bytes 169-171) falls in field NAME of record 1, "
         "which holds \"Бухгалтерия КОВРА\": writing it changes the data (new installation and update)"},
        {"a key table copied as a plain file",
         [](Distribution& k) {
             // The readme.txt entry now names stand55b.dbf, so the key table comes as a plain file
             // on disk 2 and kovra.let is rebuilt without it.
             respelled("\nreadme.txt\n", "\nstand55b.dbf\n")(k);
             k.maker.archive(k.disk(1) / "KOVRA.LET", {{"PATHS.DBF", k.maker.paths_table(1999, 3)}});
             write_file(k.disk(2) / "STAND55B.DBF",
                        k.maker.table({{"KEY", 3}, {"NAME", 30}, {"DATE", 8}, {"VERSION", 10}, {"NET_MARKS", 3}},
                                      {{"1", "Бухгалтерия КОВРА", "19990301", "9.5", ""}}));
         },
         "disk 2 (DISK2): stand55b.dbf: STAND55B.DBF: the network mark (bytes 169-171) falls in the table's header"},
        {"a version key that finds no record", respelled("version\n1\n", "version\n2\n"),
         "disk 1 (DISK1): kovra.let: STAND55B.DBF: no record with the version key \"2  \" in field 1 can be read"},
        {"a year directory with no paths.dbf before it",
         [](Distribution& k) {
             // kovra.let without PATHS.DBF: nothing puts paths.dbf into \KOVRA before entry 3
             // needs its year row.
             k.maker.archive(k.disk(1) / "KOVRA.LET", {{"STAND55B.DBF", k.maker.version_table("1", "9.5")}});
         },
         "disk 1 (DISK1): KIT.###: entry 3 \\G1999: a year directory is named from the row \"ТЕКУЩИЙ ГОД\" of "
         "paths.dbf in \\KOVRA, and no archive has put paths.dbf there by then; the installer stops with message 1 "
         "(new installation)"},
        {"a paths.dbf without the row of the year",
         [](Distribution& k) {
             // paths.dbf has only a month row, so the year row that names \G1999 is missing.
             k.maker.archive(k.disk(1) / "KOVRA.LET",
                             {{"STAND55B.DBF", k.maker.version_table("1", "9.5")},
                              {"PATHS.DBF", k.maker.table({{"NAME", 20}, {"VALUE", 40}},
                                                          {{"ТЕКУЩИЙ МЕСЯЦ РАБОТЫ", "3"}})}});
         },
         "disk 1 (DISK1): kovra.let: PATHS.DBF has no row \"ТЕКУЩИЙ ГОД\" with a number in field 2, which entry 3 "
         "\\G1999 is named from; the installer stops with message 1"},
        {"a file under the answer file's name",
         [](Distribution& k) { k.maker.archive(k.disk(1) / "FORMS.DAT", {{"ECHO.ECH", "y"}}); },
         "disk 1 (DISK1): forms.dat: ECHO.ECH lands in \\KOVRA; the installer uses the name for the answers"},
        {"a file under the program name of an archive that runs later there",
         [](Distribution& k) {
             // FORMS.EXE lands in \KOVRA ahead of forms.dat, entry 2, which the report says runs
             // there under that same name.
             k.maker.archive(k.disk(1) / "KOVRA.LET", {{"STAND55B.DBF", k.maker.version_table("1", "9.5")},
                                                       {"PATHS.DBF", k.maker.paths_table(1999, 3)},
                                                       {"FORMS.EXE", "a program of the package"}});
         },
         "disk 1 (DISK1): kovra.let: FORMS.EXE lands in \\KOVRA, where forms.dat later runs under that name; the "
         "installer deletes it afterwards"},
        {"a directory outside the installation directory (a warning)",
         respelled("\n12354\n", "\n12290\n"),  // kind 3, no parent
         "warning: disk 1 (DISK1): KIT.###: entry 3 \\G1999: made as \\G1999 on the target drive, outside the "
         "installation directory \\KOVRA",
         0},
        {"a variant that names no description",
         [](Distribution& k) {
             // A second description exists as B.###, but the variants file names KIT.### and
             // C.###; the missing C.### is what variant 2 reports.
             k.maker.description(k.disk(1) / "B.###", k.description);
             k.maker.description(k.disk(1) / "SCEN.SET",
                                 "KOVRA-KIT-VARIANTS-V1\n2\nПервый\nKIT.###\nВторой\nC.###\n");
         },
         "disk 1 (DISK1): scen.set: variant 2 names C.###, which is not on disk 1"},
    };
    for (const Case& c : cases) {
        Distribution kit;
        kit.make();
        c.spoil(kit);
        RunResult r = kit.verify();
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
        // The diskettes are named by the directories given.
        std::string report = r.out;
        // Every occurrence of each disk path becomes DISKn; "DISK1" never contains the path, so
        // the inner loop ends.
        for (int n = 1; n <= 2; ++n) {
            std::string dir = kit.disk(n).string();
            for (std::size_t at; (at = report.find(dir)) != std::string::npos;)
                report.replace(at, dir.size(), "DISK" + std::to_string(n));
        }
        // A newline in front of both the report and the expected text makes it match only at the
        // start of a line, the first line included; the expected text may be just the start of
        // that line.
        EXPECT_NE(("\n" + report).find("\n" + c.expected), std::string::npos) << c.name << "\n" << report;
    }
}

}  // namespace
