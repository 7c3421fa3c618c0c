#pragma once

// Ports whose registers are plain values that a test sets by hand, as the
// wires would. A test that needs a behaviour of its own (interrupts, paced
// lines, claims) derives and overrides that concern only.

#include "PortError.h"
#include "RegisterBackend.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lpt::test {

class FakePorts : public RegisterBackend {
public:
    struct Registers {
        std::uint8_t data = 0;
        std::uint8_t status = 0x7F; // every input line idle
        std::uint8_t control = 0x0C;
    };

    // parport0 at the first base, parport1 at the next, ...
    explicit FakePorts(const std::vector<std::uint32_t>& bases = {0x378}) {
        for (std::size_t i = 0; i < bases.size(); ++i)
            list.push_back({"parport" + std::to_string(i), bases[i], "test", true, {}, 0});
        regs.resize(bases.size());
    }

    std::vector<PortInfo> list;
    std::vector<Registers> regs;
    std::vector<PortFacts> portFacts; // none: the ports have no facts
    int reads = 0;
    int writes = 0;
    std::optional<PortError> readError; // thrown by every read while set

    const std::vector<PortInfo>& ports() const override { return list; }
    std::string unavailableReason() const override { return "No port in the test."; }
    std::uint8_t readData(std::size_t p) override { return read(p).data; }
    std::uint8_t readStatus(std::size_t p) override { return read(p).status; }
    std::uint8_t readControl(std::size_t p) override { return read(p).control; }
    void writeData(std::size_t p, std::uint8_t v) override { ++writes, regs.at(p).data = v; }
    void writeControl(std::size_t p, std::uint8_t v) override { ++writes, regs.at(p).control = v; }
    PortFacts facts(std::size_t p) const override {
        return p < portFacts.size() ? portFacts[p] : PortFacts{};
    }

protected:
    Registers& read(std::size_t p) {
        ++reads;
        if (readError)
            throw *readError;
        return regs.at(p);
    }
};

} // namespace lpt::test
