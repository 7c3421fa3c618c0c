// Cost per operation of PortIn and PortOut through our port layer against a
// bare loop of the same ppdev ioctls, measured in one run on a real (or
// emulated) port. Needs read and write access to the port's device file.
//
// Both sides need a claim on the port, and a second claim on a claimed port
// blocks, so the two never hold one at the same time: each round opens the
// layer, times it and closes it, then claims the device bare, times it and
// releases it. Each round gives a ratio of two measurements taken close
// together, and rounds alternate which side goes first, so that drift in
// the machine's speed falls on both alike; the median over the rounds is
// the figure.
//
// The fastest pulse train (pulse's edge schedule with every edge due at
// once, each edge one PPWDATA) is timed the same way against the bare loop of
// PPWDATA, as a rate: the goal is 0.9 of the bare loop's or better.
//
// The sampler behind watch and record is timed the same way against a bare
// loop of PPRSTATUS, without and with its looks at the interrupt count. With --lptport, `lptport
// record` itself runs as a child: for 0.5 s between two bare loops, for its samples per second
// against theirs, then for 1 s and for 10 s, for
// its peak memory (getrusage of the child), which must not grow with the
// length of a recording.

#include "Commands.h"
#include "Conversions.h"
#include "PinCommands.h"
#include "PortError.h"
#include "PortIo.h"
#include "PpdevBackend.h"
#include "RegisterPortIo.h"
#include "Sampler.h"
#include "TimedCommands.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Options {
    std::string device = "/dev/parport0";
    std::int32_t address = 0x378; // the data register of `device`
    int rounds = 31;
    long ops = 1000;       // per series and round
    double target = 1.1;   // reported against
    double maxRatio = 0.0; // fails above it; 0: never
    std::string lptport;   // runs `lptport record` when given
    std::string recordFile = "/tmp/bench.vcd";
    std::string recordDir;    // the records of the port's state; moved away to compare
    long maxGrowthKiB = 1024; // peak memory, 10 s against 1 s recording
    int recordRounds = 9;
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "ppdev_bench: %s\n", message.c_str());
    std::exit(1);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc)
            fail("option " + std::string(arg) + " needs a value");
        const char* value = argv[++i];
        if (arg == "--device")
            o.device = value;
        else if (arg == "--address")
            o.address = static_cast<std::int32_t>(std::strtol(value, nullptr, 0));
        else if (arg == "--rounds")
            o.rounds = std::atoi(value);
        else if (arg == "--ops")
            o.ops = std::atol(value);
        else if (arg == "--target")
            o.target = std::atof(value);
        else if (arg == "--max-ratio")
            o.maxRatio = std::atof(value);
        else if (arg == "--lptport")
            o.lptport = value;
        else if (arg == "--record-file")
            o.recordFile = value;
        else if (arg == "--record-dir")
            o.recordDir = value;
        else
            fail("unknown option " + std::string(arg) +
                 " (--device, --address, --rounds, --ops, --target, --max-ratio, --lptport, "
                 "--record-file)");
    }
    if (o.rounds < 1 || o.ops < 1)
        fail("--rounds and --ops must be at least 1");
    return o;
}

using Clock = std::chrono::steady_clock;

template <typename Body> double nsPerOp(long ops, Body body) {
    const auto start = Clock::now();
    for (long i = 0; i < ops; ++i)
        body(i);
    const std::chrono::duration<double, std::nano> spent = Clock::now() - start;
    return spent.count() / static_cast<double>(ops);
}

volatile int sink; // keeps the reads observable

struct Round {
    double layerIn, layerOut, bareIn, bareOut;
    double commandIn, commandOut;                 // the window's commands, conversions included
    double sampler, samplerEveryTime, bareStatus; // ns per sample
    double samplerIrq; // looking at the interrupt count too, as watch and record do
    double pulseEdge;  // ns per edge of the fastest pulse train
};

void timeLayer(const Options& o, Round& r) {
    const std::unique_ptr<lpt::PortIo> io = lpt::OpenSystemPorts();
    if (io->IsDriverInstalled() == 0)
        fail("the port layer reaches no port: " + io->DriverDetail());
    r.layerIn = nsPerOp(o.ops, [&](long) { sink = io->PortIn(o.address); });
    r.layerOut = nsPerOp(o.ops, [&](long i) { io->PortOut(o.address, int(i & 0xFF)); });
    const std::string port = lpt::HexAddress(static_cast<std::uint32_t>(o.address));
    r.commandIn = nsPerOp(o.ops, [&](long) {
        sink = static_cast<int>(lpt::command::PoortUitlezen(*io, port).binary.size());
    });
    r.commandOut =
        nsPerOp(o.ops, [&](long) { lpt::command::DataNaarPoort(*io, port, "01011010"); });
}

