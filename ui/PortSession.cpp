#include "PortSession.h"

#include "Address.h"
#include "Commands.h"
#include "PortIo.h"
#include "RegisterBackend.h"
#include "RegisterPortIo.h"

namespace lpt::ui {

PortSession::PortSession(PortIo& io, bool virtualPort, QObject* parent)
    : QObject(parent), io_(io), registers_(dynamic_cast<RegisterPortIo*>(&io)),
      virtual_(virtualPort) {
    const auto& all = io_.Ports();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!all[i].accessible)
            continue;
        QStringList modes;
        if (registers_ != nullptr)
            for (const std::string& mode : registers_->backend().facts(i).modes)
                modes << QString::fromStdString(mode);
        ports_.push_back(
            {QString::fromStdString(all[i].name), static_cast<std::int32_t>(all[i].base), modes});
    }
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

namespace {

// The index of the accessible port at `base`; none for a port the window
// shows all the same.
std::optional<std::size_t> IndexOf(const PortIo& io, std::int32_t base) {
    const auto& ports = io.Ports();
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (ports[i].accessible && static_cast<std::int32_t>(ports[i].base) == base)
            return i;
    return std::nullopt;
}

} // namespace

Channel PortSession::irq(std::int32_t base) const {
    const auto index = IndexOf(io_, base);
    if (registers_ == nullptr || !index)
        return {};
    return registers_->backend().facts(*index).irq;
}

std::optional<std::uint64_t> PortSession::interruptTotal(std::int32_t base) const {
    const auto index = IndexOf(io_, base);
    if (registers_ == nullptr || !index)
        return std::nullopt;
    return registers_->backend().interruptTotal(*index);
}

QString VirtualPortSuffix() {
    return PortSession::tr(" - virtual port, no hardware");
}

} // namespace lpt::ui
