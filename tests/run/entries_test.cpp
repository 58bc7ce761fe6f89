// Entry processing in-process, with the run context set as the plan leaves
// it: the alternative archives chosen by what the plan found on the target,
// the entries an update takes or leaves, the directories of a network
// workstation whose data live on the server, and parents found by their
// identifier. Every case here installs without a key: a diskette request
// would end the test program at the empty key script.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/host.h"
#include "run/entries.h"
#include "run/run_context.h"
#include "support/dump_cells.h"
#include "support/kit_maker.h"

namespace {

using namespace kit_test;

class EntryProcessing : public ::testing::Test {
protected:
    TempDir root;
    KitMaker maker{root / "maker"};
    fs::path a() const { return root / "a"; }
    fs::path c() const { return root / "c"; }

    void SetUp() override {
        fs::create_directories(a());
        fs::create_directories(c());
        write_file(a() / "START.EXE", "MZ");
        host_reset_for_tests();
        HostOptions options;
        options.drives = {{'A', a().string()}, {'C', c().string()}};
        options.screen = ScreenMode::none;
        std::string error;
        ASSERT_TRUE(host_configure(options, error)) << error;
        run_context = RunContext{};
        run_context.source_letter = 'A';
        run_context.target_letter = 'C';
        run_context.target_drive = dos_drive_c;
        std::strcpy(run_context.target_dir, "\\KOVRA\\");
        run_context.disk_number = 1;
        run_context.install_mode = install_new;
    }

    // The entries (names and flag words) as the description holds them
    // after the target dialog.
    void describe(const std::vector<std::pair<std::string, int>>& entries) {
        std::string text = std::string("KOVRA-KIT-DESCR-V1\r\nT\r\n900\r\n600\r\n4\r\nstand55b.dbf\r\n1\r\nstart.exe\r\n") +
                           std::to_string(entries.size()) + "\r\n";
        for (const auto& e : entries) text += e.first + "\r\n";
        for (const auto& e : entries) text += std::to_string(e.second) + "\r\n";
        text += "0\r\nmode\r\nsrv\r\nnone\r\n";
        ASSERT_EQ(parse_description(text.data(), text.size(), run_context.description), 0);
    }

    // The files below C:, by host path.
    std::set<std::string> installed() const {
        std::set<std::string> out;
        for (const auto& [path, content] : tree(c())) out.insert(path);
        return out;
    }
};

TEST_F(EntryProcessing, AlternativeArchivesFollowWhatThePlanFoundOnTheTarget) {
    maker.archive(a() / "KOVRA_FO.LET", {{"FO.TXT", "fo"}});
    maker.archive(a() / "KOVRA_FA.LET", {{"FA.TXT", "fa"}});
    maker.archive(a() / "KOVRA_FN.DAT", {{"FN.TXT", "fn"}});
    maker.archive(a() / "KOVRA_AN.DAT", {{"AN.TXT", "an"}});
    const struct {
        int stand0o, stand55a, stand550;
        std::set<std::string> unpacked;
    } cases[] = {
        {0, 0, 0, {"KOVRA/FO.TXT", "KOVRA/FA.TXT"}},
        {1, 0, 0, {"KOVRA/FA.TXT", "KOVRA/NEWOT/FN.TXT"}},
        {0, 1, 0, {"KOVRA/FO.TXT", "KOVRA/NEWANAL/AN.TXT"}},
        {0, 0, 1, {"KOVRA/FO.TXT", "KOVRA/NEWBUDG/AN.TXT"}},
    };
    for (const auto& c : cases) {
        // The drive's directory itself stays: the host holds it open.
        for (const auto& entry : fs::directory_iterator(this->c())) fs::remove_all(entry.path());
        run_context.stand0o_present = static_cast<std::int16_t>(c.stand0o);
        run_context.stand55a_recent = static_cast<std::int16_t>(c.stand55a);
        run_context.stand550_present = static_cast<std::int16_t>(c.stand550);
        describe({{"\\KOVRA\\", 1}, {"kovra_fo.let", 16384}, {"kovra_fa.let", 16384},
                  {"\\NEWOT", 66}, {"kovra_fn.dat", 16384},
                  {"\\NEWANAL", 67}, {"kovra_an.dat", 16384},
                  {"\\NEWBUDG", 68}, {"kovra_an.dat", 16384}});
        process_entries();
        std::set<std::string> files;
        for (const auto& path : installed())
            if (path.size() > 4 && path.substr(path.size() - 4) == ".TXT") files.insert(path);
        EXPECT_EQ(files, c.unpacked) << c.stand0o << c.stand55a << c.stand550;
    }
}

TEST_F(EntryProcessing, AnUpdateTakesUpdateArchivesFromTheDriveAndLeavesNewInstallationOnesAlone) {
    run_context.install_mode = install_update;
    // new.let (kind 1) is not on the diskette: it is not looked for.
    describe({{"\\KOVRA\\", 1}, {"new.let", 20480}, {"upd.let", 28672}});
    maker.archive(a() / "UPD.LET", {{"KEEP.TXT", "new"}, {"ADD.TXT", "added"}});
    write_file(c() / "KOVRA" / "KEEP.TXT", "old");
    process_entries();
    EXPECT_EQ(read_file(c() / "KOVRA" / "KEEP.TXT"), "old");  // answered N
    EXPECT_EQ(read_file(c() / "KOVRA" / "ADD.TXT"), "added");
    EXPECT_EQ(run_context.disk_number, 1);
}

TEST_F(EntryProcessing, AWorkstationWithItsDataOnTheServerMakesOnlyTopAndSharedDirectories) {
    run_context.network_version = 1;
    run_context.server_install = 0;
    run_context.server_path_set = 1;
    // \DBF is neither: it and the files after it are skipped, not looked for.
    describe({{"\\KOVRA\\", 1}, {"kovra.let", 16384}, {"\\SOURCE", 66}, {"src.let", 16384},
              {"\\DBF", 67}, {"dbf.let", 16384}, {"readme.txt", 16384}});
    maker.archive(a() / "KOVRA.LET", {{"K.TXT", "k"}});
    maker.archive(a() / "SRC.LET", {{"S.TXT", "s"}});
    process_entries();
    EXPECT_EQ(installed(), (std::set<std::string>{"KOVRA", "KOVRA/K.TXT", "KOVRA/SOURCE", "KOVRA/SOURCE/S.TXT"}));
    EXPECT_EQ(std::string(run_context.current_dir), "\\KOVRA\\\\SOURCE");
}

TEST_F(EntryProcessing, TheEarlierOfTwoDirectoriesWithTheSameIdentifierIsTheParent) {
    describe({{"\\KOVRA\\", 1}, {"\\OTHER", 1}, {"\\SUB", 66}});
    process_entries();
    EXPECT_EQ(installed(), (std::set<std::string>{"KOVRA", "KOVRA/SUB", "OTHER"}));
    EXPECT_EQ(std::string(run_context.current_dir), "\\KOVRA\\\\SUB");
}

}  // namespace
