#pragma once

// The port's outputs as our programs last wrote them, kept in a small file
// per port so that the next program (or the window's next claim) can put
// them back: the kernel resets the control register whenever a newly opened
// ppdev device claims the port.
//
// A record is one line of fixed size:
//   "lpttest state 1: base 0378 control 2C\n"
// base: the port's data register address, four upper-case hex digits;
// control: bits 0-3 (the control lines) and bit 5 (data direction), two
// upper-case hex digits. Nothing else is kept: the data register survives a
// claim, and the kernel drives the interrupt enable (bit 4) itself.

#include "UniqueFd.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lpt {

class PpdevCalls;

namespace staterecord {

constexpr std::size_t kSize = 38;
// The control register's bits a record keeps.
constexpr std::uint8_t kKept = 0x2F;

struct Content {
    std::uint32_t base = 0;
    std::uint8_t control = 0; // within kKept
    bool operator==(const Content&) const = default;
};

// `base` up to 0xFFFF; control bits outside kKept are dropped.
std::string Format(Content content);
// The content of a well-formed record; nothing for any other text.
std::optional<Content> Parse(std::string_view text);

} // namespace staterecord

// Where the records live and whether to believe them.
class StateRecords {
public:
    struct Place {
        // Shared by every member of group lp: root-owned, group lp, 2770.
        std::string shared = "/run/lpttest";
        // When there is no shared directory: the user's own, made on demand
        // ($XDG_RUNTIME_DIR/lpttest); empty when the user has none.
        std::string user = DefaultUserDirectory();
        // The group whose members may write records in `shared`; nothing
        // when the system has no such group.
        std::optional<gid_t> group = LpGroup();
    };

    enum class Scope { Shared, User, None };

    StateRecords(PpdevCalls& calls, Place place);

    Scope scope() const { return scope_; }
    // Empty when the state is shared; else what it means and how to share.
    const std::string& note() const { return note_; }
    // The recorded control value for port `name` at `base`; nothing when
    // there is none, or when the record may not be believed (a warning then
    // says why).
    std::optional<std::uint8_t> load(const std::string& name, std::uint32_t base);
    // Replaces the record; a failure adds a warning and is otherwise
    // ignored, the port's write having gone through.
    void store(const std::string& name, std::uint32_t base, std::uint8_t control);
    // Every warning so far, each once, in order.
    const std::vector<std::string>& warnings() const { return warnings_; }

    static std::string DefaultUserDirectory();
    static std::optional<gid_t> LpGroup();
    // Whether the shared directory with status `st` may be believed: only
    // root and group `lp` can write in it.
    static bool TrustsShared(const struct stat& st, std::optional<gid_t> lp);

private:
    struct Known {
        std::string name;
        std::uint8_t control;
    };

    void warn(std::string text);
    std::string path(const std::string& name) const;
    // Whether a record's owner and mode rule out anyone but the people the
    // place trusts; why not otherwise.
    std::string distrust(const struct stat& st) const;
    void remember(const std::string& name, std::uint8_t control);

    PpdevCalls& calls_;
    Place place_;
    Scope scope_ = Scope::None;
    std::string directory_;
    UniqueFd dir_;
    std::string note_;
    std::vector<std::string> warnings_;
    // What each port's record holds, as read or written by us while we held
    // the port: a write of the same value again is skipped.
    std::vector<Known> known_;
};

} // namespace lpt
