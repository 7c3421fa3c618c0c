/*
 * Carries out one port operation per function: the field texts become numbers, PortIo does the
 * work, and a result goes back as text. Where there is a second field it is converted before the
 * address, because PortAddress may already question the port layer. Nothing is caught here, so a
 * failed conversion skips the operation.
 */
#include "Commands.h"

#include "Address.h"
#include "Conversions.h"

namespace lpt::command {

std::string DriverStatus(PortIo& io) {
    // Only the low byte of the answer counts: $100 would read as not running.
    const bool running = (io.IsDriverInstalled() & 0xFF) != 0;
    return std::string(running ? kDriverRunning : kDriverNotRunning);
}

void DataNaarPoort(PortIo& io, std::string_view portText, std::string_view dataText) {
    const std::int32_t value = BinStrToInt(dataText);
    const std::int32_t port = PortAddress(io, portText);
    io.PortOut(port, value);
}

void SetBit(PortIo& io, std::string_view portText, std::string_view bitText) {
    const std::int32_t bit = StrToInt(bitText);
    io.SetPortBit(PortAddress(io, portText), bit);
}

void ClrBit(PortIo& io, std::string_view portText, std::string_view bitText) {
    const std::int32_t bit = StrToInt(bitText);
    io.ClrPortBit(PortAddress(io, portText), bit);
}

void NotPortBit(PortIo& io, std::string_view portText, std::string_view bitText) {
    const std::int32_t bit = StrToInt(bitText);
    io.NotPortBit(PortAddress(io, portText), bit);
}

std::string GetPortBit(PortIo& io, std::string_view portText, std::string_view bitText) {
    const std::int32_t bit = StrToInt(bitText);
    return IntToStr(io.GetPortBit(PortAddress(io, portText), bit));
}

void RightPortShift(PortIo& io, std::string_view portText) {
    io.RightPortShift(PortAddress(io, portText), kTrue);
}

void LeftPortShift(PortIo& io, std::string_view portText) {
    io.LeftPortShift(PortAddress(io, portText), kTrue);
}

Reading PoortUitlezen(PortIo& io, std::string_view portText) {
    // Both texts come from this single read, so they agree even if the lines change meanwhile; the
    // mask drops whatever lies above the register's eight bits.
    const auto value = static_cast<std::uint8_t>(io.PortIn(PortAddress(io, portText)) & 0xFF);
    return {IntToStr(value), IntToBinStr(value)};
}

} // namespace lpt::command
