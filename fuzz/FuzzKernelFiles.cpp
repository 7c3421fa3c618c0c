// The kernel's files: a port's files under /proc/sys/dev/parport, the
// doctor's files under /sys and /proc, and the modules' lists, as any text.

#include "FuzzCommon.h"
#include "KernelText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using fuzz::fail;
using fuzz::Printable;
using fuzz::Trimmed;

// The kernel's files of a port, and /proc/interrupts, as any text: what is
// read is shown safely on a terminal and reads back the same when written
// as the kernel writes it.
void checkProcFiles(std::string_view text) {
    namespace procfs = lpt::procfs;
    const lpt::Channel channel = procfs::ParseChannel(text);
    // The sign is tested first. A number such as 7 is then written as "7\n", and parsing that must
    // give an equal channel.
    if (channel.state == lpt::Channel::State::Number &&
        (channel.number < 0 ||
         procfs::ParseChannel(std::to_string(channel.number) + "\n") != channel))
        fail("an IRQ or DMA number is not negative and reads back", text);
    // This holds for the state without a channel as well as for a number: text with no digit in
    // it, an empty file included, may only parse as Unknown.
    if (channel.state != lpt::Channel::State::Unknown &&
        text.find_first_of("0123456789") == std::string_view::npos)
        fail("a channel needs digits", text);

    const std::vector<std::string> modes = procfs::ParseModes(text);
    std::string joined;
    for (const std::string& mode : modes) {
        if (mode.empty() || mode.find(',') != std::string::npos || !Printable(mode) ||
            !Trimmed(mode))
            fail("a mode is one printable, trimmed name", text);
        // joined is empty only before the first mode, since empty names are refused above, so
        // modes A and B give "A,B".
        joined += (joined.empty() ? "" : ",") + mode;
    }
    // With no modes the text written is a lone newline, which must parse to an empty list again.
    if (procfs::ParseModes(joined + "\n") != modes)
        fail("the modes read back", text);

    const std::string shown = procfs::Shown(text);
    if (!Printable(shown) || !Trimmed(shown) || shown.size() > text.size())
        fail("a file's text is shown printable and trimmed, never longer", text);

    const std::string holder = procfs::ParseHolder(text);
    // The word "none" must not come back as a name: CheckHolder() in the doctor takes a non-empty
    // name as a program that holds the port.
    if (holder == "none" || !Printable(holder) || !Trimmed(holder))
        fail("a holder is a printable, trimmed name", text);

    const lpt::DeviceId id = procfs::ParseDeviceId(text);
    std::string written;
    // The pairs point at the fields of id, so the values are checked in place and stay valid as
    // long as id does.
    for (const auto& [key, value] : {std::pair{"MANUFACTURER", &id.manufacturer},
                                     {"MODEL", &id.model},
                                     {"CLASS", &id.deviceClass},
                                     {"DESCRIPTION", &id.description}}) {
        // A semicolon ends a field in the written form, so one inside a value would cut it short
        // when read back.
        if (!Printable(*value) || !Trimmed(*value) || value->find(';') != std::string::npos)
            fail("a device ID field is printable, trimmed and one field", text);
        // Empty fields are left out, so a missing field and an empty one must parse alike; with
        // all four empty, the text parsed below is empty too.
        if (!value->empty())
            written += std::string(key) + ":" + *value + ";\n";
    }
    if (procfs::ParseDeviceId(written) != id)
        fail("a device ID reads back as the kernel writes it", text);

    for (int irq : {7, 17}) {
        const std::optional<std::uint64_t> count = procfs::ParseInterruptCount(text, irq);
        if (count && text.find(':') == std::string_view::npos)
            fail("an IRQ's line has a colon", text);
        // A line of our own put first is the one found, whatever follows.
        const std::string first = std::to_string(irq) + ": 3 4 IO-APIC parport0\n";
        // The count is the sum over the processors' columns, here 3 + 4 = 7. A later line with the
        // same label in the fuzzed text must not change it, and a parse that finds nothing differs
        // from 7 as well.
        if (procfs::ParseInterruptCount(first + std::string(text), irq) != 7u)
            fail("the first line of an IRQ counts", text);
    }
}