void bareIoctl(int fd, unsigned long request, void* arg, const char* name) {
    if (ioctl(fd, request, arg) != 0)
        fail(std::string(name) + " failed: " + std::strerror(errno));
}

void timeBare(const Options& o, Round& r) {
    const int fd = open(o.device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open " + o.device + ": " + std::strerror(errno));
    bareIoctl(fd, PPCLAIM, nullptr, "PPCLAIM");
    unsigned char byte = 0;
    r.bareIn = nsPerOp(o.ops, [&](long) {
        bareIoctl(fd, PPRDATA, &byte, "PPRDATA");
        sink = byte;
    });
    r.bareOut = nsPerOp(o.ops, [&](long i) {
        byte = static_cast<unsigned char>(i & 0xFF);
        bareIoctl(fd, PPWDATA, &byte, "PPWDATA");
    });
    ioctl(fd, PPRELEASE);
    close(fd);
}

class NoSink final : public lpt::SampleSink {
public:
    void begin(const lpt::Sample&) override {}
    void change(const lpt::Sample&) override {}
};

// Ends a sampler's run after about `ops` samples: it asks once every
// checkEvery samples.
long stopChecksLeft = 0;
bool stopAfterChecks() {
    return --stopChecksLeft < 0;
}

// Timed from outside like the bare loop, over the same number of samples.
double nsPerSample(const Options& o, unsigned checkEvery, bool interrupts = false) {
    lpt::RegisterPortIo io(std::make_unique<lpt::PpdevBackend>());
    const std::size_t port = io.portIndex(static_cast<std::int32_t>(o.address));
    lpt::MonotonicClock clock;
    NoSink sink;
    lpt::Sampler sampler(io.backend(), port, clock, {checkEvery, interrupts});
    stopChecksLeft = o.ops / checkEvery;
    const auto start = Clock::now();
    const lpt::SampleRun run = sampler.run(sink, std::nullopt, stopAfterChecks);
    const std::chrono::duration<double, std::nano> spent = Clock::now() - start;
    return spent.count() / static_cast<double>(run.samples);
}

bool never() {
    return false;
}

// pulse's own train on D0, 1 ns pulses one every 2 ns: every edge is late
// as soon as it is due, so the schedule writes them as fast as it can.
void timePulseTrain(const Options& o, Round& r) {
    lpt::RegisterPortIo io(std::make_unique<lpt::PpdevBackend>());
    const std::size_t port = io.portIndex(static_cast<std::int32_t>(o.address));
    lpt::PinTrain train(io.backend(), port, *lpt::connector::FindPin(2));
    lpt::MonotonicClock clock;
    const auto pulses = static_cast<std::uint64_t>(std::max(1L, o.ops / 2));
    const auto start = Clock::now();
    const lpt::edges::Report report = train.pulses(clock, 1, pulses, 2, never);
    const std::chrono::duration<double, std::nano> spent = Clock::now() - start;
    r.pulseEdge = spent.count() / static_cast<double>(report.edges);
}

void timeSampler(const Options& o, Round& r) {
    r.sampler = nsPerSample(o, lpt::Sampler::Options{}.checkEvery);
    r.samplerEveryTime = nsPerSample(o, 1);
    r.samplerIrq = nsPerSample(o, lpt::Sampler::Options{}.checkEvery, true);
}

// A bare PPRSTATUS loop on a claim of its own: ns per ioctl over `ops`, or
// over `seconds` when that is above zero.
double bareStatus(const Options& o, long ops, double seconds = 0) {
    const int fd = open(o.device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open " + o.device + ": " + std::strerror(errno));
    bareIoctl(fd, PPCLAIM, nullptr, "PPCLAIM");
    unsigned char status = 0;
    const auto read = [&](long) {
        bareIoctl(fd, PPRSTATUS, &status, "PPRSTATUS");
        sink = status;
    };
    double ns = 0;
    if (seconds <= 0) {
        ns = nsPerOp(ops, read);
    } else {
        long done = 0;
        const auto start = Clock::now();
        std::chrono::duration<double> spent{};
        do {
            for (long i = 0; i < ops; ++i)
                read(i);
            done += ops;
            spent = Clock::now() - start;
        } while (spent.count() < seconds);
        ns = spent.count() * 1e9 / static_cast<double>(done);
    }
    ioctl(fd, PPRELEASE);
    close(fd);
    return ns;
}

// A bare loop that reads the status once every `period` ns at fixed times
// on the monotonic clock, on a claim of its own, for `seconds`: the
// processor time it took, as a share of the wall time. The floor of what
// sampling at that period costs on this machine, whatever program does it.
double bareSampling(const Options& o, long period, double seconds) {
    const int fd = open(o.device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open " + o.device + ": " + std::strerror(errno));
    bareIoctl(fd, PPCLAIM, nullptr, "PPCLAIM");
    const auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
    };
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    const auto wallStart = Clock::now();
    const double cpuStart = cpu();
    const long samples = static_cast<long>(seconds * 1e9 / static_cast<double>(period));
    unsigned char status = 0;
    for (long i = 0; i < samples; ++i) {
        due.tv_nsec += period;
        while (due.tv_nsec >= 1'000'000'000) {
            due.tv_nsec -= 1'000'000'000;
            ++due.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
        }
        bareIoctl(fd, PPRSTATUS, &status, "PPRSTATUS");
        sink = status;
    }
    const double used = cpu() - cpuStart;
    const std::chrono::duration<double, std::nano> wall = Clock::now() - wallStart;
    ioctl(fd, PPRELEASE);
    close(fd);
    return used / wall.count();
}

// lptport with `arguments` as a child, its output discarded.
pid_t spawnQuiet(const Options& o, std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "lptport");
    arguments.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0)
        fail(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execv(o.lptport.c_str(), const_cast<char* const*>(arguments.data()));
        _exit(127);
    }
    return child;
}

