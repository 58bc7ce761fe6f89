// The demo kit as `./x demo` makes it (kitpack build demo/kit.toml),
// installed twice on the same drive C: the first run installs anew, the
// second is the update road with the save dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "host/cp866.h"
#include "support/dump_cells.h"
#include "support/installer_run.h"

namespace {

using namespace kit_test;

class Demo : public ::testing::Test {
protected:
    static TempDir* root;
    static RunResult* first;
    static RunResult* second;
    static std::map<std::string, std::string>* after_first;
    static std::map<std::string, std::string>* after_second;

    static fs::path c() { return *root / "c"; }
    static std::vector<std::string> options() {
        return {"--drive", "A:=" + (*root / "kit" / "disk1").string(), "--drive", "A:=" + (*root / "kit" / "disk2").string(),
                "--drive", "C:=" + c().string(),               "--drive", "D:=" + (*root / "d").string()};
    }

    static void SetUpTestSuite() {
        root = new TempDir;
        fs::create_directories(c());
        fs::create_directories(*root / "d");
        std::string command = std::string(KIT_KITPACK_BINARY) + " build " + KIT_SOURCE_DIR + "/demo/kit.toml " +
                              (*root / "kit").string() + " --images >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // The full installation variant, C:\KOVRA\, single-user; diskette 2
        // when asked for; the closing windows.
        first = new RunResult(run_start(options(), "Enter  Enter Enter  Swap Enter  Enter Enter\n", *root / "work-1"));
        after_first = new std::map<std::string, std::string>(tree(c()));
        // Again: the same answers, and " ДА " to saving the previous version
        // in the proposed C:\zarp.99.
        second = new RunResult(
            run_start(options(), "Enter  Enter Enter  Left Enter Enter  Swap Enter  Enter Enter\n", *root / "work-2"));
        after_second = new std::map<std::string, std::string>(tree(c()));
    }
    static void TearDownTestSuite() {
        delete after_second;
        delete after_first;
        delete second;
        delete first;
        delete root;
    }
};

TempDir* Demo::root = nullptr;
RunResult* Demo::first = nullptr;
RunResult* Demo::second = nullptr;
std::map<std::string, std::string>* Demo::after_first = nullptr;
std::map<std::string, std::string>* Demo::after_second = nullptr;

TEST_F(Demo, TheFirstRunInstallsAnew) {
    ASSERT_EQ(first->status, 0) << first->err;
    for (const char* path : {"KOVRA/KOVRA.EXE", "KOVRA/ZARP.EXE", "KOVRA/STAND55B.DBF", "KOVRA/STAND55Z.DBF",
                             "KOVRA/PATHS.DBF", "KOVRA/G1999/ZARP.DBF", "KOVRA/FORMS/SCHET.FRM", "KOVRA/README.TXT",
                             "KOVRA/FIRST.INS", "KOVRA.COM", "KOVRA.OVL", "KOVRA.INS", "CONFIG.SYS", "AUTOEXEC.BAT"})
        EXPECT_EQ(after_first->count(path), 1u) << path;
    EXPECT_EQ(after_first->at("KOVRA/STAND55B.DBF").substr(169, 3), "CSC");
    EXPECT_EQ(after_first->count("INS_INFO.$$$"), 0u);
    EXPECT_EQ(screen_showing(*first, "Сохранять предыдущую версию"), "");
}

TEST_F(Demo, TheSecondRunIsTheUpdateRoadWithTheSaveDialog) {
    ASSERT_EQ(second->status, 0) << second->err;
    EXPECT_NE(screen_showing(*second, "Сохранять предыдущую версию"), "");
    EXPECT_NE(screen_showing(*second, "ДИСК 2"), "");
    EXPECT_NE(screen_showing(*second, "Программа  установлена  успешно !"), "");
    // The previous version, as the first run left it, in C:\ZARP.99.
    for (const auto& [path, content] : *after_first) {
        if (path.rfind("KOVRA/", 0) == 0) {
            EXPECT_EQ(after_second->count("ZARP.99/" + path.substr(6)), 1u) << path;
        }
    }
    EXPECT_EQ(after_second->at("ZARP.99/FIRST.INS"), after_first->at("KOVRA/FIRST.INS"));
    // An update: first.ins removed, the version file written, the year's
    // data kept, no log left.
    EXPECT_EQ(after_second->count("KOVRA/FIRST.INS"), 0u);
    EXPECT_EQ(after_second->at("KOVRA/VERSION"), "95");
    EXPECT_EQ(after_second->at("KOVRA/G1999/ZARP.DBF"), after_first->at("KOVRA/G1999/ZARP.DBF"));
    EXPECT_EQ(after_second->count("INS_INFO.$$$"), 0u);
}

}  // namespace
