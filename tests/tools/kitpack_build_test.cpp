// kitpack build, run as the real tool: manifests refused by their line,
// the numbers of the descriptions computed as the hand-made demo kit had
// them, files laid out over diskettes as the installer asks for them (and
// installed from the images), the same bytes from the same inputs, and an
// output directory that holds the old kit or the new one, never a part.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "host/cp866.h"
#include "host/kit_format.h"
#include "support/dump_cells.h"
#include "support/installer_run.h"

namespace {

using namespace kit_test;

// A kit maker's folder: start.exe, programs, a manifest.
struct Folder {
    TempDir root;
    Folder() {
        write_file(root / "start.exe", "MZ start");
        write_file(root / "progs" / "LEDGER.EXE", "MZ ledger");
        write_file(root / "progs" / "LEDGER.NTX", "index");
        write_file(root / "README.TXT", "read me\r\n");
    }
    RunResult build(const std::string& manifest, const std::vector<std::string>& extra = {},
                    const std::vector<std::string>& env = {}) {
        write_file(root / "kit.toml", manifest);
        std::vector<std::string> args = {"build", "kit.toml", "out"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_program(KIT_KITPACK_BINARY, args, root.path, root / "run", env);
    }
    fs::path out(const std::string& rest = "") const { return rest.empty() ? root / "out" : root / "out" / rest; }
};

const std::string head =
    "start = \"start.exe\"\ntitle = \"Ledger\"\nkey-table = \"stand55b.dbf\"\nflags = [\"overlay_allowed\"]\n";
const std::string ledger = head +
                           "[[entry]]\ndirectory = '\\LEDGER'\n"
                           "[[entry]]\narchive = \"progs.let\"\nfrom = \"progs\"\nunpack = \"always-replace\"\n"
                           "[[entry]]\nfile = \"readme.txt\"\nfrom = \"README.TXT\"\n";

std::string description_text(const fs::path& file) {
    std::string bytes = read_file(file);
    scramble_bytes(bytes.data(), bytes.size());
    std::string text;
    for (char c : bytes)
        if (c != '\r') text += c;
    return text;
}

TEST(KitpackBuild, ManifestRefusalsNameTheirLine) {
    struct Case {
        const char* name;
        std::string manifest;
        std::string expected;  // after "kitpack build: kit.toml"
    };
    const std::string entries = "[[entry]]\ndirectory = '\\LEDGER'\n";
    const Case cases[] = {
        {"TOML that does not parse", head + "title = \n", ":5: "},
        {"an unknown key", head + "titel = \"x\"\n" + entries, ":5: unknown key \"titel\" at the top of the manifest"},
        {"a flag that does not exist", "start = \"start.exe\"\ntitle = \"x\"\nkey-table = \"k.dbf\"\nflags = [\"fast\"]\n" +
                                           entries,
         ":4: a kit flag is one of overlay_allowed"},
        {"a title too long for the description", "start = \"start.exe\"\nkey-table = \"k.dbf\"\ntitle = \"" +
                                                     std::string(78, 'x') + "\"\n" + entries,
         ":3: title has 78 characters, at most 77 fit"},
        {"an archive without let or dat",
         head + entries + "[[entry]]\narchive = \"progs.zip\"\nfrom = \"progs\"\nunpack = \"always-keep\"\n",
         ":8: an archive's name holds \"let\" or \"dat\" in lower case"},
        {"an unpack rule that does not exist",
         head + entries + "[[entry]]\narchive = \"progs.let\"\nfrom = \"progs\"\nunpack = \"sometimes\"\n",
         ":10: unpack is \"always-keep\""},
        {"the first entry not a directory", head + "[[entry]]\nfile = \"readme.txt\"\nfrom = \"README.TXT\"\n",
         ":5: the first entry is the installation directory"},
        {"a parent named before it exists",
         head + entries + "[[entry]]\ndirectory = '\\DBF'\nparent = '\\DATA'\n", ":7: parent \"\\DATA\" is no directory"},
        {"a file twice",
         head + entries + "[[entry]]\nfile = \"readme.txt\"\nfrom = \"README.TXT\"\n[[entry]]\nfile = \"README.TXT\"\nfrom = \"README.TXT\"\n",
         ":10: README.TXT is on the diskettes already (line 7)"},
        {"an obsolete path whose directory cannot stand for the installation",
         head + "obsolete = ['OLD.EXE']\n" + entries, ":5: an obsolete file is a path"},
        {"a table whose text form is wrong at its third line",
         head + entries + "[[entry]]\narchive = \"t.let\"\ntables = [\"PATHS.DBF\"]\nunpack = \"new-only\"\n"
                          "[tables]\n\"PATHS.DBF\" = \"\"\"\nfields 1\n     1 NAME       C    20   0\nrecords x\n\"\"\"\n",
         ":15: table PATHS.DBF: expected \"records N\""},
        {"variants named that do not exist",
         head + entries + "[[entry]]\nfile = \"readme.txt\"\nfrom = \"README.TXT\"\nvariants = [\"new\"]\n",
         ":7: variants = [...] names variants, and the manifest has no [[variant]]"},
        {"a disk size no diskette has", "disk-size = 1000\n" + head + entries, ":1: disk-size is 360, 720, 1200 or 1440"},
        {"a folder that is not there",
         head + entries + "[[entry]]\narchive = \"progs.let\"\nfrom = \"programs\"\nunpack = \"always-keep\"\n",
         ":7: archive progs.let: "},
    };
    for (const Case& c : cases) {
        Folder f;
        RunResult r = f.build(c.manifest);
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;
        const std::string expected = "kitpack build: kit.toml" + c.expected;
        EXPECT_EQ(r.err.rfind(expected, 0), 0u) << c.name << "\n" << r.err << "\nexpected " << expected;
        EXPECT_FALSE(fs::exists(f.out())) << c.name;
    }
}

// The demo kit was made by hand before kitpack build: its flag words, the
// disk-1 lists and the layout over two diskettes are what the build
// computes from demo/kit.toml.
TEST(KitpackBuild, TheDemoDescriptionsAreComputed) {
    TempDir work;
    RunResult r = run_program(KIT_KITPACK_BINARY,
                              {"build", std::string(KIT_SOURCE_DIR) + "/demo/kit.toml", (work / "kit").string()},
                              work.path, work / "run");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    // Lines 3 and 4: what each road writes, every file rounded up to a KB.
    EXPECT_EQ(description_text(work / "kit" / "disk1" / "NEW.###"),
              cp866::from_utf8("KOVRA-KIT-DESCR-V1\nБухгалтерия КОВРА 5.5 - полная установка\n13\n8\n4\n"
                               "stand55b.dbf\n3\nstart.exe\nSTART_B.BAT\nprogs.let\n"
                               "8\n\\KOVRA\nprogs.let\ntables.let\n\\G1999\nyear.let\n\\KOVRA\nforms.dat\nreadme.txt\n"
                               "1\n24576\n20480\n12354\n20480\n1\n16384\n16384\n"
                               "1\n\\KOVRA\\kovra.old\n-\nkovra.srv\nversion\n1\n"));
    EXPECT_EQ(description_text(work / "kit" / "disk1" / "UPDATE.###"),
              cp866::from_utf8("KOVRA-KIT-DESCR-V1\nБухгалтерия КОВРА 5.5 - обновление программ\n6\n6\n6\n"
                               "stand55b.dbf\n3\nstart.exe\nSTART_B.BAT\nprogs.let\n"
                               "2\n\\KOVRA\nprogs.let\n1\n24576\n"
                               "1\n\\KOVRA\\kovra.old\n-\nkovra.srv\nversion\n1\n"));
    for (const char* name : {"START.EXE", "START_B.BAT", "NEW.###", "UPDATE.###", "SCEN.SET", "PROGS.LET"})
        EXPECT_TRUE(fs::exists(work / "kit" / "disk1" / name)) << name;
    for (const char* name : {"TABLES.LET", "YEAR.LET", "FORMS.DAT", "README.TXT"})
        EXPECT_TRUE(fs::exists(work / "kit" / "disk2" / name)) << name;
}

// Random data on 360 KB diskettes: three diskettes, each file where the
// installer asks for it; the kit built with its images installs from them.
TEST(KitpackBuild, DiskettesAreFilledInOrderAndTheImagesInstall) {
    Folder f;
    std::mt19937 random(3);
    auto noise = [&](std::size_t size) {
        std::string bytes(size, '\0');
        for (char& ch : bytes) ch = static_cast<char>(random());
        return bytes;
    };
    for (const char* name : {"A", "B", "C"}) write_file(f.root / name / (std::string(name) + ".BIN"), noise(200 * 1024));
    std::string manifest = "disk-size = 360\n" + head + "[[entry]]\ndirectory = '\\LEDGER'\n";
    for (const char* name : {"a", "b", "c"})
        manifest += std::string("[[entry]]\narchive = \"") + name + ".let\"\nfrom = \"" + char(std::toupper(*name)) +
                    "\"\nunpack = \"always-keep\"\n";
    RunResult r = f.build(manifest, {"--images"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_TRUE(fs::exists(f.out("disk1/A.LET")));
    EXPECT_TRUE(fs::exists(f.out("disk2/B.LET")));
    EXPECT_TRUE(fs::exists(f.out("disk3/C.LET")));
    EXPECT_FALSE(fs::exists(f.out("disk4")));

    TempDir c;
    RunResult installed =
        run_start({"--drive", "A:=" + f.out("disk1.img").string(), "--drive", "A:=" + f.out("disk2.img").string(),
                   "--drive", "A:=" + f.out("disk3.img").string(), "--drive", "C:=" + c.path.string()},
                  "Enter Enter Swap Enter Swap Enter Enter Enter\n", f.root / "install");
    EXPECT_EQ(installed.status, 0) << installed.err;
    for (const char* name : {"A", "B", "C"})
        EXPECT_TRUE(read_file(c / "LEDGER" / (std::string(name) + ".BIN")) ==
                    read_file(f.root / name / (std::string(name) + ".BIN")))
            << name;
    EXPECT_NE(screen_showing(installed, "ДИСК 3"), "");

    // A file no diskette holds is refused with its size.
    write_file(f.root / "C" / "C.BIN", noise(400 * 1024));
    r = f.build(manifest);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("C.LET: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" bytes fit no 360 KB diskette"), std::string::npos) << r.err;
}

TEST(KitpackBuild, TheSameInputsGiveTheSameBytes) {
    Folder f;
    const std::string manifest = "disk-size = 720\n" + ledger;
    RunResult r = f.build(manifest, {"--images"}, {"SOURCE_DATE_EPOCH=946684800"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto first = tree(f.out());
    // Other dates on the files, another time zone: SOURCE_DATE_EPOCH decides.
    fs::last_write_time(f.root / "progs" / "LEDGER.EXE", fs::file_time_type::clock::now());
    r = f.build(manifest, {"--images"}, {"SOURCE_DATE_EPOCH=946684800", "TZ=Asia/Vladivostok"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tree(f.out()), first);
    // Without it the files' own dates count, and the same files give the
    // same kit again.
    ASSERT_EQ(f.build(manifest).status, 0);
    const auto own_dates = tree(f.out());
    ASSERT_EQ(f.build(manifest).status, 0);
    EXPECT_EQ(tree(f.out()), own_dates);
    EXPECT_NE(own_dates.at("disk1/PROGS.LET"), first.at("disk1/PROGS.LET"));
}

TEST(KitpackBuild, TheOutputIsTheOldKitOrTheNewOneNeverAPart) {
    Folder f;
    // A first kit of two diskettes.
    ASSERT_EQ(f.build("disk-size = 360\n" + head +
                      "[[entry]]\ndirectory = '\\LEDGER'\n"
                      "[[entry]]\narchive = \"progs.let\"\nfrom = \"progs\"\nunpack = \"always-keep\"\n"
                      "[[entry]]\nfile = \"readme.txt\"\nfrom = \"README.TXT\"\nnew-disk = true\n")
                  .status,
              0);
    ASSERT_TRUE(fs::exists(f.out("disk2/README.TXT")));
    // Replaced whole by a kit of one: no diskette of the old one is left.
    ASSERT_EQ(f.build(ledger).status, 0);
    EXPECT_TRUE(fs::exists(f.out("disk1/README.TXT")));
    EXPECT_FALSE(fs::exists(f.out("disk2")));
    const auto good = tree(f.out());

    // A kit that verify finds fault with (the key table's network mark in
    // its header) leaves the last one as it was.
    RunResult r = f.build(ledger +
                          "[[entry]]\narchive = \"t.let\"\ntables = [\"STAND55B.DBF\"]\nunpack = \"new-only\"\n"
                          "[tables]\n\"STAND55B.DBF\" = \"\"\"\nfields 5\n 1 KEY C 3 0\n 2 NAME C 30 0\n"
                          " 3 DATE C 8 0\n 4 VERSION C 10 0\n 5 MARK C 3 0\nrecords 1\n 1  |1|x|19990301|9.5||\n\"\"\"\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("verify: disk 1 (disk1): t.let: STAND55B.DBF: the network mark (bytes 169-171) falls in "
                         "the table's header"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(tree(f.out()), good);

    // A directory holding anything else is never replaced.
    write_file(f.out("NOTES.TXT"), "mine");
    r = f.build(ledger);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("holds NOTES.TXT, which kitpack build did not make"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(f.out("NOTES.TXT")), "mine");
    // Nothing of the work is left beside it.
    for (const auto& e : fs::directory_iterator(f.root.path))
        EXPECT_EQ(e.path().filename().string().find("out.kitpack-"), std::string::npos) << e.path();

    // The directories above a new OUTDIR are made; "." is not a directory
    // of its own.
    r = run_program(KIT_KITPACK_BINARY, {"build", "kit.toml", "kits/ledger/1.0"}, f.root.path, f.root / "run");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(f.root / "kits" / "ledger" / "1.0" / "disk1" / "KIT.###"));
    r = run_program(KIT_KITPACK_BINARY, {"build", "../kit.toml", "."}, f.root / "kits", f.root / "run");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("give the distribution a directory of its own"), std::string::npos) << r.err;
}

}  // namespace
