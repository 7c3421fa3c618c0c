// PLACEHOLDER until the ppdev backend is written: finds no port.
#include "PpdevBackend.h"

#include "PortError.h"
#include "RegisterPortIo.h"

namespace lpt {

PpdevBackend::PpdevBackend(Options) : reason_("The ppdev backend is not built yet.") {}
PpdevBackend::~PpdevBackend() = default;
std::uint8_t PpdevBackend::readData(std::size_t) { throw PortError(reason_); }
void PpdevBackend::writeData(std::size_t, std::uint8_t) { throw PortError(reason_); }
std::uint8_t PpdevBackend::readStatus(std::size_t) { throw PortError(reason_); }
std::uint8_t PpdevBackend::readControl(std::size_t) { throw PortError(reason_); }
void PpdevBackend::writeControl(std::size_t, std::uint8_t) { throw PortError(reason_); }

std::unique_ptr<PortIo> OpenSystemPorts()
{
    return std::make_unique<RegisterPortIo>(std::make_unique<PpdevBackend>());
}

} // namespace lpt
