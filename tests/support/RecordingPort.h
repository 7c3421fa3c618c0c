#pragma once

// A port that records every operation with its arguments, for checking
// exactly what a command or a button passes on.

#include "PortError.h"
#include "PortIo.h"

#include <optional>
#include <string>
#include <vector>

namespace lpt::test {

class RecordingPort : public PortIo {
public:
    std::vector<std::string> calls; // "PortOut(888,255)"
    int driverChecks = 0;
    std::int32_t value = 0; // the register every read sees
    std::int32_t driver = 1;
    std::optional<std::string> refusal; // thrown as a PortError by every operation
    std::vector<PortInfo> ports;        // none listed unless a test lists some

    std::int32_t IsDriverInstalled() override { return ++driverChecks, driver; }
    void PortOut(std::int32_t p, std::int32_t v) override { log("PortOut", p, v); }
    std::int32_t PortIn(std::int32_t p) override { return log("PortIn", p), value; }
    void SetPortBit(std::int32_t p, std::int32_t b) override { log("SetPortBit", p, b); }
    void ClrPortBit(std::int32_t p, std::int32_t b) override { log("ClrPortBit", p, b); }
    void NotPortBit(std::int32_t p, std::int32_t b) override { log("NotPortBit", p, b); }
    std::int32_t GetPortBit(std::int32_t p, std::int32_t b) override {
        return log("GetPortBit", p, b), b >= 0 && b < 32 ? (value >> b) & 1 : 0;
    }
    void RightPortShift(std::int32_t p, std::int32_t f) override { log("RightPortShift", p, f); }
    void LeftPortShift(std::int32_t p, std::int32_t f) override { log("LeftPortShift", p, f); }
    std::string DriverDetail() override { return "Port in use: test port."; }
    // Not a port operation, so not recorded.
    std::int32_t PortBase(std::int32_t a) override {
        if (a < kBase || a > kBase + 2)
            throw PortError("no port at " + std::to_string(a));
        return kBase;
    }
    const std::vector<PortInfo>& Ports() const override { return ports; }
    static constexpr std::int32_t kBase = 888;

private:
    void log(const char* name, std::int32_t a, std::optional<std::int32_t> b = {}) {
        if (refusal)
            throw PortError(*refusal);
        calls.push_back(std::string(name) + "(" + std::to_string(a) +
                        (b ? "," + std::to_string(*b) : "") + ")");
    }
};

} // namespace lpt::test
