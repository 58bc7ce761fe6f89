// kitpack plan: what the installer's plan decides for a directory, printed
// without writing anything, through the rule table the installer uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/package_tables.h"
#include "support/target_drives.h"

namespace {

using namespace kit_test;

struct PlanRun {
    TempDir kit_dir, target, work;
    KitDescription kit;
    fs::path install = target.path / "KOVRA";

    RunResult plan(const std::vector<std::string>& options = {}) {
        write_kit(kit_dir.path, kit.lines());
        std::vector<std::string> args = {"plan"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back((kit_dir / "KIT.###").string());
        args.push_back(install.string());
        return run_program(KIT_KITPACK_BINARY, args, work.path, work.path);
    }
};

bool has(const std::string& out, const std::string& text) {
    return out.find(text) != std::string::npos;
}

// A refusal as plan prints it: the number in decimal and the log's Type in
// hexadecimal, then the message whole (the context line of a message about
// one object first), each line indented by two blanks.
std::string refusal(int code, const char* type, const std::string& text) {
    std::string out = std::string("REFUSED: message ") + std::to_string(code) + " (log: Error! Type=" + type + ")\n";
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out += "  " + text.substr(start, end - start) + "\n";
    if (start < text.size()) out += "  " + text.substr(start) + "\n";
    return out;
}
std::string catalogue(int code) { return cp866::to_utf8(error_message(static_cast<ErrorCode>(code))); }

TEST(KitpackPlan, RefusalWithItsRuleAndMessageAndNothingWritten) {
    PlanRun p;
    write_version_table(p.install / "STAND55B.DBF", {{"1  ", "6.3"}}, true);
    write_file(p.install / "ACCOUNTS.NTX", "index");
    const Tree before = tree_of(p.target.path);
    RunResult r = p.plan();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has(r.out, "update: the directory holds the package's tables")) << r.out;
    EXPECT_TRUE(has(r.out, "found: stand55b.dbf present, record \"1  \" reads 63")) << r.out;
    EXPECT_TRUE(has(r.out, "rule  4  stand55b.dbf           stand55w.dbf present\n"
                           "         found: stand55w.dbf absent\n         -> passes")) << r.out;
    EXPECT_TRUE(has(r.out, "rule  5")) << r.out;
    EXPECT_TRUE(has(r.out, "-> REFUSED with message 268")) << r.out;
    EXPECT_TRUE(has(r.out, refusal(268, " 10c", catalogue(268)))) << r.out;
    EXPECT_FALSE(has(r.out, "rule  9")) << r.out;   // not for this key table
    EXPECT_FALSE(has(r.out, "rule 13")) << r.out;   // after the refusal
    EXPECT_EQ(tree_of(p.target.path), before);
}

// A passing update: the facts, the questions, the year step and the
// version file the installer would come to.
TEST(KitpackPlan, PassingUpdateShowsEveryRuleThatApplies) {
    PlanRun p;
    p.kit.key_table = "stand55o.dbf";
    p.kit.version_keyword = "version";
    p.kit.version_key = "2";
    p.kit.entries = {"\\KOVRA", "kovra_fy.dat"};
    p.kit.entry_flags = {1, 16384};
    write_version_table(p.install / "STAND55O.DBF", {{"2  ", "9.5"}});
    write_version_table(p.install / "STAND55Z.DBF", {{"2  ", "9.5"}});
    write_version_table(p.install / "STAND0O.DBF", {});
    write_version_table(p.install / "STAND55D.DBF", {});
    write_paths_table(p.install / "PATHS.DBF", {"1999", "", "D:\\KADRY"});
    write_file(p.install / "ACCOUNTS.CDX", "index");
    write_file(p.install / "G1999" / "DBF" / "CHABL17.DBF", std::string(99, 'c'));
    const Tree before = tree_of(p.target.path);
    RunResult r = p.plan();
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    for (const char* line : {
             "-> installed version 95",
             "-> stand0o_present = 1",
             "-> forms question 4 is asked about entry 1 (kovra_fy.dat)",
             "chart file G1999\\DBF\\chabl17.dbf: 99 bytes, deleted once the plan has passed",
             "current year 1999; server path \"\"; personnel path \"D:\\KADRY\"",
             "version file: \"95\"",
             "final rules of an update (before anything on the target changes)",
             "the plan passes\nthen: the chart file of forms question 4\n"
             "then: the year-directory step (the save, when the operator asks for it)\n"
             "then: the version file \"95\""})
        EXPECT_TRUE(has(r.out, line)) << line << "\n" << r.out;
    EXPECT_EQ(tree_of(p.target.path), before);
}

TEST(KitpackPlan, TargetsThatAreNotUpdates) {
    {
        PlanRun p;
        write_file(p.install / "LETTER.TXT", "x");
        RunResult r = p.plan();
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(has(r.out, refusal(8, "   8", p.install.string() + "\n" + catalogue(8)))) << r.out;
    }
    {
        PlanRun p;  // no directory at all
        p.kit.flags = "6";
        RunResult r = p.plan();
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(has(r.out, "new installation: the directory does not exist")) << r.out;
        EXPECT_TRUE(has(r.out, "REFUSED: message 259")) << r.out;
        EXPECT_FALSE(fs::exists(p.install));
    }
}

// The network workstation whose paths.dbf names a server path may update a
// package never started there; the server may not.
TEST(KitpackPlan, NetworkChoice) {
    PlanRun p;
    write_version_table(p.install / "STAND55B.DBF", {{"1  ", "9.6"}});
    write_paths_table(p.install / "PATHS.DBF", {"1999", "F:\\DATA", ""});
    RunResult r = p.plan({"--network", "workstation"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r.out, "-> paths.dbf names a server path")) << r.out;
    r = p.plan({"--network", "server"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(has(r.out, "found: installation check 267 (no *.ntx or *.cdx file)")) << r.out;
    // Message 267 whole: its third line names the program to start once,
    // from the distribution's version file, or a general phrase without one.
    EXPECT_TRUE(has(r.out, refusal(267, " 10b",
                                   catalogue(267) + "на которую проводится наложение.\n"
                                                    "После ее запуска повторите установку.\n")))
        << r.out;
    write_file(p.kit_dir / "VERSION", cp866::from_utf8("KOVRA-Зарплата 9.6\r\n"));
    r = p.plan({"--network", "server"});
    EXPECT_TRUE(has(r.out, refusal(267, " 10b", catalogue(267) + "KOVRA-Зарплата \nПосле ее запуска повторите установку.\n")))
        << r.out;
    EXPECT_EQ(p.plan({"--network", "laptop"}).status, 2);
}

}  // namespace
