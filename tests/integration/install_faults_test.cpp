// A whole installation interrupted at every write-like operation in turn,
// through the real program and the host's test-only fault hooks: the
// operation fails as on a full disk, or the program ends there as kill -9
// would end it. Whatever the point:
// - C:\CONFIG.SYS and C:\AUTOEXEC.BAT hold their old bytes or their new
//   ones;
// - no file stands under a name of the installation with other bytes than
//   it has at some moment of an uninterrupted run (never shorter), and no
//   other file is left than the installer's own working files;
// - a full disk ends the run with an error window and the error record in
//   the log, never with the success window, unless what failed changed
//   nothing the installation leaves (a line of the log, the removal of a
//   working file);
// - a second run without faults either completes, leaving exactly what an
//   uninterrupted installation leaves, or is refused with the message the
//   installation plan gives for what the first run left; it never hangs at
//   a key the operator would not press, crashes or tears a file.
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/cp866.h"
#include "support/dos_attributes.h"
#include "support/dump_cells.h"
#include "support/small_kit.h"

namespace {

using namespace kit_test;

using Tree = std::map<std::string, std::string>;

const std::string old_config = "files=40\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n";
const std::string old_autoexec = "@ECHO OFF\r\nC:\\DOS\\SHARE.EXE /L:500 /F:5100\r\n";

// The default target, single-user, then the success and reminder windows;
// an error window ends the run at the third key. A run that waits for any
// other key runs out of script (status 3): a hang.
const char* const keys = "Enter Enter Enter Enter\n";

const char* const success_text = "Программа  установлена  успешно !";
const char* const ending_prompt = "Любая клавиша - выход из программы";

// Files of the kit's archives, by the name they take in C:\KOVRA.
std::vector<ArchiveFile> package;
std::vector<ArchiveFile> package_files(KitMaker& maker) {
    package = {{"STAND55B.DBF", maker.version_table("1", "9.5")},
               {"KOVRA.COM", "kovra.com, the package's start program"},
               {"KOVRA.OVL", std::string(3000, 'o')}};
    return package;
}
const std::vector<ArchiveFile> forms_files = {{"FORM1.FRM", std::string(2000, 'f')}, {"FORM2.FRM", "form 2"}};

// A kit of two archives, one of them into a subdirectory, and a plain
// file: \KOVRA (own id 1), kovra.let, \FORMS below \KOVRA, forms.let,
// readme.txt.
struct FaultKit {
    SmallKit kit{{{"\\FORMS", (1 << 6) | 2}, {"forms.let", 16384}, {"readme.txt", 16384}}, {}, "stand55b.dbf",
                 package_files};
    FaultKit() {
        kit.maker.archive(kit.a() / "FORMS.LET", forms_files);
        write_file(kit.a() / "README.TXT", "read me\r\n");
    }
};

// Drive C: of one run: the machine's start-up files as they were,
// AUTOEXEC.BAT hidden (where the file system keeps DOS attributes), so
// that its attributes are changed too.
fs::path fresh_drive(const fs::path& dir) {
    fs::remove_all(dir);
    write_file(dir / "c" / "CONFIG.SYS", old_config);
    write_file(dir / "c" / "AUTOEXEC.BAT", old_autoexec);
    static_cast<void>(set_dos_attributes(dir / "c" / "AUTOEXEC.BAT", 0x02));
    return dir / "c";
}

Tree tree_of(const fs::path& root) {
    Tree t;
    for (auto& e : fs::recursive_directory_iterator(root))
        t[fs::relative(e.path(), root).string()] = e.is_directory() ? "<dir>" : read_file(e.path());
    return t;
}

std::string names_of(const Tree& t) {
    std::string out;
    for (const auto& [name, content] : t) out += name + (content == "<dir>" ? "/ " : " ");
    return out;
}

std::string base_name(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The installer's own working files, which an interrupted run may leave:
// the log, the answer file, an archive copied into the package directory
// and its program name, the extractor's unpacked copies, a file written
// whole before it took its name.
bool working_file(const std::string& path) {
    static const std::set<std::string> names = {"INS_INFO.$$$", "ECHO.ECH", "KOVRA.LET", "KOVRA.EXE",
                                                "FORMS.LET",    "FORMS.EXE"};
    std::string name = base_name(path);
    return names.count(name) || (name.size() == 12 && name.rfind("~UN", 0) == 0 && name.substr(8) == ".TMP") ||
           name.rfind(".kit-tmp-", 0) == 0;
}

// What one write-like operation was: "N OPERATION DOS-PATH".
struct Operation {
    std::string kind, path;
};

std::vector<Operation> read_operations(const fs::path& log) {
    std::vector<Operation> ops;
    std::istringstream in(read_file(log));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string number;
        Operation op;
        fields >> number >> op.kind;
        std::getline(fields >> std::ws, op.path);
        ops.push_back(op);
    }
    return ops;
}

enum class Hook { disk_full, kill };

// How a second run ended.
enum class SecondRun { completed, refused_foreign, refused_never_started };
const char* const second_run_names[] = {"completed", "refused with message 8", "refused with message 267"};

struct PointResult {
    int point = 0;
    Operation op;
    std::vector<std::string> faults;  // what went wrong, readable
    bool first_succeeded = false;
    SecondRun second = SecondRun::completed;
};

class FaultedInstallations : public ::testing::Test {
protected:
    static inline FaultKit* kit = nullptr;
    static inline TempDir* scratch = nullptr;
    static inline Tree clean;                      // C: after an uninterrupted run
    static inline std::vector<Operation> ops;      // its write-like operations, in order
    static inline std::map<std::string, std::set<std::string>> versions;  // bytes a file may hold

