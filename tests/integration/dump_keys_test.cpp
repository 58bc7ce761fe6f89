// The key that ended each dumped key wait (screen-NNNN.key): in key script
// form, so that the .key files of a run, in order, are a script that
// replays it screen for screen.
#include <gtest/gtest.h>

#include <string>

#include "support/small_kit.h"

namespace {

using namespace kit_test;

TEST(DumpKeys, KeyFilesInOrderReplayTheRun) {
    SmallKit kit;
    // A typed letter, a Cyrillic one, a key by its code, Swap and named keys.
    const std::string keys = "Backspace \"x\" \"ж\" 0x0E08 Backspace Enter Swap Left Enter Enter Enter Enter";
    RunResult first = kit.install({}, keys);
    std::string replay;
    const auto screens = first.screens();
    ASSERT_GE(screens.size(), 8u) << first.err;
    // Every wait but a last one the script ran out at has its key.
    const std::size_t keyed = first.status == 3 ? screens.size() - 1 : screens.size();
    for (std::size_t i = 1; i <= keyed; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "screen-%04zu.key", i);
        ASSERT_TRUE(fs::exists(first.dumps / name)) << name;
        replay += read_file(first.dumps / name);
    }
    EXPECT_NE(replay.find("\"ж\"   # 0x27A6\n"), std::string::npos) << replay;
    EXPECT_NE(replay.find("Swap\nLeft   # 0x4B00\n"), std::string::npos) << replay;

    fs::remove_all(kit.c());
    fs::create_directories(kit.c());
    RunResult again = run_start(kit.options(), replay, kit.root / "again");
    EXPECT_EQ(again.status, first.status) << again.err;
    EXPECT_EQ(again.screens(), screens);
    EXPECT_EQ(again.attrs(), first.attrs());
}

}  // namespace
