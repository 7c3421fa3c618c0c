#include "PortSession.h"

#include "Address.h"
#include "Commands.h"
#include "PortIo.h"

namespace lpt::ui {

PortSession::PortSession(PortIo& io, bool virtualPort, QObject* parent)
    : QObject(parent), io_(io), virtual_(virtualPort) {
    for (const PortInfo& port : io_.Ports())
        if (port.accessible)
            ports_.push_back(
                {QString::fromStdString(port.name), static_cast<std::int32_t>(port.base)});
}

pins::Snapshot PortSession::read(std::int32_t base) {
    const PortWork work(io_, false);
    return pins::ReadPort(io_, base);
}

std::string PortSession::warnings() {
    std::string text;
    for (const std::string& warning : io_.Warnings())
        text += (text.empty() ? "" : "\n") + warning;
    return text;
}

void PortSession::drive(std::int32_t base, const connector::Pin& pin, pins::Drive drive) {
    run([&](PortIo& io) { pins::DrivePin(io, base, pin, drive); });
}

selftest::Result PortSession::selfTest(std::int32_t base, const wiring::Wiring& wiring) {
    return run([&](PortIo& io) { return selftest::Run(io, base, wiring); });
}

std::int32_t PortSession::baseOf(const QString& addressText) {
    return io_.PortBase(PortAddress(io_, addressText.toStdString()));
}

std::string PortSession::driverStatus() {
    return command::DriverStatus(io_);
}

std::string PortSession::driverDetail() {
    return io_.DriverDetail();
}

QString VirtualPortSuffix() {
    return PortSession::tr(" - virtual port, no hardware");
}

} // namespace lpt::ui
