// Starts two window programs turn about until each has shown its window, and
// compares their start-up time and peak memory.
//   startup_bench PROGRAM [ARGS...] -- BASELINE [ARGS...]
// Both must end by themselves once shown (LPTTEST_QUIT_WHEN_SHOWN is set for
// them). The runs are interleaved, and which of the two starts first changes
// every round, so that a machine growing busier or a cache warming up weighs
// on both alike; each round gives one ratio of time and one of memory, and
// their median and spread are reported. Exits 1 when a median ratio is above
// the limit.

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
constexpr double kLimit = 1.03;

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

// The median, the quartiles and the extremes of `values`.
struct Spread {
    double min, low, median, high, max;
};
Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return {values.front(), values[n / 4], values[n / 2], values[(3 * n) / 4], values.back()};
}

void PrintRatio(const char* name, const Spread& s) {
    std::printf("%-16s median %.3f   quartiles %.3f-%.3f   range %.3f-%.3f\n", name, s.median,
                s.low, s.high, s.min, s.max);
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
    std::vector<double> timeRatios, memoryRatios;
    for (int i = 0; i < kRuns; ++i) {
        Sample p{}, b{};
        if (i % 2 == 0) {
            p = Run(program);
            b = Run(baseline);
        } else {
            b = Run(baseline);
            p = Run(program);
        }
        programMs.push_back(p.ms);
        programKiB.push_back(p.peakKiB);
        baselineMs.push_back(b.ms);
        baselineKiB.push_back(b.peakKiB);
        timeRatios.push_back(p.ms / b.ms);
        memoryRatios.push_back(static_cast<double>(p.peakKiB) / static_cast<double>(b.peakKiB));
    }

    std::printf("%-14s %12s %14s\n", "median of 15", "until shown", "peak memory");
    std::printf("%-14s %9.1f ms %10ld KiB\n", "program", Median(programMs), Median(programKiB));
    std::printf("%-14s %9.1f ms %10ld KiB\n", "yardstick", Median(baselineMs), Median(baselineKiB));
    const Spread time = SpreadOf(timeRatios), memory = SpreadOf(memoryRatios);
    std::printf("ratio per round, program / yardstick (limit %.2f on the medians):\n", kLimit);
    PrintRatio("  time", time);
    PrintRatio("  peak memory", memory);
    const bool ok = time.median <= kLimit && memory.median <= kLimit;
    std::printf("%s\n", ok ? "within the limit" : "OVER THE LIMIT");
    return ok ? 0 : 1;
}
