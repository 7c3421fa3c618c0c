#include "Commands.h"

#include "Conversions.h"

namespace lpt::command {

std::string DriverStatus(PortIo& io) {
    const bool running = (io.IsDriverInstalled() & 0xFF) != 0;
    return std::string(running ? kDriverRunning : kDriverNotRunning);
}

void DataNaarPoort(PortIo& io, std::string_view portText, std::string_view dataText) {
    const std::int32_t value = BinStrToInt(dataText);
    const std::int32_t port = StrToInt(portText);
    io.PortOut(port, value);
}

void SetBit(PortIo& io, std::string_view portText, std::string_view bitText) {
    const std::int32_t bit = StrToInt(bitText);
    io.SetPortBit(StrToInt(portText), bit);
}

void ClrBit(PortIo& io, std::string_view portText, std::string_view bitText) {
    const std::int32_t bit = StrToInt(bitText);
    io.ClrPortBit(StrToInt(portText), bit);
}

void NotPortBit(PortIo& io, std::string_view portText, std::string_view bitText) {
    const std::int32_t bit = StrToInt(bitText);
    io.NotPortBit(StrToInt(portText), bit);
}

std::string GetPortBit(PortIo& io, std::string_view portText, std::string_view bitText) {
    const std::int32_t bit = StrToInt(bitText);
    return IntToStr(io.GetPortBit(StrToInt(portText), bit));
}

void RightPortShift(PortIo& io, std::string_view portText) {
    io.RightPortShift(StrToInt(portText), kTrue);
}

void LeftPortShift(PortIo& io, std::string_view portText) {
    io.LeftPortShift(StrToInt(portText), kTrue);
}

Reading PoortUitlezen(PortIo& io, std::string_view portText) {
    const auto value = static_cast<std::uint8_t>(io.PortIn(StrToInt(portText)) & 0xFF);
    return {IntToStr(value), IntToBinStr(value)};
}

} // namespace lpt::command
