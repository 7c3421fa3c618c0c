#pragma once

// The machine's real parallel ports through the kernel's ppdev interface
// (/dev/parportN), no root needed for members of group lp.

#include "RegisterBackend.h"

#include <memory>
#include <string>

namespace lpt {

class PortIo;

class PpdevBackend final : public RegisterBackend {
public:
    struct Options {
        std::string procRoot = "/proc/sys/dev/parport"; // parportN/base-addr
        std::string devRoot = "/dev";                   // parportN device files
    };

    explicit PpdevBackend(Options options);
    PpdevBackend() : PpdevBackend(Options{}) {}
    ~PpdevBackend() override;

    const std::vector<PortInfo>& ports() const override { return ports_; }
    std::string unavailableReason() const override { return reason_; }
    std::uint8_t readData(std::size_t port) override;
    void writeData(std::size_t port, std::uint8_t value) override;
    std::uint8_t readStatus(std::size_t port) override;
    std::uint8_t readControl(std::size_t port) override;
    void writeControl(std::size_t port, std::uint8_t value) override;

private:
    std::vector<PortInfo> ports_;
    std::string reason_;
};

// Every parallel port of the machine, each claimed for the object's life.
std::unique_ptr<PortIo> OpenSystemPorts();

} // namespace lpt
