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

#include "Commands.h"
#include "PortError.h"
#include "PortIo.h"
#include "PpdevBackend.h"
#include "RegisterPortIo.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    std::string device = "/dev/parport0";
    std::int32_t address = 0x378; // the data register of `device`
    int rounds = 31;
    long ops = 1000;       // per series and round
    double target = 1.1;   // reported against
    double maxRatio = 0.0; // fails above it; 0: never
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
        else
            fail("unknown option " + std::string(arg) +
                 " (--device, --address, --rounds, --ops, --target, --max-ratio)");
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
    double commandIn, commandOut; // the window's commands, conversions included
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
        for (std::size_t i = 0; i < rounds.size(); ++i) {
            if (i % 2 == 0) {
                timeLayer(o, rounds[i]);
                timeBare(o, rounds[i]);
            } else {
                timeBare(o, rounds[i]);
                timeLayer(o, rounds[i]);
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
    if (!within) {
        std::printf("FAIL: the layer costs more than %.2f times the bare ioctl\n", o.maxRatio);
        return 1;
    }
    return 0;
}
