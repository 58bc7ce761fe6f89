// kitpack pack / unpack / check, run as the real tool.
#include <gtest/gtest.h>

#include <string>

#include "host/cp866.h"
#include "host/kit_format.h"
#include "support/installer_run.h"
#include "support/kit_files.h"

namespace {

using namespace kit_test;

RunResult kitpack(const std::vector<std::string>& args, const TempDir& dir) {
    return run_program(KIT_KITPACK_BINARY, args, dir.path, dir.path / "work");
}

const std::string example_text =
    std::string(description_signature) +
    "\nБухгалтерия КОВРА 5.5\n900\n600\n4\nstand55b.dbf\n1\nstart.exe\n4\n\\KOVRA\n\\DBF\n"
    "data.let\n\\KOVRA\n1\n66\n16384\n1\n0\nany text\nkovra.srv\nversion\n1\n";

TEST(Kitpack, PackWritesTheScrambledCp866FileAndUnpackGivesTheTextBack) {
    TempDir dir;
    const std::string variants_text = std::string(variants_signature) +
                                      "\n2\nНовая установка\nNEW.###\nОбновление\nUPD.###\n";
    const std::string without_last_newline = variants_text.substr(0, variants_text.size() - 1);
    for (const std::string& text : {example_text, variants_text, without_last_newline}) {
        write_file(dir / "in.txt", text);
        ASSERT_EQ(kitpack({"pack", "in.txt", "FILE.###"}, dir).status, 0);
        std::string packed = read_file(dir / "FILE.###");
        // The file itself: CR LF line ends, CP866, every byte XORed with the key.
        std::string plain = scrambled(packed), expected;
        for (char c : cp866::from_utf8(text)) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(plain, expected);
        RunResult check = kitpack({"check", "FILE.###"}, dir);
        EXPECT_EQ(check.status, 0);
        EXPECT_EQ(check.out, "ok\n");
        ASSERT_EQ(kitpack({"unpack", "FILE.###", "out.txt"}, dir).status, 0);
        EXPECT_EQ(read_file(dir / "out.txt"), text);
    }
}

TEST(Kitpack, RefusesWithTheLineNumberWhatTheInstallerWouldRefuse) {
    struct Case { std::string from, to; const char* line; };
    const Case cases[] = {
        {"\n1\n66\n16384\n1\n0\n", "\n1\nabc\n16384\n1\n0\n", "line 15: "},  // flag word not a number
        {"Бухгалтерия КОВРА 5.5", std::string(78, 'T'), "line 2: "},
        {"\n1\nstart.exe\n", "\n80\nstart.exe\n", "line 7: "},
        {"version\n1\n", "version\n", "line 22: "},                              // the key line is missing
        {description_signature, "KOVRA-KIT-DESCR-V0", "line 1: "},
        {"any text", "текст € евро", "line 19: "},                                // no CP866 form
        {"any text", "\xc1\x83", "line 19: "},                                    // "C" written overlong
        {"КОВРА 5.5", std::string("КОВРА\0 5.5", 12), "line 2: "},             // the installer would cut the title
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::string text = example_text;
        text.replace(text.find(c.from), c.from.size(), c.to);
        write_file(dir / "bad.txt", text);
        std::filesystem::remove(dir / "BAD.###");
        RunResult r = kitpack({"pack", "bad.txt", "BAD.###"}, dir);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "BAD.###")) << c.line;
    }
}

// A file whose line holds what no text line can hold (a line feed, which
// would come back as a line end, or a NUL byte, which pack refuses) is
// refused by unpack with the line, and nothing is written; "\r" followed by
// any byte is a line end, as the installer reads it.
TEST(Kitpack, UnpackRefusesALineTheTextFormCannotHold) {
    TempDir dir;
    std::string file;
    for (char c : cp866::from_utf8(example_text)) file += c == '\n' ? std::string("\r\n") : std::string(1, c);
    struct Case { std::string from, to; const char* error; };
    const Case cases[] = {
        {cp866::from_utf8("Бухгалтерия"), cp866::from_utf8("Бух\nгалтерия"), "line 2: "},
        {"stand55b.dbf", std::string("stand\0.dbf", 10), "line 6: "},
        {"\r\n900\r\n", "\r\r900\rX", ""},  // taken: the installer reads the same lines
    };
    for (const Case& c : cases) {
        std::string bad = file;
        bad.replace(bad.find(c.from), c.from.size(), c.to);
        write_file(dir / "IN.###", scrambled(bad));
        write_file(dir / "out.txt", "an earlier text\n");
        RunResult r = kitpack({"unpack", "IN.###", "out.txt"}, dir);
        if (!*c.error) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(read_file(dir / "out.txt"), example_text);
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.error;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(read_file(dir / "out.txt"), "an earlier text\n");
    }
}

