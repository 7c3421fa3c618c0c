#include "PortSession.h"

#include "Conversions.h"
#include "PortIo.h"

namespace lpt::ui {

PortSession::PortSession(PortIo& io, std::vector<PortChoice> ports, bool virtualPort,
                         QObject* parent)
    : QObject(parent), io_(io), ports_(std::move(ports)), virtual_(virtualPort) {}

pins::Snapshot PortSession::read(std::int32_t base) {
    return pins::ReadPort(io_, base);
}

void PortSession::drive(std::int32_t base, const connector::Pin& pin, pins::Drive drive) {
    run([&] { pins::DrivePin(io_, base, pin, drive); });
}

selftest::Result PortSession::selfTest(std::int32_t base, const wiring::Wiring& wiring) {
    selftest::Result result;
    run([&] { result = selftest::Run(io_, base, wiring); });
    return result;
}

std::int32_t PortSession::baseOf(const QString& addressText) {
    return io_.PortBase(StrToInt(addressText.toStdString()));
}

std::string PortSession::driverDetail() {
    return io_.DriverDetail();
}

QString VirtualPortSuffix() {
    return PortSession::tr(" - virtual port, no hardware");
}

} // namespace lpt::ui
