#pragma once

// A backend that lists ports and never has its registers touched (a touch
// throws): for what finds, resolves, lists and claims ports without using
// them. Sharing, it counts its claims and can stand for a port that another
// program holds.

#include "PortError.h"
#include "RegisterBackend.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lpt::test {

class ListedPorts final : public RegisterBackend {
public:
    explicit ListedPorts(std::vector<PortInfo> ports, bool shares = false)
        : held(ports.size(), false), ports_(std::move(ports)), shares_(shares) {}

    std::vector<bool> held; // claimed by this program, while sharing
    int claims = 0;
    int releases = 0;
    bool busy = false; // another program holds the port
    // Why no port can be used, as the port layer names it; none: a fixed text.
    std::optional<doctor::Reason> cause;

    const std::vector<PortInfo>& ports() const override { return ports_; }
    std::string unavailableReason() const override {
        return cause ? doctor::English(*cause) : "Load the parport_pc module.";
    }
    std::optional<doctor::Reason> unavailableCause() const override { return cause; }
    std::uint8_t readData(std::size_t) override { return touched(), 0; }
    void writeData(std::size_t, std::uint8_t) override { touched(); }
    std::uint8_t readStatus(std::size_t) override { return touched(), 0; }
    std::uint8_t readControl(std::size_t) override { return touched(), 0; }
    void writeControl(std::size_t, std::uint8_t) override { touched(); }
    bool shares() const override { return shares_; }
    bool claimed(std::size_t port) const override { return !shares_ || held.at(port); }
    void claim(std::size_t port, Wait) override {
        if (busy)
            throw PortBusy("parport0 is in use by cupsd.", "cupsd");
        ++claims;
        held.at(port) = true;
    }
    void release(std::size_t port) override {
        ++releases;
        held.at(port) = false;
    }

private:
    [[noreturn]] static void touched() { throw std::logic_error("register touched"); }
    std::vector<PortInfo> ports_;
    bool shares_;
};

} // namespace lpt::test
