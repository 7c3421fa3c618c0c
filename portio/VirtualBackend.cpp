#include "VirtualBackend.h"

#include "RegisterPortIo.h"

namespace lpt {

VirtualBackend::VirtualBackend(VirtualPlug plug)
    : ports_{PortInfo{"virtual port",
                      kBase,
                      plug.fitted() ? "built in, loopback plug fitted" : "built in, no hardware",
                      true,
                      {}}},
      plug_(std::move(plug)) {}

VirtualBackend::VirtualBackend(VirtualPrinter printer)
    : ports_{PortInfo{"virtual port", kBase, "built in, printer attached", true, {}}},
      printer_(std::move(printer)) {
    printer_->write(data_, control_);
}

std::uint8_t VirtualBackend::readData(std::size_t) {
    // As on the original PC port, the data register reads the wires.
    return plug_.readData(data_, control_);
}

void VirtualBackend::writeData(std::size_t, std::uint8_t value) {
    data_ = value;
    if (printer_)
        printer_->write(data_, control_);
}

std::uint8_t VirtualBackend::readStatus(std::size_t) {
    if (printer_)
        return StatusRegister(printer_->statusLevels());
    return plug_.readStatus(data_, control_);
}

std::uint8_t VirtualBackend::readControl(std::size_t) {
    return control_;
}

void VirtualBackend::writeControl(std::size_t, std::uint8_t value) {
    control_ = static_cast<std::uint8_t>(value & ~connector::kControlUnused);
    if (printer_)
        printer_->write(data_, control_);
}

std::unique_ptr<PortIo> OpenVirtualPort(VirtualPlug plug) {
    return std::make_unique<RegisterPortIo>(std::make_unique<VirtualBackend>(std::move(plug)));
}

} // namespace lpt