// The doctor's files under /sys and /proc, and the modules' lists, as any
// text: what is read is shown safely and reads back as the kernel writes it.
void checkDoctorFiles(std::string_view text) {
    namespace sysfs = lpt::sysfs;
    // Shared by the formats below. The longest is a resource line: three numbers of 18 characters,
    // two spaces and a newline make 57, and the closing null 58.
    char line[96];
    if (const std::optional<std::uint32_t> hex = sysfs::ParseHex(text)) {
        // The padding is a minimum width: 0x701 is written as 0x000701, and a value above 24 bits
        // takes up to eight digits without being cut.
        std::snprintf(line, sizeof line, "0x%06x\n", *hex);
        if (sysfs::ParseHex(line) != hex)
            fail("a hex file reads back", text);
    }

    const std::vector<sysfs::Resource> resources = sysfs::ParseResources(text);
    std::string written;
    for (const sysfs::Resource& r : resources) {
        std::snprintf(line, sizeof line, "0x%016llx 0x%016llx 0x%016llx\n",
                      static_cast<unsigned long long>(r.start),
                      static_cast<unsigned long long>(r.end),
                      static_cast<unsigned long long>(r.flags));
        written += line;
    }
    // The vectors are compared in order, so a range lost, added or moved fails as much as a
    // changed number.
    if (sysfs::ParseResources(written) != resources)
        fail("a resource file reads back", text);
    const std::string first = "0x000000000000d010 0x000000000000d017 0x0000000000040101\n";
    const std::vector<sysfs::Resource> more = sysfs::ParseResources(first + std::string(text));
    // Only the front is compared, because the fuzzed text may add ranges of its own. The empty
    // test has to come first, as front() needs an element.
    if (more.empty() || more.front() != sysfs::Resource{0xD010, 0xD017, 0x40101})
        fail("a well-formed first line is the first range", text);

    for (const std::string& id : sysfs::ParseLines(text))
        if (id.empty() || !Printable(id) || !Trimmed(id))
            fail("an ID is a printable, trimmed line", text);

    const std::vector<sysfs::Resource> io = sysfs::ParsePnpIo(text);
    // The buffer still holds the resource lines from above, which must not mix with the PNP ones.
    written.clear();
    for (const sysfs::Resource& r : io) {
        // A range of a single address, with end equal to start, is allowed. The text written below
        // carries no flags, so they must be the fixed I/O value for the comparison to hold.
        if (r.end < r.start || r.flags != sysfs::kIoResource)
            fail("a PNP I/O range runs upward", text);
        std::snprintf(line, sizeof line, "io 0x%llx-0x%llx\n",
                      static_cast<unsigned long long>(r.start),
                      static_cast<unsigned long long>(r.end));
        written += line;
    }
    if (sysfs::ParsePnpIo(written) != io)
        fail("PNP resources read back", text);

    for (const std::string& name : sysfs::ParseCharDevices(text))
        if (name.empty() || !Printable(name) || !Trimmed(name))
            fail("a device name is printable and trimmed", text);

    const std::vector<std::string> wanted = {"parport_pc", "parport_serial"};
    const std::vector<sysfs::Alias> aliases = sysfs::ParseAliases(text, wanted);
    written.clear();
    for (const sysfs::Alias& a : aliases) {
        // Whitespace separates the fields of an alias line, so a pattern containing some could not
        // be read back from the line written below.
        if (std::find(wanted.begin(), wanted.end(), a.module) == wanted.end() ||
            a.pattern.empty() || a.pattern.find_first_of(" \t\n") != std::string::npos)
            fail("an alias is one pattern of a wanted module", text);
        written += "alias " + a.pattern + " " + a.module + "\n";
        // Patterns with special characters are skipped, as they need not match their own text:
        // "a[0-9]" matches "a5" but not "a[0-9]".
        if (a.pattern.find_first_of("*?[\\") == std::string::npos &&
            !sysfs::AliasMatches(a.pattern, a.pattern))
            fail("a pattern without wildcards matches itself", text);
    }
    if (sysfs::ParseAliases(written, wanted) != aliases)
        fail("aliases read back", text);

    // The newline put before the path starts a fresh line whatever the text ends with. The name is
    // asked for with a dash while the file has an underscore, so the two must count as the same.
    if (!sysfs::Builtin(std::string(text) + "\nkernel/drivers/parport/parport_pc.ko\n",
                        "parport-pc"))
        fail("a built-in module's line is found", text);

    // modules.dep: a module's own line is found, compressed or not; one that
    // is found is named in the text.
    if (!sysfs::InModulesDep(
            std::string(text) + "\nkernel/drivers/char/ppdev.ko.zst: kernel/parport.ko\n", "ppdev"))
        fail("a module's line in modules.dep is found", text);
    // The converse of the check above: text that never names the module's file must not count as
    // having it.
    if (sysfs::InModulesDep(text, "ppdev") && text.find("ppdev.ko") == std::string_view::npos)
        fail("a module found in modules.dep is named there", text);
}

} // namespace

// libFuzzer calls this once for each input. The view is not null-terminated and is valid only
// during the call; both checkers get the same whole input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkProcFiles(input);
    checkDoctorFiles(input);
    return 0;
}
