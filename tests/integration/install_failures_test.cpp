// Archives and copies that fail during a whole installation through the
// real program: the run ends with the archive's or the file's message, and
// nothing is written outside the package directory, nor a half file inside.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <string>

#include "host/cp866.h"
#include "support/dump_cells.h"
#include "support/small_kit.h"
#include "support/zip_builder.h"

namespace {

using namespace kit_test;

// What drive C: holds after a run that stopped at bad.let: the log, the
// package directory and the key table unpacked before it; nothing else.
std::map<std::string, std::string> expected_after_stop(const SmallKit& kit) {
    auto files = tree(kit.c());
    std::map<std::string, std::string> kept;
    kept["INS_INFO.$$$"] = files.count("INS_INFO.$$$") ? files["INS_INFO.$$$"] : "<missing>";
    kept["KOVRA"] = "<dir>";
    kept["KOVRA/STAND55B.DBF"] = files.count("KOVRA/STAND55B.DBF") ? files["KOVRA/STAND55B.DBF"] : "<missing>";
    return kept;
}

std::string last_screen(const RunResult& r) {
    auto screens = r.screens();
    return screens.empty() ? "" : screens.back();
}

TEST(FailingArchives, DamagedTruncatedAndHostileArchivesEndWithMessage7AndWriteNothing) {
    const std::string good = make_zip({{"GOOD.TXT", "good"}});
    std::string crc = make_zip({{"GOOD.TXT", "good"}, {"DATA.DBF", std::string(4000, 'd')}}, {false, false, ""});
    crc[crc.find(std::string(100, 'd')) + 50] = 'x';  // stored data no longer matches its CRC
    ZipEntry link{"LINK.TXT", ""};
    link.kind = ZipEntry::symlink;
    link.link = "/etc/passwd";
    const struct {
        const char* name;
        std::string archive;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"not a ZIP at all", std::string(300, 'z')},
        {"CRC error", crc},
        {"absolute name", make_zip({{"GOOD.TXT", "good"}, {"\\ABS.TXT", "abs"}})},
        {"a drive", make_zip({{"GOOD.TXT", "good"}, {"C:DRIVE.TXT", "drive"}})},
        {"climbs with ..", make_zip({{"GOOD.TXT", "good"}, {"..\\UP.TXT", "up"}})},
        {"climbs with .. and /", make_zip({{"GOOD.TXT", "good"}, {"SUB/../../UP.TXT", "up"}})},
        {"a link", make_zip({{"GOOD.TXT", "good"}, link})},
        {"a long name", make_zip({{"GOOD.TXT", "good"}, {"LONGFILENAME.TXT", "long"}})},
    };
    for (const auto& c : cases) {
        SmallKit kit({{"bad.let", 16384}});
        write_file(kit.a() / "BAD.LET", c.archive);
        RunResult r = kit.install({}, "Enter Enter Enter\n");
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        std::string last = last_screen(r);
        EXPECT_NE(last.find("bad.let"), std::string::npos) << c.name << last;
        EXPECT_NE(last.find("Данный архив не распаковался!"), std::string::npos) << c.name << last;
        EXPECT_EQ(tree(kit.c()), expected_after_stop(kit)) << c.name;
        EXPECT_NE(cp866::to_utf8(read_file(kit.c() / "INS_INFO.$$$")).find("Error! Type=   7"), std::string::npos)
            << c.name;
    }
}

// Writes on drive C: fail as on a full disk after `bytes` bytes (the host's
// test-only hook, an environment variable of the host process).
RunResult install_with_disk_full(const SmallKit& kit, long bytes) {
    setenv("KIT_TEST_DISK_FULL", ("C:" + std::to_string(bytes)).c_str(), 1);
    RunResult r = kit.install({}, "Enter Enter Enter\n");
    unsetenv("KIT_TEST_DISK_FULL");
    return r;
}

std::string incompressible(std::size_t size) {
    std::string data(size, '\0');
    unsigned x = 12345;
    for (char& c : data) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
    return data;
}

TEST(FailingCopies, APlainFileCutShortByAFullDiskEndsWithMessage11AndLeavesNoPartialFile) {
    SmallKit kit({{"big.bin", 16384}});
    write_file(kit.a() / "BIG.BIN", incompressible(1 << 20));
    RunResult r = install_with_disk_full(kit, 256 * 1024);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string last = last_screen(r);
    EXPECT_NE(last.find("big.bin"), std::string::npos) << last;
    EXPECT_NE(last.find("Не могу скопировать файл  !"), std::string::npos) << last;
    EXPECT_EQ(tree(kit.c()), expected_after_stop(kit));
}

TEST(FailingCopies, AnArchiveThatCannotBeCopiedEndsWithMessage11) {
    SmallKit kit({{"bad.let", 16384}});
    kit.maker.archive(kit.a() / "BAD.LET", {{"BIG.BIN", incompressible(1 << 20)}});
    RunResult r = install_with_disk_full(kit, 256 * 1024);
    std::string last = last_screen(r);
    EXPECT_NE(last.find("bad.let"), std::string::npos) << last;
    EXPECT_NE(last.find("Не могу скопировать файл  !"), std::string::npos) << last;
    EXPECT_EQ(tree(kit.c()), expected_after_stop(kit));
}

TEST(FailingCopies, AnArchiveThatFillsTheDiskEndsWithMessage7AndLeavesNoHalfFile) {
    SmallKit kit({{"bad.let", 16384}});
    kit.maker.archive(kit.a() / "BAD.LET", {{"SMALL.TXT", "small"}, {"ZEROS.BIN", std::string(4 << 20, '\0')}});
    RunResult r = install_with_disk_full(kit, 1 << 20);
    std::string last = last_screen(r);
    EXPECT_NE(last.find("bad.let"), std::string::npos) << last;
    EXPECT_NE(last.find("Данный архив не распаковался!"), std::string::npos) << last;
    EXPECT_EQ(tree(kit.c()), expected_after_stop(kit));
}

}  // namespace
