#pragma once

// What Tab offers, read from the command table: at lptport's prompt, and in
// bash through `lptport --complete WORDS...`. Neither opens a port.

#include "CommandTable.h"
#include "PortIo.h"

#include <string>
#include <string_view>
#include <vector>

namespace lpt::cli {

struct Completion {
    std::string word;
    std::string note; // shown beside it in the list: a pin's signal, a register
};

enum class Completing {
    // The prompt: commands only, addresses as "$378", every register of
    // the ports given, with notes.
    Prompt,
    // A shell's command line: the run's options first; addresses as
    // "0x378", of the virtual port when the options name it, else the
    // words kMachineBases and kMachineRegisters, which the shell replaces
    // by the machine's ports; kFiles and kSharedNames likewise.
    Shell,
};

inline constexpr std::string_view kMachineBases = "@base";
inline constexpr std::string_view kMachineRegisters = "@register";
inline constexpr std::string_view kFiles = "@file";
inline constexpr std::string_view kSharedNames = "@shared";

// What the word after `words` can become, of the candidates those that
// start with `typed` (addresses in any case): a command's name, or what its
// arguments' kinds name at that place, or an option and its value.
std::vector<Completion> Candidates(Completing where, const std::vector<std::string_view>& words,
                                   std::string_view typed, const std::vector<PortInfo>& ports);

// The lines `lptport --complete WORDS...` prints, one word each: `words`
// is the command line after the program's name up to the cursor, its last
// the word typed so far.
std::string CompleteCommandLine(const Arguments& words);

} // namespace lpt::cli
