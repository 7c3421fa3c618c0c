#include "CommandTable.h"

#include "Connector.h"
#include "PinCommands.h"

#include <iostream>

namespace lpt::cli {

namespace {

constexpr CommandShape kCommands[] = {
    {"pins", "ADDR", 1, 0,
     [](RegisterPortIo& io, const Arguments& a) {
         std::cout << pins::PinLines(pins::ReadPort(io, a[0]));
     }},
    {"pin", "ADDR N", 2, 0,
     [](RegisterPortIo& io, const Arguments& a) {
         std::cout << pins::LevelWord(pins::PinLevel(io, a[0], a[1])) << '\n';
     }},
    {"drive", "ADDR N LEVEL", 3, 0,
     [](RegisterPortIo& io, const Arguments& a) {
         pins::DrivePin(io, a[0], a[1], *pins::ParseDrive(a[2]));
     },
     [](const Arguments& a) -> std::string {
         if (pins::ParseDrive(a[2]))
             return {};
         return "'drive' takes the level high, low or toggle, not '" + std::string(a[2]) + "'";
     }},
};

} // namespace

std::span<const CommandShape> PinCommands() {
    return kCommands;
}

} // namespace lpt::cli
