#pragma once

// A virtual port that several programs of one user see at once, chosen by a
// name: its state lives in a file of the user's own, $XDG_RUNTIME_DIR/lpttest
// (or /tmp/lpttest-UID without it), named "virtual-NAME". Every operation
// reads the state and writes back what it changed under a lock on the file,
// so concurrent writers take turns; the claim is a second lock on the same
// file, which the kernel lets go of when its program ends however it ends.
//
// The state is one line of text, read back from a file anyone of the user's
// programs may have written, so it is checked as outside text:
//   "lpttest virtual 1: fitted loopback data 00 control 0C low 00000000 ack 1
//    pending 0 total 0 acks 0 printer 0C 0 -1 0 0 holder 0\n" (one line)

#include "UniqueFd.h"
#include "VirtualPrinter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lpt {

namespace sharedvirtual {

// The longest name taken, and the longest record there is.
constexpr std::size_t kMaxName = 64;
constexpr std::size_t kMaxRecord = 512;

// Why `name` cannot name a shared virtual port; empty when it can. Letters,
// digits, '-', '_' and '.', not starting with '.', up to kMaxName.
std::string NameProblem(std::string_view name);

enum class Fitted { Nothing, Loopback, Printer };
std::string_view FittedWord(Fitted fitted); // "nothing", "loopback", "printer"

struct State {
    Fitted fitted = Fitted::Nothing;
    std::uint8_t data = 0;
    std::uint8_t control = 0x0C;
    // The input pins a device on the connector holds low (PinSet bits).
    std::uint32_t low = 0;
    bool ackHigh = true;       // nAck as last looked at
    std::uint32_t pending = 0; // interrupts the holder has not taken
    std::uint64_t total = 0;   // every interrupt so far
    std::uint64_t acks = 0;    // the printer's, as last counted
    VirtualPrinter::State printer;
    std::int64_t holder = 0; // the process id of the claimant; 0: none
    bool operator==(const State&) const = default;
};

std::string Format(const State& state);
// The state a well-formed record holds, in its one spelling; nothing for any
// other text.
std::optional<State> Parse(std::string_view text);

// Where a user's shared ports live: $XDG_RUNTIME_DIR/lpttest, or
// /tmp/lpttest-UID when the variable is unset or no absolute path.
std::string DefaultDirectory();

} // namespace sharedvirtual

// The state file of one shared virtual port, opened (made when new) for the
// object's life. Throws PortError, saying why, when the directory or the
// file may not be trusted (not the user's, open to others, a link), when the
// file holds no state, or when the port has another thing fitted.
class SharedVirtualFile {
public:
    SharedVirtualFile(std::string name, sharedvirtual::Fitted fitted,
                      std::string directory = sharedvirtual::DefaultDirectory());
    ~SharedVirtualFile();
    SharedVirtualFile(const SharedVirtualFile&) = delete;
    SharedVirtualFile& operator=(const SharedVirtualFile&) = delete;

    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }

    // The state, under the lock from construction to destruction; written
    // back at the end when changed.
    class Locked {
    public:
        explicit Locked(SharedVirtualFile& file);
        ~Locked();
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;
        sharedvirtual::State& state() { return state_; }

    private:
        SharedVirtualFile& file_;
        sharedvirtual::State state_;
        sharedvirtual::State read_;
    };

    // Takes the claim when no other program holds it; true when held now.
    bool tryClaim();
    void release();
    bool claimed() const { return claimed_; }
    // Whether any program (this one too) holds the claim now.
    bool heldByAnyone();
    // Who holds it, as messages name a holder ("lptport (pid 150)"); empty
    // when nobody does.
    std::string holder();

private:
    sharedvirtual::State load();
    void store(const sharedvirtual::State& state);
    [[noreturn]] void refuse(const std::string& why) const;

    std::string name_;
    std::string path_;
    UniqueFd fd_;
    bool claimed_ = false;
};

} // namespace lpt