// The processor time, in ns, the kernel has given process `pid` so far
// (the first field of its schedstat; exact, not sampled at ticks).
double runTime(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/schedstat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr)
        fail("cannot read " + path);
    unsigned long long ns = 0;
    const int got = std::fscanf(f, "%llu", &ns);
    std::fclose(f);
    if (got != 1)
        fail("cannot read " + path);
    return static_cast<double>(ns);
}

// `lptport wait` on Select (pin 13, which stays high here) going low, never
// met, at `every`: its processor time over `seconds` once it holds the port
// (a second after its start), as a share of the wall time.
double waitSampling(const Options& o, const char* every, double seconds) {
    const std::string address = lpt::HexAddress(static_cast<std::uint32_t>(o.address));
    const std::string timeout = std::to_string(seconds + 3);
    const pid_t child =
        spawnQuiet(o, {"wait", "--every", every, address.c_str(), "13", "low", timeout.c_str()});
    const timespec settle{1, 0};
    nanosleep(&settle, nullptr);
    const double before = runTime(child);
    const auto wallStart = Clock::now();
    const timespec span{
        static_cast<time_t>(seconds),
        static_cast<long>((seconds - static_cast<double>(static_cast<time_t>(seconds))) * 1e9)};
    nanosleep(&span, nullptr);
    const double after = runTime(child);
    const std::chrono::duration<double, std::nano> wall = Clock::now() - wallStart;
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    return (after - before) / wall.count();
}

struct Recorded {
    double samplesPerSecond = 0;
    long peakKiB = 0;
};

