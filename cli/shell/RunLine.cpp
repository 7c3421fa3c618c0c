#include "RunLine.h"

#include "Address.h"
#include "ErrorMessage.h"
#include "PortChoice.h"
#include "PortError.h"
#include "RealTime.h"
#include "StopSignal.h"

#include <algorithm>
#include <csignal>
#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

namespace lpt::cli {

namespace {

// Says which steps a stop left undone, from `first` on; `begun`: that one
// had started. The exit status: a stop leaves work undone.
int stopped(const std::vector<Step>& steps, std::size_t first, bool begun,
            const std::string& where) {
    if (first >= steps.size())
        return kFailed;
    const std::string name(steps[first].command->name);
    Say(where + "stopped by " + StopSignal::signalName() + "; '" + name + "'" +
        (begun ? " did not finish" : " did not run") +
        (first + 1 >= steps.size() ? ""
         : begun                   ? ", and the commands after it did not run"
                                   : ", nor did the commands after it"));
    return kFailed;
}

bool Decimal(std::string_view text) {
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// After a refused address written in decimal, which the window's message
// does not say: that it was read so, and on a shell's command line, that
// an unquoted $ never reached us.
std::string AddressHint(const std::exception& error, const Step* step, bool shell) {
    const std::string shellHint = shell ? " A shell takes an unquoted $ and the digit after it "
                                          "($378 arrives as 78): quote the address, as '$378', "
                                          "or write 0x378."
                                        : "";
    if (dynamic_cast<const AddressError*>(&error) != nullptr)
        return shellHint;
    const auto* none = dynamic_cast<const NoRegisterError*>(&error);
    if (none == nullptr || step == nullptr)
        return {};
    const std::string_view* address = AddressOf(*step->command, step->arguments);
    if (address == nullptr || !Decimal(*address) ||
        std::stoul(std::string(*address)) != none->address())
        return {};
    const std::string_view digits = address->substr(address->find_first_not_of(' '));
    return " " + std::string(digits) + " is read as a decimal number." + shellHint;
}

} // namespace

std::unique_ptr<RegisterPortIo> OpenPort(const CommandLine& line, bool share,
                                         const VirtualPrinter** printer) {
    OpenedPorts opened = OpenPorts(line.ports, share, line.shared);
    if (printer != nullptr)
        *printer = opened.printer;
    return std::move(opened.io);
}

namespace {

// Each once, as soon as it is known: at the claim, or at a write.
void SayNewWarnings(RegisterPortIo& io, RunContext& context) {
    const std::vector<std::string> warnings = io.Warnings();
    for (; context.warned < warnings.size(); ++context.warned)
        Say("warning: " + warnings[context.warned]);
}

// Output given up after a stop: steps[next] did not finish.
int OutputLost(const CommandLine& line, std::size_t next, const RunContext& context) {
    // A program that SIGPIPE ends says nothing.
    if (StopSignal::requested() && StopSignal::endSignal() != SIGPIPE) {
        if (context.problem)
            Say(context.problem());
        stopped(line.steps, next, true, context.where);
    }
    return kFailed;
}

} // namespace

int RunLine(CommandLine& line, const std::function<RegisterPortIo&()>& open, RunContext& context) {
    const auto delivered = [&] { return !context.delivered || context.delivered(); };
    std::size_t next = 0;    // the first step not yet begun
    bool inProgress = false; // steps[next - 1] began and has not ended
    try {
        // Before the port is opened: a command's refusal leaves it untouched.
        for (Step& step : line.steps)
            Prepare(step, line);
        // Once for the run, and refused before the port is touched.
        if (line.realtime)
            context.realTime.enter();
        context.state.realtime = line.realtime;
        RegisterPortIo& io = open();
        const auto warn = [&] { SayNewWarnings(io, context); };
        warn();
        for (; next < line.steps.size(); ++next) {
            if (StopSignal::requested())
                return stopped(line.steps, next, false, context.where);
            inProgress = true;
            if (const Step& step = line.steps[next]; step.command->note != nullptr)
                if (const std::string note = step.command->note(step.arguments); !note.empty())
                    Say(context.where + "note: " + note);
            try {
                Run(io, line.steps[next], context.state);
            } catch (...) {
                warn();
                throw;
            }
            warn();
            // Lost output stops the run like a failed command; given up after
            // a stop, the command did not finish.
            if (!delivered())
                return OutputLost(line, next, context);
            inProgress = false;
        }
    } catch (const CommandFailed&) {
        // The command said why; a script also says where.
        if (!context.where.empty() && next < line.steps.size())
            Say(context.where + "'" + std::string(line.steps[next].command->name) + "' failed");
        return kFailed;
    } catch (const std::exception& e) {
        std::cout.flush();
        // A program that SIGPIPE ends says nothing: the pin is back already.
        if (StopSignal::endSignal() == SIGPIPE)
            return kFailed;
        Say(context.where + DisplayMessage(e) +
            AddressHint(e, next < line.steps.size() ? &line.steps[next] : nullptr,
                        context.shellWords));
        if (StopSignal::requested())
            stopped(line.steps, next, inProgress, context.where);
        return kFailed;
    }
    return 0;
}

} // namespace lpt::cli
