// lptport doctor's checks on a fixture tree laid out as a desktop's /sys and
// /proc: thirty PCI functions, a modules.alias of Debian's size, firmware
// devices, a USB printer adapter and one port. Runs them N times and prints
// each run's time.
//   doctor_bench [RUNS]

#include "Doctor.h"
#include "FixtureSystem.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

// Builds the fixture tree and its device nodes once, then times the examination and the formatting
// of its report together, run after run, over that one tree. Wall and processor times go into
// separate vectors that are sorted only after the last run, so the medians and the slowest run are
// read straight from their places. RUNS defaults to 100, and the byte figure printed is the mean
// size of a report.
int main(int argc, char** argv) {
    using lpt::test::FixtureSystem;
    const int runs = argc > 1 ? std::atoi(argv[1]) : 100;
    lpt::test::FixtureTree tree;
    FixtureSystem system(tree.root());
    tree.modules({"parport", "parport_pc", "ppdev", "lp"});
    tree.port("parport0", 0x378);
    system.nodes["/dev/parport0"] = FixtureSystem::Node(S_IFCHR | 0660, 0, FixtureSystem::kLp);
    tree.pnp("00:05", "PNP0400", "state = active\nio 0x378-0x37f\nio 0x778-0x77f\nirq 7\n");
    // The letter keeps the twelve names apart where the digit repeats: i = 1 gives 00:01b and i =
    // 11 gives 00:01l.
    for (int i = 0; i < 12; ++i)
        tree.pnp("00:0" + std::to_string(i % 10) + std::string(1, char('a' + i)), "PNP0c02",
                 "state = active\nio 0x4d0-0x4d1\n");
    std::string aliases;
    char line[128];
    // Vendors run from 0x1000 to 0x1383, so none of these lines names the 0x8086 of the PCI
    // functions below. For example, i = 3000 gives vendor 0000112C, device 00000BB8 and module0.
    for (int i = 0; i < 25000; ++i) {
        std::snprintf(line, sizeof line, "alias pci:v%08Xd%08Xsv*sd*bc*sc*i* module%d\n",
                      0x1000 + i % 900, i, i % 3000);
        aliases += line;
    }
    aliases += "alias pci:v00009710d00009835sv00001000sd00000012bc*sc*i* parport_serial\n";
    tree.write(std::string("/lib/modules/") + FixtureSystem::kRelease + "/modules.alias", aliases);
    for (int i = 0; i < 30; ++i) {
        std::snprintf(line, sizeof line, "0000:%02x:00.0", i);
        // The address stays in the first 64 bytes while the modalias goes into the second 64,
        // because both are passed to tree.pci together.
        std::snprintf(line + 64, 64, "pci:v00008086d%08Xsv00008086sd00000000bc06sc04i00", i);
        tree.pci(line, i == 7 ? "0x070101" : "0x060400", "0x8086", "0x1234",
                 "0x000000000000e000 0x000000000000e01f 0x0000000000040101\n"
                 "0x00000000fe000000 0x00000000fe000fff 0x0000000000040200\n",
                 line + 64, i == 7 ? "" : "pcieport");
    }
    tree.usbPrinter("lp0", "067b", "2305");
    tree.write("/proc/devices", "Character devices:\n  1 mem\n 99 ppdev\n180 usb\n");
    system.nodes["/run/lpttest"] =
        FixtureSystem::Node(S_IFDIR | S_ISGID | 0770, 0, FixtureSystem::kLp);

    // Wall time, and the processor time this process spent, which a loaded
    // machine inflates less.
    const auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    };
    std::vector<double> wall;
    std::vector<double> processor;
    std::size_t bytes = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double startCpu = cpu();
        const lpt::doctor::Report report = lpt::doctor::Examine(system);
        bytes += lpt::doctor::Format(report).size();
        // The processor clock is read inside the wall clock's two readings, at the start as at the
        // end.
        processor.push_back(cpu() - startCpu);
        wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(wall.begin(), wall.end());
    std::sort(processor.begin(), processor.end());
    // With 100 sorted runs, index 50 is the upper of the two middle values.
    std::printf("doctor on a fixture tree, %d runs: median %.2f ms (processor %.2f ms), slowest "
                "%.2f ms (%zu bytes of report)\n",
                runs, wall[wall.size() / 2], processor[processor.size() / 2], wall.back(),
                bytes / static_cast<std::size_t>(runs));
}
