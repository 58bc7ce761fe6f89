// What the plan leaves in the run context for entry processing: the flag
// words of the entries a forms question was about, and the three facts of
// rules 9 to 11 (the whole plan runs in-process with a key script); and
// the free KB worked out from a drive's figures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "run/description.h"
#include "run/plan.h"
#include "run/run_context.h"
#include "support/package_tables.h"
#include "support/screen_fixture.h"
#include "ui/window.h"

namespace {

using namespace kit_test;

class PlanSettled : public ScreenTest {
protected:
    TempDir a_dir;
    fs::path install = c_dir.path / "KOVRA";

    // Writes the package's tables first: the table builder uses drives of
    // its own, so the run's drives are mapped afterwards.
    void installation(const std::vector<std::pair<std::string, std::vector<VersionRecord>>>& tables) {
        for (const auto& [name, records] : tables) write_version_table(install / name, records);
        write_file(install / "ACCOUNTS.NTX", "index");
        write_paths_table(install / "PATHS.DBF", {});
    }

    // Runs the plan over C:\KOVRA with the kit and the keys; returns when it
    // is settled.
    void run_plan(const KitDescription& kit, const std::string& script) {
        write_kit(a_dir.path, kit.lines());
        host_fs_reset();
        std::string error;
        ASSERT_TRUE(host_add_medium('A', a_dir.path.string(), error)) << error;
        ASSERT_TRUE(host_add_medium('C', c_dir.path.string(), error)) << error;
        ASSERT_TRUE(host_add_medium('D', d_dir.path.string(), error)) << error;
        run_context = RunContext{};
        run_context.target_letter = 'C';
        run_context.target_drive = 2;
        run_context.source_letter = 'A';
        run_context.source_drive = 0;
        std::string text = kit_text(kit.lines());
        ASSERT_EQ(parse_description(text.data(), text.size(), run_context.description), 0);
        ASSERT_NE(win_open(0, 0, 23, 79, BOX_DOUBLE, 0x13, 0x13), 0);
        keys(script);
        run_installation_plan();
        dos_close_stdout();
    }
};

// The answer goes to the last entry of the name; entry 0 is never asked about.
TEST_F(PlanSettled, FormsAnswerSetsTheLastEntryOnly) {
    installation({{"STAND55E.DBF", {{"1  ", "9.6"}}}, {"STAND0E.DBF", {}}});
    KitDescription kit;
    kit.key_table = "stand55e.dbf";
    kit.entries = {"\\KOVRA", "eat_dy.let", "data.let", "EAT_DY.LET", "more.let"};
    kit.entry_flags = {1, 16384, 16384, 16384, 16384};

    run_plan(kit, "Enter Enter Left Enter");
    const auto& flags = run_context.description.entry_flags;
    EXPECT_EQ(flags[1], 16384);
    EXPECT_EQ(flags[3], 0x6000);
    EXPECT_EQ(flags[4], 16384);
    EXPECT_EQ(run_context.install_mode, install_update);

    run_plan(kit, "Enter Enter Left Tab Enter");  // Tab asks again, from " НЕТ "
    EXPECT_EQ(run_context.description.entry_flags[3], 0x4000);
    EXPECT_EQ(run_context.description.entry_flags[1], 16384);

    // Only entry 0 carries the name: no question (the script has no key for one).
    kit.entries = {"eat_dy.let", "data.let"};
    kit.entry_flags = {1, 16384};
    run_plan(kit, "\"C:\" 0x2B5C \"KOVRA\" Delete Delete Delete Delete Delete Enter Enter");
    EXPECT_STREQ(run_context.target_dir, "\\KOVRA\\");
    EXPECT_EQ(run_context.description.entry_flags[0], 1);
}

// Rules 9 to 11 set their facts only for their key tables.
TEST_F(PlanSettled, FactsOfRulesNineToEleven) {
    struct Case {
        const char* key_table;
        std::vector<std::pair<std::string, std::vector<VersionRecord>>> tables;
        int stand0o, stand55a, stand550;
    } cases[] = {
        {"stand55o.dbf", {{"STAND55O.DBF", {}}, {"STAND0O.DBF", {}}}, 1, 0, 0},
        {"dok", {{"STAND55B.DBF", {}}, {"STAND0O.DBF", {}}}, 1, 0, 0},
        {"stand55b.dbf", {{"STAND55B.DBF", {{"1  ", "9.6"}}}, {"STAND0O.DBF", {}}}, 0, 0, 0},
        {"stand55o.dbf", {{"STAND55O.DBF", {}}}, 0, 0, 0},
        {"stand55a.dbf", {{"STAND55A.DBF", {{"17 ", "8.2"}}}}, 0, 1, 0},
        {"stand55a.dbf", {{"STAND55A.DBF", {{"17 ", "8.1"}}}}, 0, 0, 0},
        {"stand550.dbf", {{"STAND550.DBF", {}}}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        fs::remove_all(install);
        installation(c.tables);
        KitDescription kit;
        kit.key_table = c.key_table;
        run_plan(kit, "Enter Enter");
        EXPECT_EQ(run_context.install_mode, install_update) << c.key_table;
        EXPECT_EQ(run_context.stand0o_present, c.stand0o) << c.key_table;
        EXPECT_EQ(run_context.stand55a_recent, c.stand55a) << c.key_table;
        EXPECT_EQ(run_context.stand550_present, c.stand550) << c.key_table;
    }
}

// Rule 2 reads the kit's version record; rule 1 the server path of a
// network workstation.
TEST_F(PlanSettled, InstalledVersionAndServerPath) {
    installation({{"STAND55B.DBF", {{"1  ", "9.6"}, {"17 ", "7.3"}}}});
    write_paths_table(install / "PATHS.DBF", {"1999", "F:\\DATA\\", ""});
    KitDescription kit;
    kit.version_keyword = "version";
    kit.version_key = "17";
    run_plan(kit, "Enter Left Enter Enter");  // a network workstation
    EXPECT_EQ(run_context.installed_version, 73);
    EXPECT_STREQ(run_context.version_text, "73");
    EXPECT_EQ(run_context.server_path_set, 1);
    EXPECT_EQ(read_file(install / "VERSION"), "73");

    run_plan(kit, "Enter Enter");  // single-user: the server path is not read
    EXPECT_EQ(run_context.server_path_set, 0);
}

// The drive's figures multiply past 32 bits on today's disks: the free
// space is worked out in 64 bits and capped, whatever the host reports.
TEST(PlanFreeSpace, FreeKilobytesOfLargeDrives) {
    struct Case {
        DosDiskFree info;   // free clusters, total clusters, bytes per sector, sectors per cluster
        std::int32_t kb;
    } cases[] = {
        {{1800, 1800, 512, 1}, 900},
        {{65535, 65535, 512, 64}, 2097120},
        {{4000000, 4000000, 4096, 64}, 1024000000},    // 1 TB: the 32-bit product wraps
        {{0xFFFFFFFFu, 0xFFFFFFFFu, 4096, 64}, INT32_MAX},
        {{0, 65535, 512, 64}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(free_kb_of(c.info), c.kb) << c.info.avail_clusters << " clusters of "
                                            << c.info.sectors_per_cluster << " sectors";
}

}  // namespace
