#include "VirtualBackend.h"

#include "RegisterPortIo.h"

namespace lpt {

namespace {
constexpr std::uint8_t kDirectionIn = 0x20;
}

VirtualBackend::VirtualBackend()
    : ports_{PortInfo{"virtual port", kBase, "built in, no hardware", true, {}}} {}

std::uint8_t VirtualBackend::readData(std::size_t) {
    // With the data lines turned to inputs, nothing drives them.
    return (control_ & kDirectionIn) != 0 ? 0xFF : data_;
}

void VirtualBackend::writeData(std::size_t, std::uint8_t value) {
    data_ = value;
}

std::uint8_t VirtualBackend::readStatus(std::size_t) {
    return kIdleStatus;
}

std::uint8_t VirtualBackend::readControl(std::size_t) {
    return control_;
}

void VirtualBackend::writeControl(std::size_t, std::uint8_t value) {
    control_ = static_cast<std::uint8_t>(value & 0x3F);
}

std::unique_ptr<PortIo> OpenVirtualPort() {
    return std::make_unique<RegisterPortIo>(std::make_unique<VirtualBackend>());
}

} // namespace lpt