TEST(Kitpack, CheckReportsTheFirstBadLineOfAScrambledFile) {
    TempDir dir;
    std::string text = example_text;
    text.replace(text.find("\n4\n\\KOVRA"), 3, "\n41\n");  // 41 entries
    std::string file;
    for (char c : cp866::from_utf8(text)) file += c == '\n' ? std::string("\r\n") : std::string(1, c);
    write_file(dir / "BAD.###", scrambled(file));
    RunResult r = kitpack({"check", "BAD.###"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("line 9: ", 0), 0u) << r.out;
    EXPECT_EQ(kitpack({"check", "MISSING.###"}, dir).status, 1);
    // A directory opens but cannot be read: it is not taken for an empty text.
    RunResult directory = kitpack({"pack", ".", "OUT.###"}, dir);
    EXPECT_EQ(directory.status, 1);
    EXPECT_EQ(directory.err, "kitpack: cannot read .\n");
    EXPECT_EQ(kitpack({"pack", "only-one-argument"}, dir).status, 2);
}

}  // namespace

namespace {

using namespace kit_test;

// What the installer accepts but cannot show is packed, with a warning that
// names the line: a title beyond the title line, a label wider than the list.
TEST(Kitpack, WarnsOfWhatTheInstallerCannotShow) {
    TempDir dir;
    struct Case { std::string text; const char* warning; };
    const Case cases[] = {
        {std::string(example_text).replace(example_text.find("Бухгалтерия КОВРА 5.5"),
                                           std::string("Бухгалтерия КОВРА 5.5").size(),
                                           std::string(62, 'T')),
         "warning: line 2: "},
        {std::string(variants_signature) + "\n2\nНовая установка\nNEW.###\n" + std::string(41, 'L') +
             "\nUPD.###\n",
         "warning: line 5: "},
    };
    for (const Case& c : cases) {
        write_file(dir / "in.txt", c.text);
        RunResult packed = kitpack({"pack", "in.txt", "FILE.###"}, dir);
        EXPECT_EQ(packed.status, 0);
        EXPECT_NE(packed.err.find(c.warning), std::string::npos) << packed.err;
        RunResult checked = kitpack({"check", "FILE.###"}, dir);
        EXPECT_EQ(checked.status, 0);
        EXPECT_EQ(checked.out.rfind(c.warning, 0), 0u) << checked.out;
        EXPECT_NE(checked.out.find("ok\n"), std::string::npos);
    }
    // At the widths that still show, nothing is said.
    write_file(dir / "in.txt", std::string(variants_signature) + "\n1\n" + std::string(40, 'L') + "\nNEW.###\n");
    EXPECT_EQ(kitpack({"pack", "in.txt", "FILE.###"}, dir).err, "");
}

}  // namespace

namespace {

using namespace kit_test;

// unpack and check take only kit files: anything else is refused in one
// line, and unpack writes nothing. --help is the usage on standard output.
TEST(Kitpack, RefusesAFileThatIsNoKitFile) {
    TempDir dir;
    write_file(dir / "photo.jpg", std::string("\xff\xd8\xff\xe0 not a kit\r\n", 15));
    write_file(dir / "plain.txt", std::string(description_signature) + "\r\nnot scrambled\r\n");
    write_file(dir / "old.txt", "the text of an earlier unpack\n");
    for (const char* file : {"photo.jpg", "plain.txt"}) {
        RunResult unpacked = kitpack({"unpack", file, "old.txt"}, dir);
        EXPECT_EQ(unpacked.status, 1) << file;
        EXPECT_NE(unpacked.err.find("no scrambled description or scen.set"), std::string::npos) << unpacked.err;
        EXPECT_EQ(unpacked.err.find('\n'), unpacked.err.size() - 1) << "one line: " << unpacked.err;
        EXPECT_EQ(read_file(dir / "old.txt"), "the text of an earlier unpack\n") << file;
        RunResult checked = kitpack({"check", file}, dir);
        EXPECT_EQ(checked.status, 1) << file;
        EXPECT_EQ(checked.out, "line 1: the signature is wrong\n") << file;
    }
    RunResult help = kitpack({"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: kitpack pack TEXT FILE", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    RunResult wrong = kitpack({"frobnicate"}, dir);
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_NE(wrong.err.find("usage:"), std::string::npos);
}

// Outputs replace the old file at once: no temporary is left behind, a
// link keeps pointing at the file it named, a device stays a device, and an
// output that cannot be written is said in one line.
TEST(Kitpack, OutputsReplaceTheOldFileWhole) {
    TempDir dir;
    write_file(dir / "in.txt", example_text);
    write_file(dir / "real.###", "an older kit file");
    fs::create_symlink("real.###", dir / "link.###");
    ASSERT_EQ(kitpack({"pack", "in.txt", "link.###"}, dir).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.###"));
    EXPECT_EQ(scrambled(read_file(dir / "real.###")).rfind(description_signature, 0), 0u);
    ASSERT_EQ(kitpack({"pack", "in.txt", "/dev/null"}, dir).status, 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    for (const auto& entry : fs::directory_iterator(dir.path))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();

    for (const char* bad : {"/dev/full", "no-such-dir/FILE.###", "."}) {
        RunResult r = kitpack({"pack", "in.txt", bad}, dir);
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_EQ(r.err.rfind(std::string("kitpack: cannot write "), 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}

}  // namespace