    static void SetUpTestSuite() {
        kit = new FaultKit;
        scratch = new TempDir;
        fs::path c = fresh_drive(scratch->path / "clean");
        RunResult r = run(c, scratch->path / "clean" / "work", {"KIT_TEST_WRITE_OP_LOG=" + (scratch->path / "ops").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        clean = tree_of(c);
        ops = read_operations(scratch->path / "ops");
        // Every file of the installation holds its final bytes; the key
        // table holds the archive's bytes until its mark is written.
        for (const auto& [name, content] : clean) versions[name].insert(content);
        for (const auto& f : package) versions["KOVRA/" + f.name].insert(f.data);
        versions["CONFIG.SYS"].insert(old_config);
        versions["AUTOEXEC.BAT"].insert(old_autoexec);
    }
    static void TearDownTestSuite() {
        delete scratch;
        delete kit;
        scratch = nullptr;
        kit = nullptr;
    }

    static RunResult run(const fs::path& c, const fs::path& work, const std::vector<std::string>& env) {
        std::vector<std::string> options = {"--drive", "A:=" + kit->kit.a().string(), "--readonly", "A",
                                            "--drive", "C:=" + c.string()};
        return run_start(options, keys, work, "/", env);
    }

    // The bytes of every file on C: are those of some moment of an
    // uninterrupted run, or it is a working file of the installer.
    static void check_files(const Tree& t, const char* when, std::vector<std::string>& faults) {
        for (const auto& [name, content] : t) {
            if (content == "<dir>") continue;
            auto known = versions.find(name);
            if (known == versions.end()) {
                if (!working_file(name)) faults.push_back(std::string(when) + ": a stray file " + name);
            } else if (!known->second.count(content)) {
                faults.push_back(std::string(when) + ": " + name + " holds " + std::to_string(content.size()) +
                                 " bytes that no moment of the installation gives it");
            }
        }
    }

    static std::string last_screen(const RunResult& r) {
        auto screens = r.screens();
        return screens.empty() ? "" : screens.back();
    }

    static bool shows_success(const RunResult& r) {
        for (const auto& s : r.screens())
            if (s.find(success_text) != std::string::npos) return true;
        return false;
    }

    // The code of the last error record of a log, or -1.
    static int logged_error(const fs::path& c, int* errno_out = nullptr) {
        if (!fs::exists(c / "INS_INFO.$$$")) return -1;
        std::string log = read_file(c / "INS_INFO.$$$");
        auto at = log.rfind("Error! Type=");
        if (at == std::string::npos) return -1;
        unsigned code = 0;
        int error = 0;
        if (std::sscanf(log.c_str() + at, "Error! Type=%x, Errno=%d", &code, &error) != 2) return -1;
        if (errno_out) *errno_out = error;
        return static_cast<int>(code);
    }

    // What the installation plan makes of the installation directory a
    // first run left: nothing there is a new installation; files without
    // a package table are a foreign directory (8); the package's tables
    // make it an update, which this kit's package, never started (no
    // index files), cannot take (267).
    static SecondRun plan_for(const Tree& t) {
        bool files = false, tables = false;
        for (const auto& [name, content] : t) {
            if (name.rfind("KOVRA/", 0) != 0 || content == "<dir>" || name.find('/', 6) != std::string::npos)
                continue;
            files = true;
            std::string file = base_name(name);
            bool table = file.rfind("STAND0", 0) == 0 || file.rfind("STAND55", 0) == 0;
            tables = tables || (table && file.substr(file.size() - 4) == ".DBF");
        }
        if (!files) return SecondRun::completed;
        return tables ? SecondRun::refused_never_started : SecondRun::refused_foreign;
    }

    static PointResult try_point(Hook hook, int n) {
        PointResult result;
        result.point = n;
        result.op = ops[static_cast<std::size_t>(n - 1)];
        auto& faults = result.faults;
        fs::path dir = scratch->path / ((hook == Hook::kill ? "kill-" : "full-") + std::to_string(n));
        fs::path c = fresh_drive(dir);

        // The first run, interrupted.
        std::string setting = hook == Hook::kill ? "KIT_TEST_KILL_AT_WRITE_OP=" : "KIT_TEST_FAIL_WRITE_OP=";
        RunResult first = run(c, dir / "first", {setting + std::to_string(n)});
        Tree left = tree_of(c);
        check_files(left, "after the interruption", faults);
        result.first_succeeded = shows_success(first);
        if (hook == Hook::kill) {
            if (first.status != 128 + 9) faults.push_back("ended with status " + std::to_string(first.status) + ", not by the kill");
        } else if (first.status != 0) {
            faults.push_back("ended with status " + std::to_string(first.status) + first.err);
        } else if (result.first_succeeded) {
            // Only a failure that changed nothing of the installation may
            // end in the success window: a lost line of the log, a working
            // file that stays.
            Tree expected = clean;
            for (const auto& [name, content] : left)
                if (working_file(name) && result.op.kind == "remove" && !clean.count(name)) expected[name] = content;
            if (left != expected)
                faults.push_back("the success window after a full disk, leaving " + names_of(left));
        } else {
            int error = 0;
            int code = logged_error(c, &error);
            if (code < 0) faults.push_back("no error record in the log");
            else if (error != 39) faults.push_back("the log gives error " + std::to_string(error) + ", not the full disk");
            if (last_screen(first).find(ending_prompt) == std::string::npos)
                faults.push_back("no error window on the last screen");
        }

        // The second run, without faults.
        SecondRun expected = plan_for(left);
        RunResult second = run(c, dir / "second", {});
        Tree after = tree_of(c);
        if (second.status != 0) {
            faults.push_back("second run: status " + std::to_string(second.status) + second.err);
            return result;
        }
        check_files(after, "after the second run", faults);
        if (shows_success(second)) {
            result.second = SecondRun::completed;
            if (after != clean) faults.push_back("second run: completed, leaving " + names_of(after));
        } else {
            int code = logged_error(c);
            result.second = code == 8 ? SecondRun::refused_foreign : SecondRun::refused_never_started;
            if (code != 8 && code != 267) {
                faults.push_back("second run: ended with message " + std::to_string(code));
                return result;
            }
        }
        if (result.second != expected)
            faults.push_back(std::string("second run: ") + second_run_names[static_cast<int>(result.second)] +
                             ", the plan gives " + second_run_names[static_cast<int>(expected)] + " for " +
                             names_of(left));
        return result;
    }

    // Every point, two runs at a time.
    static std::vector<PointResult> try_every_point(Hook hook) {
        std::vector<PointResult> results(ops.size());
        std::atomic<std::size_t> next{0};
        auto worker = [&] {
            for (std::size_t i; (i = next++) < ops.size();) results[i] = try_point(hook, static_cast<int>(i + 1));
        };
        std::thread other(worker);
        worker();
        other.join();
        return results;
    }

    static void report(const char* what, const std::vector<PointResult>& results) {
        std::map<std::string, int> endings;
        int succeeded = 0;
        for (const auto& r : results) {
            ++endings[second_run_names[static_cast<int>(r.second)]];
            succeeded += r.first_succeeded;
            for (const auto& fault : r.faults)
                ADD_FAILURE() << what << " at operation " << r.point << " (" << r.op.kind << " " << r.op.path
                              << "): " << fault;
        }
        std::cout << what << ": " << results.size() << " points, " << succeeded
                  << " first runs ended in the success window; second runs:";
        for (const auto& [name, count] : endings) std::cout << " " << count << " " << name << ";";
        std::cout << "\n  success window after:";
        for (const auto& r : results)
            if (r.first_succeeded) std::cout << " " << r.point << " " << r.op.kind << " " << r.op.path << ";";
        std::cout << std::endl;
    }
};

TEST_F(FaultedInstallations, TheUninterruptedRunHasWriteLikeOperationsToTry) {
    EXPECT_GT(ops.size(), 40u);
    EXPECT_EQ(clean.at("CONFIG.SYS"), "BUFFERS=30\r\nFILES=120\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n");
    EXPECT_EQ(clean.at("KOVRA/FORMS/FORM2.FRM"), "form 2");
}

// Failures that once ended in the success window or named another cause:
// each ends the run with its own message, the file named and the full
// disk (DOS error 39) in the log.
TEST_F(FaultedInstallations, AFullDiskAtTheseOperationsEndsWithTheirMessage) {
    const struct {
        const char* kind;
        const char* path;
        int message;
        const char* named;  // in the log's context line
    } cases[] = {
        {"mkdir", "C:\\KOVRA\\FORMS", 5, "FORMS"},
        {"write", "C:\\KOVRA\\~UN00000.TMP", 7, "KOVRA.LET"},
        {"write", "C:\\KOVRA\\FORMS\\~UN00001.TMP", 7, "FORMS.LET"},
        {"write", "C:\\KOVRA\\STAND55B.DBF", 2, "STAND55B.DBF"},
        {"create", "C:\\KOVRA\\FIRST.INS", 2, "FIRST.INS"},
        {"attributes", "C:\\AUTOEXEC.BAT", 2, "AUTOEXEC.BAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.path);
        std::size_t n = 0;
        while (n < ops.size() && !(ops[n].kind == c.kind && ops[n].path == c.path)) ++n;
        if (n == ops.size()) {
            // AUTOEXEC.BAT is hidden only where the file system keeps DOS
            // attributes.
            EXPECT_STREQ(c.kind, "attributes") << "the clean run has no such operation";
            continue;
        }
        fs::path dir = scratch->path / ("named-" + std::to_string(n + 1));
        fs::path c_drive = fresh_drive(dir);
        RunResult r = run(c_drive, dir / "work", {"KIT_TEST_FAIL_WRITE_OP=" + std::to_string(n + 1)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(shows_success(r));
        int error = 0;
        EXPECT_EQ(logged_error(c_drive, &error), c.message);
        EXPECT_EQ(error, 39);
        std::string log = read_file(c_drive / "INS_INFO.$$$");
        for (char& ch : log)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        EXPECT_NE(log.find(c.named), std::string::npos) << cp866::to_utf8(log);
    }
}


TEST_F(FaultedInstallations, AFullDiskAtEveryOperation) { report("full disk", try_every_point(Hook::disk_full)); }

TEST_F(FaultedInstallations, KilledAtEveryOperation) { report("kill", try_every_point(Hook::kill)); }

}  // namespace
