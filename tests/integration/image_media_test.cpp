// Diskette images through the real program: a kit read from an image made
// by kitpack image, an image drive refusing the log, files that are no
// image refused at the start with status 2, and the private directory of
// the unpacked images gone however the program ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/kit_files.h"
#include "support/mtools_image.h"

namespace {

using namespace kit_test;

const Lines test_kit = {
    description_signature, "TEST KIT", "900", "600", "4", "stand55b.dbf",
    "1", "start.exe",
    "2", "\\KOVRA", "data.let", "1", "16384",
    "0", "mode", "srv.del", "none"};

// Typed over the default C:\KOVRA\ (0x2B5C is the backslash key).
const char* const to_drive_d = "\"d:\" 0x2B5C \"kovra\" Enter Enter\n";

bool any_screen_shows(const RunResult& r, const std::string& utf8) {
    for (const auto& s : r.screens())
        if (s.find(utf8) != std::string::npos) return true;
    return false;
}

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
    bool empty() const { return fs::is_empty(dir.path); }
    // Waits up to ten seconds for pred.
    template <class Pred>
    static bool eventually(Pred pred) {
        for (int i = 0; i < 1000; ++i) {
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pred();
    }
    bool holds_unpacked_file(const std::string& name) const {
        for (const auto& e : fs::recursive_directory_iterator(dir.path))
            if (e.path().filename() == name) return true;
        return false;
    }
};

int kitpack_image(const fs::path& dir, const fs::path& image, const std::string& size = "1440") {
    return run_tool({KIT_KITPACK_BINARY, "image", dir.string(), image.string(), "--size", size});
}

TEST(ImageMedia, TheKitIsReadFromAnImageAndAnImageTargetRefusesTheLog) {
    PrivateTmp tmp;
    TempDir kit, c, work;
    write_kit(kit / "disk1", test_kit);
    ASSERT_EQ(kitpack_image(kit / "disk1", kit / "disk1.img"), 0);
    // D: is a diskette made by mtools itself, with a label.
    ASSERT_TRUE(MtoolsImage(kit / "d.img", kit / "scratch", 720, "TARGET").put("OLD.TXT", "old").ok());

    RunResult r = run_start({"--drive", "A:=" + (kit / "disk1.img").string(), "--drive", "C:=" + c.path.string(),
                             "--drive", "D:=" + (kit / "d.img").string()},
                            to_drive_d, work.path);
    EXPECT_TRUE(any_screen_shows(r, "Куда устанавливать : C:\\KOVRA ")) << r.err;
    // The image drive is write-protected: the log goes to C:.
    EXPECT_TRUE(fs::exists(c / "INS_INFO.$$$")) << r.err;
    EXPECT_TRUE(tmp.empty());
    EXPECT_EQ(kit_test::read_file(kit / "d.img").size(), 737280u);
}

TEST(ImageMedia, AFileThatIsNoImageIsRefusedAtTheStartWithStatus2) {
    PrivateTmp tmp;
    TempDir kit, work;
    write_kit(kit / "disk1", test_kit);
    ASSERT_EQ(kitpack_image(kit / "disk1", kit / "disk1.img"), 0);
    std::string image = kit_test::read_file(kit / "disk1.img");
    write_file(kit / "short.img", image.substr(0, image.size() / 2));
    write_file(kit / "readme.txt", "This is no diskette.\n");
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {{"short.img", "truncated"}, {"readme.txt", "too small"}};
    for (const auto& c : cases) {
        RunResult r = run_start({"--drive", "A:=" + (kit / "disk1.img").string(), "--drive",
                                 "A:=" + (kit / c.file).string()},
                                "Enter\n", work.path);
        EXPECT_EQ(r.status, 2) << c.file;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("start: drive A: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find((kit / c.file).string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_TRUE(tmp.empty()) << c.file;
    }
}

// The program is stopped by a signal while it waits, its images unpacked:
// reading its key script from a pipe that never ends.
TEST(ImageMedia, TheUnpackedImagesGoWhenASignalEndsTheProgram) {
    TempDir kit, work;
    write_kit(kit / "disk1", test_kit);
    ASSERT_EQ(kitpack_image(kit / "disk1", kit / "disk1.img"), 0);
    fs::path fifo = work / "keys";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (int sig : {SIGTERM, SIGINT, SIGKILL}) {
        PrivateTmp tmp;
        pid_t pid = fork();
        if (pid == 0) {
            int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            execl(KIT_START_BINARY, KIT_START_BINARY, "--screen", "none", "--drive",
                  ("A:=" + (kit / "disk1.img").string()).c_str(), "--keys", fifo.c_str(), nullptr);
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(PrivateTmp::eventually([&] { return tmp.holds_unpacked_file("KIT.###"); })) << sig;
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
        EXPECT_TRUE(PrivateTmp::eventually([&] { return tmp.empty(); })) << "signal " << sig;
    }
}

}  // namespace
