#pragma once

#include "Connector.h"
#include "Conversions.h"
#include "PortIo.h"
#include "RegisterBackend.h"

#include <functional>
#include <memory>

namespace lpt {

// The nine operations over a register backend. An address names a register
// of a known port (base+0 data, base+1 status, base+2 control); data values
// are 0 to 255 and bit numbers 0 to 7. Anything else is a PortError, never a
// silent truncation.
class RegisterPortIo final : public PortIo {
public:
    explicit RegisterPortIo(std::unique_ptr<RegisterBackend> backend);

    std::int32_t IsDriverInstalled() override;
    void PortOut(std::int32_t port, std::int32_t value) override;
    std::int32_t PortIn(std::int32_t port) override;
    void SetPortBit(std::int32_t port, std::int32_t bit) override;
    void ClrPortBit(std::int32_t port, std::int32_t bit) override;
    void NotPortBit(std::int32_t port, std::int32_t bit) override;
    std::int32_t GetPortBit(std::int32_t port, std::int32_t bit) override;
    void RightPortShift(std::int32_t port, std::int32_t fill) override;
    void LeftPortShift(std::int32_t port, std::int32_t fill) override;
    std::string DriverDetail() override;
    std::int32_t PortBase(std::int32_t address) override;
    void BeginWork(bool wait) override;
    void EndWork() override;
    void KeepOpenOnly(std::optional<std::int32_t> address) override;
    void WhileWaiting(std::function<void()> idle) override {
        backend_->whileWaiting(std::move(idle));
    }
    std::vector<std::string> Warnings() override { return backend_->warnings(); }
    const std::vector<PortInfo>& Ports() const override { return ports_; }
    const PortCatalog* Catalog() const override { return backend_.get(); }
    PortState* State() override { return backend_.get(); }
    void Observe(RegisterObserver* observer) override { observer_ = observer; }

    RegisterBackend& backend() { return *backend_; }
    // Puts the backend that `wrap` makes around the present one in its
    // place, such as one that records every write; it must give the same
    // ports().
    void wrapBackend(
        const std::function<std::unique_ptr<RegisterBackend>(std::unique_ptr<RegisterBackend>)>&
            wrap) {
        backend_ = wrap(std::move(backend_));
    }
    // The index in Ports() of the port that has a register at `address`;
    // throws as the operations do for an address of no accessible port.
    std::size_t portIndex(std::int32_t address) const;

private:
    struct Target {
        std::size_t port;
        connector::Register reg;
        std::int32_t address;
    };
    // Throws PortError for an address that is no register of a known,
    // accessible port, or one that cannot be claimed now.
    Target resolve(std::int32_t address);
    void claim(std::size_t port);
    // Each operation outside a piece of work is one, for a sharing backend.
    class Work;
    [[noreturn]] void refuse(std::int32_t address) const;
    [[noreturn]] void readOnly(std::int32_t address, const char* operation) const;
    std::uint8_t read(const Target& t);
    void write(const Target& t, std::uint8_t value, const char* operation);
    template <typename Change>
    void modify(std::int32_t address, const char* operation, Change change);

    std::unique_ptr<RegisterBackend> backend_;
    const std::vector<PortInfo>& ports_; // the backend's, kept to save a call per operation
    RegisterObserver* observer_ = nullptr;
    const bool shares_;
    int depth_ = 0; // pieces of work begun and not ended
    bool wait_ = true;
    std::vector<std::size_t> claimed_; // by this piece of work
};

} // namespace lpt
