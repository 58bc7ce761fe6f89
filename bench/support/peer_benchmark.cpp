// Comparisons against a peer on top of Google Benchmark: the rounds, the
// medians, the one-line report, and the quiet standard output.
#include "support/peer_benchmark.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <utility>

extern char** environ;

namespace bench {
namespace {

struct Outcome {
    double ours = 0;   // seconds, median
    double peer = 0;   // seconds, median
    double ratio = 0;  // median of the rounds' ratios
    int rounds = 0;
    std::string peer_name;
    std::string note;
};

// By benchmark name, filled by the comparison, printed by the reporter.
std::map<std::string, Outcome>& outcomes() {
    static std::map<std::string, Outcome> all;
    return all;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// Seconds taken by the side's run after its untimed preparation, or a
// negative figure when either failed.
double timed(const Side& side) {
    if (side.prepare && !side.prepare()) return -1;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = side.run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return ok ? took.count() : -1;
}

void run_comparison(const Comparison& c, benchmark::State& state) {
    // One untimed round of each first: caches filled, data made.
    if (timed(c.ours) < 0 || timed(c.peer) < 0) {
        state.SkipWithError((c.ours.name + " or " + c.peer.name + " failed").c_str());
        for (auto _ : state) {
        }
        return;
    }
    std::vector<double> ours, peer, ratios;
    bool ours_first = true;
    for (auto _ : state) {
        double o, p;
        if (ours_first) {
            o = timed(c.ours);
            p = timed(c.peer);
        } else {
            p = timed(c.peer);
            o = timed(c.ours);
        }
        ours_first = !ours_first;
        if (o < 0 || p < 0) {
            state.SkipWithError(((o < 0 ? c.ours.name : c.peer.name) + " failed").c_str());
            break;
        }
        state.SetIterationTime(o);
        ours.push_back(o);
        peer.push_back(p);
        ratios.push_back(p > 0 ? o / p : 0);
    }
    Outcome& out = outcomes()[c.what];
    out = {median(ours), median(peer), median(ratios), static_cast<int>(ours.size()), c.peer.name,
           c.note ? c.note() : std::string()};
    state.counters["ours_s"] = out.ours;
    state.counters["peer_s"] = out.peer;
    state.counters["ratio"] = out.ratio;
    state.SetLabel("vs " + c.peer.name);
}

std::string duration_text(double seconds) {
    char text[32];
    if (seconds < 1e-3)
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    else if (seconds < 1)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

// Prints the one line of each comparison to the saved standard output.
class PeerReporter : public benchmark::BenchmarkReporter {
public:
    explicit PeerReporter(std::FILE* out) : out_(out) {}
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            // The function's name is the comparison's "what" (the full name
            // adds the iteration count and the time kind).
            const std::string& name = run.run_name.function_name;
            if (run.error_occurred) {
                failed_ = true;
                std::fprintf(out_, "%-52s FAILED: %s\n", name.c_str(), run.error_message.c_str());
                continue;
            }
            const Outcome& o = outcomes()[name];
            std::fprintf(out_, "%-52s %10s  vs %-32s %10s  ratio %5.2f%s%s\n", name.c_str(),
                         duration_text(o.ours).c_str(), o.peer_name.c_str(), duration_text(o.peer).c_str(),
                         o.ratio, o.note.empty() ? "" : "  ", o.note.c_str());
        }
        std::fflush(out_);
    }
    bool failed() const { return failed_; }

private:
    std::FILE* out_;
    bool failed_ = false;
};

std::vector<Comparison>& registered() {
    static std::vector<Comparison> all;
    return all;
}

}  // namespace

void compare(Comparison c) {
    const std::string what = c.what;
    const int rounds = c.rounds;
    registered().push_back(std::move(c));
    const std::size_t index = registered().size() - 1;
    benchmark::RegisterBenchmark(what.c_str(), [index](benchmark::State& state) {
        run_comparison(registered()[index], state);
    })->UseManualTime()->Iterations(rounds)->Unit(benchmark::kMillisecond);
}

bool run_quietly(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int bench_main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    // The results keep the real standard output; the code under test and
    // the programs it starts write to /dev/null instead.
    std::fflush(stdout);
    const int results_fd = dup(STDOUT_FILENO);
    std::FILE* results = results_fd >= 0 ? fdopen(results_fd, "w") : nullptr;
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (!results || null_fd < 0 || dup2(null_fd, STDOUT_FILENO) < 0) {
        std::perror("benchmark output");
        return 1;
    }
    close(null_fd);
    PeerReporter reporter(results);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fclose(results);
    return reporter.failed() ? 1 : 0;
}

}  // namespace bench
