// Starts two window programs turn about until each has shown its window, and
// compares their start-up time and peak memory.
//   startup_bench PROGRAM [ARGS...] -- BASELINE [ARGS...]
// Both must end by themselves once shown (LPTTEST_QUIT_WHEN_SHOWN is set for
// them). Exits 1 when PROGRAM needs more than 1.25 times the baseline's time
// or memory.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 15;
constexpr double kLimit = 1.25;

struct Sample {
    double ms;
    long peakKiB;
};

Sample Run(const std::vector<char*>& argv) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        execvp(argv[0], argv.data());
        std::perror(argv[0]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("wait4");
        std::exit(2);
    }
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not end cleanly (status %d)\n", argv[0], status);
        std::exit(2);
    }
    return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss};
}

template <typename T> T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> program;
    std::vector<char*> baseline;
    bool second = false;
    for (int i = 1; i < argc; ++i) {
        if (!second && std::string(argv[i]) == "--")
            second = true;
        else
            (second ? baseline : program).push_back(argv[i]);
    }
    if (program.empty() || baseline.empty()) {
        std::fprintf(stderr, "usage: startup_bench PROGRAM [ARGS...] -- BASELINE [ARGS...]\n");
        return 2;
    }
    program.push_back(nullptr);
    baseline.push_back(nullptr);
    setenv("LPTTEST_QUIT_WHEN_SHOWN", "1", 1);

    // One unmeasured start each fills the caches for both alike.
    Run(program);
    Run(baseline);
    std::vector<double> programMs, baselineMs;
    std::vector<long> programKiB, baselineKiB;
    for (int i = 0; i < kRuns; ++i) {
        const Sample p = Run(program);
        const Sample b = Run(baseline);
        programMs.push_back(p.ms);
        programKiB.push_back(p.peakKiB);
        baselineMs.push_back(b.ms);
        baselineKiB.push_back(b.peakKiB);
    }

    const double pMs = Median(programMs), bMs = Median(baselineMs);
    const long pKiB = Median(programKiB), bKiB = Median(baselineKiB);
    const double timeRatio = pMs / bMs;
    const double memoryRatio = static_cast<double>(pKiB) / static_cast<double>(bKiB);
    std::printf("%-14s %12s %14s\n", "median of 15", "until shown", "peak memory");
    std::printf("%-14s %9.1f ms %10ld KiB\n", "lpttest", pMs, pKiB);
    std::printf("%-14s %9.1f ms %10ld KiB\n", "bare window", bMs, bKiB);
    std::printf("%-14s %12.2f %14.2f   (limit %.2f)\n", "ratio", timeRatio, memoryRatio, kLimit);
    const bool ok = timeRatio <= kLimit && memoryRatio <= kLimit;
    std::printf("%s\n", ok ? "within the limit" : "OVER THE LIMIT");
    return ok ? 0 : 1;
}
