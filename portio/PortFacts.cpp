/*
 * Gathers what the kernel's file trees tell about parallel ports and words it for the user.
 * ListPorts() finds the ports and their base addresses, Read() collects the facts of one, and
 * ProgramsUsing() goes through the processes to see which have a device open. All three take file
 * contents from ReadFile(), where a missing file is simply empty text. HolderText() and
 * ModesText() turn the results into lines to show.
 */
#include "PortFacts.h"
#include "UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <limits>

namespace lpt {

namespace procfs {

// Gives empty text for a file that cannot be opened, is not a regular one or is larger than
// kMaxFileSize; a read error midway gives what came before it.
std::string ReadFile(const std::filesystem::path& path) {
    // Plain system calls: the window reads some of these at every reading.
    // A tree laid out by someone else may put a FIFO or a device where the
    // kernel has a file: neither may block or fill the memory.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    std::string text;
    struct stat st {};
    // Checked on the open descriptor, so that the file judged is the file read. O_NONBLOCK above
    // lets the opening of a FIFO with no writer return at once.
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return text;
    char buffer[4096];
    // Ends at the end of the file or at an error; a read interrupted by a signal (EINTR) is tried
    // again.
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            if (text.size() > kMaxFileSize)
                return {};
        } else if (n == 0 || errno != EINTR) {
            return text;
        }
    }
}

std::vector<ListedPort> ListPorts(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<ListedPort> found;
    std::error_code ec;
    // An error ends the walk and keeps the ports found so far; a root that cannot be read gives
    // none.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        constexpr std::string_view prefix = "parport";
        if (!name.starts_with(prefix) || name.size() == prefix.size())
            continue;
        unsigned number = 0;
        const char* digits = name.data() + prefix.size();
        const auto [next, error] = std::from_chars(digits, name.data() + name.size(), number);
        // The whole rest of the name must be a number that fits: parport1x stops at the x and is
        // passed over, as is a number too large for unsigned.
        if (error != std::errc{} || next != name.data() + name.size())
            continue;
        const std::optional<std::uint32_t> base = ParseBase(ReadFile(it->path() / "base-addr"));
        if (!base)
            continue;
        found.push_back({number, name, *base});
    }
    // A directory has no set order, and by name parport10 would come before parport2.
    std::sort(found.begin(), found.end(),
              [](const ListedPort& a, const ListedPort& b) { return a.number < b.number; });
    return found;
}

PortFacts Read(const std::string& root, const std::string& port) {
    const std::string dir = root + "/" + port + "/";
    PortFacts facts;
    facts.irq = ParseChannel(ReadFile(dir + "irq"));
    facts.dma = ParseChannel(ReadFile(dir + "dma"));
    facts.modes = ParseModes(ReadFile(dir + "modes"));
    facts.holder = ParseHolder(ReadFile(dir + "devices/active"));
    for (const char* name : {"autoprobe", "autoprobe0", "autoprobe1", "autoprobe2", "autoprobe3"}) {
        DeviceId id = ParseDeviceId(ReadFile(dir + name));
        // An id read under several of these names is listed once, at its first place.
        if (!id.empty() &&
            std::find(facts.devices.begin(), facts.devices.end(), id) == facts.devices.end())
            facts.devices.push_back(std::move(id));
    }
    return facts;
}

std::vector<std::string> ProgramsUsing(const std::string& device, const std::string& proc) {
    namespace fs = std::filesystem;
    std::vector<std::string> programs;
    const std::string self = std::to_string(getpid());
    std::error_code ec;
    for (fs::directory_iterator it(proc, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string pid = it->path().filename().string();
        if (pid.empty() || pid == self ||
            !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::error_code fdError;
        // A process whose descriptors cannot be listed sets fdError and is passed over; the walk
        // goes on with the next.
        for (fs::directory_iterator fd(it->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd;
             fd.increment(fdError)) {
            std::error_code linkError;
            // `device` must be spelled as the link gives it, since the paths are compared and not
            // the files behind them.
            if (fs::read_symlink(fd->path(), linkError) != device || linkError)
                continue;
            programs.push_back(Shown(ReadFile(it->path() / "comm")) + " (pid " + pid + ")");
            // One entry for a process, however many descriptors it has on the device.
            break;
        }
    }
    return programs;
}

std::string HolderText(const std::string& kernelName, const std::vector<std::string>& programs) {
    std::string text = kernelName;
    // "ppdev0" with programs A and B gives "ppdev0: A, B"; without a kernel name it is "A, B".
    for (std::size_t i = 0; i < programs.size(); ++i)
        text += (i == 0 ? (text.empty() ? "" : ": ") : ", ") + programs[i];
    return text;
}

} // namespace procfs

// Matches the exact capitals; an unlisted mode gives an empty view. The views point to literals,
// so they outlive the call.
std::string_view ModeExplanation(std::string_view mode) {
    struct Known {
        std::string_view mode, words;
    };
    static constexpr std::array<Known, 6> kModes{{
        {"PCSPP", "standard port"},
        {"TRISTATE", "data lines can be inputs"},
        {"COMPAT", "printer handshake done by the chip"},
        {"EPP", "enhanced parallel port, IEEE 1284"},
        {"ECP", "extended capabilities port, IEEE 1284"},
        {"DMA", "ECP transfers by DMA"},
    }};
    for (const Known& k : kModes)
        if (k.mode == mode)
            return k.words;
    return {};
}

// PCSPP followed by an unlisted XYZ gives "PCSPP (standard port), XYZ".
std::string ModesText(const std::vector<std::string>& modes) {
    if (modes.empty())
        return "unknown";
    std::string text;
    for (const std::string& mode : modes) {
        text += text.empty() ? "" : ", ";
        text += mode;
        if (const std::string_view words = ModeExplanation(mode); !words.empty())
            text += " (" + std::string(words) + ")";
    }
    return text;
}

} // namespace lpt
