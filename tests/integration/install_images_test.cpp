// Whole installations from diskette images through the real program: a kit
// whose diskettes are images made by kitpack image installs exactly as the
// same kit in directories, the diskette change going from one image to the
// next; an image made with mtools itself serves as well; and the images'
// private directory is gone when the run has ended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/dump_cells.h"
#include "support/mtools_image.h"
#include "support/small_kit.h"

namespace {

using namespace kit_test;

// The default target and single-user version, diskette 2 put in when it is
// asked for, the success and reminder windows closed.
const char* const keys_with_change = "Enter Enter  Swap Enter  Enter Enter\n";

// TMPDIR of the programs a test starts: where their unpacked images go.
struct PrivateTmp {
    TempDir dir;
    std::string saved;
    bool had = false;
    PrivateTmp() {
        if (const char* t = std::getenv("TMPDIR")) {
            saved = t;
            had = true;
        }
        setenv("TMPDIR", dir.path.c_str(), 1);
    }
    ~PrivateTmp() {
        if (had) setenv("TMPDIR", saved.c_str(), 1);
        else unsetenv("TMPDIR");
    }
};

// A two-diskette kit: \KOVRA with kovra.let on disk 1, year.dat on disk 2.
struct TwoDiskettes : SmallKit {
    TwoDiskettes() : SmallKit({{"year.dat", 16384}, {"readme.txt", 16384}}) {
        fs::create_directories(disk2());
        maker.archive(disk2() / "YEAR.DAT", {{"DATA.DBF", "year"}, {"SUB/NOTE.TXT", "note"}});
        write_file(disk2() / "README.TXT", "read me\r\n");
    }
    fs::path disk2() const { return root / "disk2"; }
    RunResult install_from(const std::vector<std::string>& disks, const fs::path& c, const std::string& work) const {
        std::vector<std::string> o;
        for (const auto& d : disks) o.insert(o.end(), {"--drive", "A:=" + d});
        fs::create_directories(c);
        o.insert(o.end(), {"--drive", "C:=" + c.string()});
        return run_start(o, keys_with_change, root / work);
    }
};

TEST(InstallFromImages, ImagesMadeByKitpackInstallAsTheirDirectoriesDo) {
    PrivateTmp tmp;
    TwoDiskettes kit;
    ASSERT_EQ(run_tool({KIT_KITPACK_BINARY, "image", kit.a().string(), (kit.root / "disk1.img").string()}), 0);
    ASSERT_EQ(run_tool({KIT_KITPACK_BINARY, "image", kit.disk2().string(), (kit.root / "disk2.img").string(),
                        "--size", "720"}),
              0);
    std::string verified;
    EXPECT_EQ(run_tool({KIT_KITPACK_BINARY, "verify", (kit.root / "disk1.img").string(),
                        (kit.root / "disk2.img").string()},
                       {}, &verified),
              0);
    // Nothing but the note of where the network mark falls, and "ok".
    EXPECT_EQ(verified.substr(verified.rfind("\n", verified.size() - 2) + 1), "ok\n") << verified;
    EXPECT_EQ(("\n" + verified).find("\ndisk "), std::string::npos) << verified;

    RunResult from_dirs = kit.install_from({kit.a().string(), kit.disk2().string()}, kit.root / "c-dirs", "w1");
    RunResult from_images = kit.install_from({(kit.root / "disk1.img").string(), (kit.root / "disk2.img").string()},
                                             kit.root / "c-images", "w2");
    EXPECT_EQ(from_images.status, 0) << from_images.err;
    auto installed = tree(kit.root / "c-images");
    EXPECT_EQ(installed["KOVRA/DATA.DBF"], "year");
    EXPECT_EQ(installed["KOVRA/SUB/NOTE.TXT"], "note");
    EXPECT_EQ(installed["KOVRA/README.TXT"], "read me\r\n");
    EXPECT_EQ(installed.count("INS_INFO.$$$"), 0u);
    EXPECT_EQ(installed, tree(kit.root / "c-dirs"));
    EXPECT_EQ(from_images.screens(), from_dirs.screens());
    // The request for diskette 2 was answered by the second image.
    bool asked = false;
    for (const auto& s : from_images.screens()) asked = asked || s.find("ДИСК 2") != std::string::npos;
    EXPECT_TRUE(asked);
    EXPECT_TRUE(fs::is_empty(tmp.dir.path));
}

TEST(InstallFromImages, ADisketteImageMadeWithMtoolsItselfServesAsDiskette2) {
    PrivateTmp tmp;
    TwoDiskettes kit;
    // Lower-case names as mtools stores them, the archive read-only, and a
    // hidden file beside it, as on a kit maker's own diskette.
    fs::path image = kit.root / "disk2.ima";
    MtoolsImage disk2(image, kit.root / "mtools", 1200, "KOVRA 2");
    disk2.put("year.dat", read_file(kit.disk2() / "YEAR.DAT"))
        .attrib({"+r"}, "YEAR.DAT")
        .put("readme.txt", "read me\r\n")
        .put("HIDDEN.SYS", "hidden")
        .attrib({"+h"}, "HIDDEN.SYS");
    ASSERT_TRUE(disk2.ok());

    RunResult r = kit.install_from({kit.a().string(), image.string()}, kit.c(), "work");
    EXPECT_EQ(r.status, 0) << r.err;
    auto installed = tree(kit.c());
    EXPECT_EQ(installed["KOVRA/DATA.DBF"], "year");
    EXPECT_EQ(installed["KOVRA/README.TXT"], "read me\r\n");
    EXPECT_EQ(installed.count("INS_INFO.$$$"), 0u);
    EXPECT_TRUE(fs::is_empty(tmp.dir.path));
}

}  // namespace
