#include "PortChoice.h"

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
    if (word.front() != '=')
        return {};
    word.remove_prefix(1);
    if (word == "loopback")
        return {PortChoice::Loopback, {}};
    if (word == "printer")
        return {PortChoice::Printer, {}};
    return {std::nullopt, "'--virtual' takes no value, '=loopback' or '=printer', not '" +
                              std::string(word) + "'"};
}

OpenedPorts OpenPorts(PortChoice choice, bool share) {
    OpenedPorts opened;
    std::unique_ptr<RegisterBackend> backend;
    switch (choice) {
    case PortChoice::System: {
        PpdevBackend::Options options;
        options.share = share;
        backend = std::make_unique<PpdevBackend>(std::move(options));
        break;
    }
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
