#include "CommandTable.h"

#include "Commands.h"

#include <iostream>

namespace lpt::cli {

namespace {

namespace command = lpt::command;

void listPorts(RegisterBackend& backend) {
    if (backend.ports().empty())
        std::cout << backend.unavailableReason() << '\n';
    for (const PortInfo& p : backend.ports())
        std::cout << p.name << '\t' << HexAddress(p.base) << '\t' << p.device << '\t'
                  << (p.accessible ? "accessible" : "not accessible: " + p.problem) << '\n';
}

constexpr CommandShape kCommands[] = {
    {"status", "", 0, 0,
     [](RegisterPortIo& io, const Arguments&) {
         std::cout << command::DriverStatus(io) << '\n' << io.DriverDetail() << '\n';
     }},
    {"ports", "", 0, 0, [](RegisterPortIo& io, const Arguments&) { listPorts(io.backend()); }},
    {"out", "ADDR BITS", 2, 0,
     [](RegisterPortIo& io, const Arguments& a) { command::DataNaarPoort(io, a[0], a[1]); }},
    {"in", "ADDR", 1, 0,
     [](RegisterPortIo& io, const Arguments& a) {
         const command::Reading r = command::PoortUitlezen(io, a[0]);
         std::cout << r.decimal << ' ' << r.binary << '\n';
     }},
    {"set", "ADDR BIT", 2, 0,
     [](RegisterPortIo& io, const Arguments& a) { command::SetBit(io, a[0], a[1]); }},
    {"clr", "ADDR BIT", 2, 0,
     [](RegisterPortIo& io, const Arguments& a) { command::ClrBit(io, a[0], a[1]); }},
    {"not", "ADDR BIT", 2, 0,
     [](RegisterPortIo& io, const Arguments& a) { command::NotPortBit(io, a[0], a[1]); }},
    {"get", "ADDR BIT", 2, 0,
     [](RegisterPortIo& io, const Arguments& a) {
         std::cout << command::GetPortBit(io, a[0], a[1]) << '\n';
     }},
    {"shr", "ADDR", 1, 0,
     [](RegisterPortIo& io, const Arguments& a) { command::RightPortShift(io, a[0]); }},
    {"shl", "ADDR", 1, 0,
     [](RegisterPortIo& io, const Arguments& a) { command::LeftPortShift(io, a[0]); }},
};

} // namespace

std::span<const CommandShape> PortCommands() {
    return kCommands;
}

} // namespace lpt::cli