// lptport record as a child process, its summary read from its standard
// error and its peak memory from the kernel.
Recorded runRecord(const Options& o, const char* seconds) {
    int err[2];
    if (pipe(err) != 0)
        fail(std::string("pipe: ") + std::strerror(errno));
    const std::string address = lpt::HexAddress(static_cast<std::uint32_t>(o.address));
    const pid_t child = fork();
    if (child < 0)
        fail(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        dup2(err[1], STDERR_FILENO);
        close(err[0]);
        close(err[1]);
        execl(o.lptport.c_str(), "lptport", "record", address.c_str(), seconds,
              o.recordFile.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(err[0]);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("lptport record " + std::string(seconds) + " failed: " + text);
    unsigned long long samples = 0;
    double duration = 0;
    if (std::sscanf(text.c_str(), "%llu samples in %lf s", &samples, &duration) != 2 ||
        duration <= 0)
        fail("cannot read the summary of lptport record: " + text);
    return {static_cast<double>(samples) / duration, usage.ru_maxrss};
}

// One whole `lptport in` run as a child, output discarded: wall time in ns.
double runIn(const Options& o) {
    const std::string address = lpt::HexAddress(static_cast<std::uint32_t>(o.address));
    const auto start = Clock::now();
    const pid_t child = spawnQuiet(o, {"in", address.c_str()});
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("lptport in failed");
    const std::chrono::duration<double, std::nano> spent = Clock::now() - start;
    return spent.count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    std::vector<Round> rounds(static_cast<std::size_t>(o.rounds));
    try {
        Round warmUp{};
        timeLayer(o, warmUp);
        timeBare(o, warmUp);
        timeSampler(o, warmUp);
        timePulseTrain(o, warmUp);
        for (std::size_t i = 0; i < rounds.size(); ++i) {
            Round& r = rounds[i];
            if (i % 2 == 0) {
                timeLayer(o, r);
                timeBare(o, r);
                timeSampler(o, r);
                timePulseTrain(o, r);
                r.bareStatus = bareStatus(o, o.ops);
            } else {
                r.bareStatus = bareStatus(o, o.ops);
                timePulseTrain(o, r);
                timeSampler(o, r);
                timeBare(o, r);
                timeLayer(o, r);
            }
        }
    } catch (const lpt::PortError& e) {
        fail(std::string("port error: ") + e.what());
    }

    auto medianOf = [&](auto value) {
        std::vector<double> v;
        for (const Round& r : rounds)
            v.push_back(value(r));
        return median(v);
    };
    struct Line {
        const char* operation;
        double layer, bare, ratio;
    };
    const Line lines[] = {
        {"PortIn", medianOf([](const Round& r) { return r.layerIn; }),
         medianOf([](const Round& r) { return r.bareIn; }),
         medianOf([](const Round& r) { return r.layerIn / r.bareIn; })},
        {"PortOut", medianOf([](const Round& r) { return r.layerOut; }),
         medianOf([](const Round& r) { return r.bareOut; }),
         medianOf([](const Round& r) { return r.layerOut / r.bareOut; })},
        {"Sample", medianOf([](const Round& r) { return r.sampler; }),
         medianOf([](const Round& r) { return r.bareStatus; }),
         medianOf([](const Round& r) { return r.sampler / r.bareStatus; })},
    };
    std::printf("%d rounds of %ld operations each; medians over the rounds\n", o.rounds, o.ops);
    bool within = true;
    for (const Line& l : lines) {
        std::printf("%-8s layer %8.1f ns/op   bare ioctl %8.1f ns/op   ratio %.3f (%s %.2f)\n",
                    l.operation, l.layer, l.bare, l.ratio, l.ratio <= o.target ? "within" : "ABOVE",
                    o.target);
        if (o.maxRatio > 0 && l.ratio > o.maxRatio)
            within = false;
    }
    // What the conversions add to a command on a real port: informative only.
    const double commandIn = medianOf([](const Round& r) { return r.commandIn / r.layerIn; });
    const double commandOut = medianOf([](const Round& r) { return r.commandOut / r.layerOut; });
    std::printf("Poort Uitlezen command %.3f times PortIn; Data naar Poort command %.3f times "
                "PortOut\n",
                commandIn, commandOut);
    // The sampler against PPRSTATUS, as a sample rate: the goal is 0.9 or better.
    const double samplerRate = medianOf([](const Round& r) { return r.bareStatus / r.sampler; });
    const double everyTimeRate =
        medianOf([](const Round& r) { return r.bareStatus / r.samplerEveryTime; });
    std::printf("Sampler %.0f samples/s, %.3f times a bare PPRSTATUS loop's rate (clock read "
                "every %u samples); %.3f when it reads the clock on every sample\n",
                1e9 / lines[2].layer, samplerRate, lpt::Sampler::Options{}.checkEvery,
                everyTimeRate);
    const double irqRate = medianOf([](const Round& r) { return r.bareStatus / r.samplerIrq; });
    std::printf("Sampler with interrupt checks %.3f times a bare PPRSTATUS loop's rate (%s 0.90)\n",
                irqRate, irqRate >= 0.9 ? "reaches" : "BELOW");

    // The fastest pulse train against a bare PPWDATA loop, as a rate.
    const double trainRate = medianOf([](const Round& r) { return r.bareOut / r.pulseEdge; });
    std::printf("pulse train, fastest: %.0f edges/s, %.3f times a bare PPWDATA loop's rate (%s "
                "0.90)\n",
                1e9 / medianOf([](const Round& r) { return r.pulseEdge; }), trainRate,
                trainRate >= 0.9 ? "reaches" : "BELOW");

    if (!o.lptport.empty()) {
        try {
            // The rate, each recording between two bare loops of half its
            // length, so that a change in the host's load during a round
            // falls on both sides alike.
            std::vector<double> ratios;
            std::vector<double> recordRates;
            for (int i = 0; i < o.recordRounds; ++i) {
                const double before = 1e9 / bareStatus(o, o.ops, 0.25);
                const double recordRate = runRecord(o, "0.5").samplesPerSecond;
                const double after = 1e9 / bareStatus(o, o.ops, 0.25);
                ratios.push_back(recordRate / ((before + after) / 2));
                recordRates.push_back(recordRate);
            }
            const double recordRatio = median(ratios);
            std::printf("lptport record %.0f samples/s, %.3f times a bare PPRSTATUS loop's rate "
                        "(%s 0.90; median of %d recordings of 0.5 s)\n",
                        median(recordRates), recordRatio, recordRatio >= 0.9 ? "reaches" : "BELOW",
                        o.recordRounds);
            // A wait that sleeps between readings, against the bare loop at
            // the same period: what sampling costs here at all, and what
            // lptport adds to it.
            for (const auto& [every, period] :
                 {std::pair<const char*, long>{"1ms", 1'000'000}, {"10ms", 10'000'000}}) {
                const double bare = bareSampling(o, period, 3);
                const double wait = waitSampling(o, every, 3);
                std::printf("sampling every %s: lptport wait %.2f %% of the processor, a bare "
                            "clock_nanosleep and PPRSTATUS loop %.2f %%\n",
                            every, wait * 100, bare * 100);
            }
            // The memory: a recording ten times as long.
            const Recorded short_ = runRecord(o, "1");
            const Recorded long_ = runRecord(o, "10");
            std::printf("lptport record peak memory: %ld KiB for 1 s, %ld KiB for 10 s, %+ld KiB "
                        "(%s %ld KiB)\n",
                        short_.peakKiB, long_.peakKiB, long_.peakKiB - short_.peakKiB,
                        long_.peakKiB - short_.peakKiB <= o.maxGrowthKiB ? "within" : "ABOVE",
                        o.maxGrowthKiB);
            if (long_.peakKiB - short_.peakKiB > o.maxGrowthKiB) {
                std::printf("FAIL: a 10 s recording takes more memory than a 1 s one\n");
                return 1;
            }

            // A whole run with the record read and written back, against one
            // where there is no place for records (as before they existed),
            // in alternating pairs.
            if (!o.recordDir.empty()) {
                const std::string away = o.recordDir + ".away";
                std::vector<double> with, without, ratios;
                for (int i = 0; i < 15; ++i) {
                    const double a = runIn(o);
                    if (rename(o.recordDir.c_str(), away.c_str()) != 0)
                        fail("cannot move " + o.recordDir + " away: " + std::strerror(errno));
                    const double b = runIn(o);
                    if (rename(away.c_str(), o.recordDir.c_str()) != 0)
                        fail("cannot put " + o.recordDir + " back: " + std::strerror(errno));
                    with.push_back(a);
                    without.push_back(b);
                    ratios.push_back(a / b);
                }
                std::printf("lptport in, whole run: %.2f ms with the record, %.2f ms without a "
                            "place for records, ratio %.3f (median of 15 pairs)\n",
                            median(with) / 1e6, median(without) / 1e6, median(ratios));
            }

            // The window's live reading: a claim, the record put back, the three
            // registers, the release; twenty a second.
            {
                const std::unique_ptr<lpt::PortIo> shared = lpt::OpenSystemPorts(true);
                const std::string port = lpt::HexAddress(static_cast<std::uint32_t>(o.address));
                std::vector<double> each;
                for (int i = 0; i < 9; ++i)
                    each.push_back(nsPerOp(100, [&](long) {
                        const lpt::PortWork work(*shared, false);
                        sink = lpt::pins::ReadPort(*shared, port).registers.status;
                    }));
                std::printf("window reading with its own claim: %.1f us; at 20 a second %.2f %% of "
                            "one core\n",
                            median(each) / 1e3, median(each) * 20 / 1e9 * 100);
            }
        } catch (const lpt::PortError& e) {
            fail(std::string("port error: ") + e.what());
        }
    }
    // A figure to read, not a verdict: an emulated core on a loaded host
    // moves these ratios far more than the layer does.
    if (!within)
        std::printf("note: the layer costs more than %.2f times the bare ioctl in this run\n",
                    o.maxRatio);
    return 0;
}
