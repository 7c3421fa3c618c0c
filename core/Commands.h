#pragma once

// The tool's commands as functions of the field texts they read. Each
// converts its fields before the first port call, so a bad text leaves the
// port untouched. Errors (EConvertError, port errors) go to the caller.

#include "PortIo.h"

#include <string>
#include <string_view>

namespace lpt::command {

inline constexpr std::string_view kDriverRunning = "Driver Running";
inline constexpr std::string_view kDriverNotRunning = "Driver Error (not Running)";

// The shift operations get "true" with all 32 bits set.
inline constexpr std::int32_t kTrue = -1;

struct Reading {
    std::string decimal; // "0" to "255"
    std::string binary;  // always eight digits
};

std::string DriverStatus(PortIo& io);

void DataNaarPoort(PortIo& io, std::string_view portText, std::string_view dataText);
void SetBit(PortIo& io, std::string_view portText, std::string_view bitText);
void ClrBit(PortIo& io, std::string_view portText, std::string_view bitText);
void NotPortBit(PortIo& io, std::string_view portText, std::string_view bitText);
// The bit read, as text.
std::string GetPortBit(PortIo& io, std::string_view portText, std::string_view bitText);
void RightPortShift(PortIo& io, std::string_view portText);
void LeftPortShift(PortIo& io, std::string_view portText);
// One read, shown two ways.
Reading PoortUitlezen(PortIo& io, std::string_view portText);

} // namespace lpt::command
