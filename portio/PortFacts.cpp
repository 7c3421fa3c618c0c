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

namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool SameWord(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto upper = [](char c) {
            return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        };
        return upper(x) == upper(y);
    });
}

} // namespace

namespace procfs {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && Blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && Blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string Printable(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

std::string ReadFile(const std::filesystem::path& path) {
    // Plain system calls: the window reads some of these at every reading.
    // A tree laid out by someone else may put a FIFO or a device where the
    // kernel has a file: neither may block or fill the memory.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    std::string text;
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return text;
    char buffer[4096];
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

std::optional<std::uint32_t> ParseBase(std::string_view text) {
    std::uint32_t base = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, base);
    if (text.empty() || error != std::errc{} ||
        !(next == end || *next == '\t' || *next == ' ' || *next == '\n'))
        return std::nullopt;
    return base;
}

std::vector<ListedPort> ListPorts(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<ListedPort> found;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        constexpr std::string_view prefix = "parport";
        if (!name.starts_with(prefix) || name.size() == prefix.size())
            continue;
        unsigned number = 0;
        const char* digits = name.data() + prefix.size();
        const auto [next, error] = std::from_chars(digits, name.data() + name.size(), number);
        if (error != std::errc{} || next != name.data() + name.size())
            continue;
        const std::optional<std::uint32_t> base = ParseBase(ReadFile(it->path() / "base-addr"));
        if (!base)
            continue;
        found.push_back({number, name, *base});
    }
    std::sort(found.begin(), found.end(),
              [](const ListedPort& a, const ListedPort& b) { return a.number < b.number; });
    return found;
}

Channel ParseChannel(std::string_view text) {
    text = Trim(text);
    int number = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, number);
    if (text.empty() || error != std::errc{} || next != end)
        return {};
    return number < 0 ? Channel::NoChannel() : Channel::Of(number);
}

std::vector<std::string> ParseModes(std::string_view text) {
    std::vector<std::string> modes;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view mode = Trim(text.substr(0, comma));
        if (!mode.empty())
            modes.push_back(Printable(mode));
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    return modes;
}

std::string ParseHolder(std::string_view text) {
    text = Trim(text);
    return text == "none" ? std::string{} : Printable(text);
}

DeviceId ParseDeviceId(std::string_view text) {
    DeviceId id;
    struct Field {
        std::string_view longKey, shortKey;
        std::string DeviceId::*member;
    };
    static constexpr std::array<Field, 4> kFields{{
        {"MANUFACTURER", "MFG", &DeviceId::manufacturer},
        {"MODEL", "MDL", &DeviceId::model},
        {"CLASS", "CLS", &DeviceId::deviceClass},
        {"DESCRIPTION", "DES", &DeviceId::description},
    }};
    while (!text.empty()) {
        const std::size_t end = text.find_first_of(";\n");
        const std::string_view field = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const std::size_t colon = field.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = Trim(field.substr(0, colon));
        const std::string_view value = Trim(field.substr(colon + 1));
        for (const Field& f : kFields)
            if ((SameWord(key, f.longKey) || SameWord(key, f.shortKey)) && (id.*f.member).empty())
                id.*f.member = Printable(value);
    }
    return id;
}

std::optional<std::uint64_t> ParseInterruptCount(std::string_view text, int irq) {
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        line = Trim(line);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        int number = -1;
        const auto [next, error] = std::from_chars(line.data(), line.data() + colon, number);
        if (error != std::errc{} || next != line.data() + colon || number != irq)
            continue;
        // Then one count per processor, then the chip and the handlers' names.
        std::uint64_t total = 0;
        line.remove_prefix(colon + 1);
        for (;;) {
            line = Trim(line);
            std::uint64_t count = 0;
            const char* end = line.data() + line.size();
            const auto [after, failed] = std::from_chars(line.data(), end, count);
            if (line.empty() || failed != std::errc{} || (after != end && !Blank(*after)))
                break;
            total = count > std::numeric_limits<std::uint64_t>::max() - total
                        ? std::numeric_limits<std::uint64_t>::max()
                        : total + count;
            line.remove_prefix(static_cast<std::size_t>(after - line.data()));
        }
        return total;
    }
    return std::nullopt;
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
        for (fs::directory_iterator fd(it->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd;
             fd.increment(fdError)) {
            std::error_code linkError;
            if (fs::read_symlink(fd->path(), linkError) != device || linkError)
                continue;
            programs.push_back(Printable(Trim(ReadFile(it->path() / "comm"))) + " (pid " + pid +
                               ")");
            break;
        }
    }
    return programs;
}

std::string HolderText(const std::string& kernelName, const std::vector<std::string>& programs) {
    std::string text = kernelName;
    for (std::size_t i = 0; i < programs.size(); ++i)
        text += (i == 0 ? (text.empty() ? "" : ": ") : ", ") + programs[i];
    return text;
}

} // namespace procfs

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
