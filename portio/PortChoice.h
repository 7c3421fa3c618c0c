#pragma once

// Which ports a program works on, as its command line chose them: the
// machine's, or the built-in virtual port with what is fitted to it. Both
// programs read the option and open the ports here.

#include "RegisterPortIo.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lpt {

class VirtualPrinter;

enum class PortChoice {
    System,   // the machine's ports, through ppdev
    Virtual,  // a port at $378 with nothing attached
    Loopback, // the same with the standard loopback plug fitted
    Printer,  // the same with a printer attached
};

inline bool IsVirtual(PortChoice choice) {
    return choice != PortChoice::System;
}

// "--virtual", "--virtual=loopback" or "--virtual=printer". Nothing for a
// word that is no --virtual option; a UsageError-worthy text in `error` for
// one with a wrong value.
struct VirtualOption {
    std::optional<PortChoice> choice;
    std::string error;
};
VirtualOption ParseVirtualOption(std::string_view word);

// "--shared=NAME": the virtual port is the one shared under NAME by every
// program of the user that names it. Nothing for a word that is no --shared
// option (nor "--shared" alone, which takes NAME from the next word); an
// error for a NAME that cannot be one.
struct SharedOption {
    std::optional<std::string> name;
    std::string error;
};
SharedOption ParseSharedOption(std::string_view word);
// Why the options do not go together; empty when they do.
std::string PortOptionsProblem(PortChoice choice, const std::string& shared);

struct OpenedPorts {
    std::unique_ptr<RegisterPortIo> io;
    const VirtualPrinter* printer = nullptr; // the one attached, owned by io
};
// The ports `choice` names; `share`: claimed only while there is work for
// them (the window), not for the program's life; `shared`: the name of a
// shared virtual port, empty for one of this program's own. Throws what
// opening them throws.
OpenedPorts OpenPorts(PortChoice choice, bool share, const std::string& shared = {});

} // namespace lpt
