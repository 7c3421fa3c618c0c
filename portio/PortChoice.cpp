/*
 * Turns words of a command line into a port choice and opens the ports it names. The parsers give
 * neither value nor error for a word that is not theirs, so a caller can tell it from a wrong
 * value. OpenPorts() builds the backend for the choice and hands it to the port layer it returns.
 * A shared virtual port takes a way of its own, with the options checked first.
 */
#include "PortChoice.h"

#include "PortError.h"
#include "PpdevBackend.h"
#include "VirtualBackend.h"

namespace lpt {

VirtualOption ParseVirtualOption(std::string_view word) {
    constexpr std::string_view option = "--virtual";
    if (!word.starts_with(option))
        return {};
    word.remove_prefix(option.size());
    if (word.empty())
        return {PortChoice::Virtual, {}};
    // A longer word such as --virtualx is not this option at all, rather than a wrong value of it.
    if (word.front() != '=')
        return {};
    word.remove_prefix(1);
    if (word == "loopback")
        return {PortChoice::Loopback, {}};
    if (word == "printer")
        return {PortChoice::Printer, {}};
    // "--virtual=" with nothing after it ends here too.
    return {std::nullopt, "'--virtual' takes no value, '=loopback' or '=printer', not '" +
                              std::string(word) + "'"};
}

SharedOption ParseSharedOption(std::string_view word) {
    constexpr std::string_view option = "--shared=";
    if (!word.starts_with(option))
        return {};
    word.remove_prefix(option.size());
    if (std::string problem = sharedvirtual::NameProblem(word); !problem.empty())
        return {std::nullopt, "'--shared': " + problem};
    return {std::string(word), {}};
}

std::string PortOptionsProblem(PortChoice choice, const std::string& shared) {
    if (!shared.empty() && !IsVirtual(choice))
        return "'--shared=" + shared +
               "' names a shared virtual port: give --virtual, --virtual=loopback or "
               "--virtual=printer with it";
    return {};
}

OpenedPorts OpenPorts(PortChoice choice, bool share, const std::string& shared) {
    OpenedPorts opened;
    std::unique_ptr<RegisterBackend> backend;
    if (!shared.empty()) {
        // This refuses the system's ports, so Fitted::Nothing below can only stand for
        // PortChoice::Virtual.
        if (const std::string problem = PortOptionsProblem(choice, shared); !problem.empty())
            throw PortError(problem);
        using sharedvirtual::Fitted;
        VirtualBackend::SharedPort port;
        port.name = shared;
        port.share = share;
        auto virtualPort =
            std::make_unique<VirtualBackend>(choice == PortChoice::Loopback  ? Fitted::Loopback
                                             : choice == PortChoice::Printer ? Fitted::Printer
                                                                             : Fitted::Nothing,
                                             std::move(port));
        // Asked for before the pointer is moved from. The move leaves the backend itself where it
        // is, so the printer's address stays good.
        opened.printer = virtualPort->printer();
        opened.io = std::make_unique<RegisterPortIo>(std::move(virtualPort));
        return opened;
    }
    switch (choice) {
    case PortChoice::System: {
        PpdevBackend::Options options;
        options.share = share;
        backend = std::make_unique<PpdevBackend>(std::move(options));
        break;
    }
    // `share` plays no part in this case or the two after it: it reaches only the ppdev backend
    // and a shared port.
    case PortChoice::Virtual:
        backend = std::make_unique<VirtualBackend>(VirtualPlug());
        break;
    case PortChoice::Loopback:
        backend = std::make_unique<VirtualBackend>(VirtualPlug::Loopback());
        break;
    case PortChoice::Printer: {
        auto printer = std::make_unique<VirtualBackend>(VirtualPrinter());
        opened.printer = printer->printer();
        backend = std::move(printer);
        break;
    }
    }
    opened.io = std::make_unique<RegisterPortIo>(std::move(backend));
    return opened;
}

} // namespace lpt
