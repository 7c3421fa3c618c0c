#include "CommandTable.h"

namespace lpt::cli {

const CommandShape* FindCommand(std::string_view word) {
    for (const auto group : {PortCommands(), PinCommands(), SignalCommands(), SelftestCommands()})
        for (const CommandShape& c : group)
            if (c.name == word)
                return &c;
    return nullptr;
}

void Prepare(Step& step) {
    if (step.command->prepare != nullptr)
        step.prepared = step.command->prepare(step.arguments);
}

void Run(RegisterPortIo& io, Step& step) {
    if (step.prepared)
        step.prepared->run(io);
    else
        step.command->run(io, step.arguments);
}

CommandLine Parse(const Arguments& words) {
    CommandLine line;
    std::size_t i = 0;
    for (; i < words.size() && words[i].starts_with("-"); ++i) {
        if (words[i] == "--help" || words[i] == "-h")
            line.help = true;
        else if (words[i] == "--version")
            line.version = true;
        else if (words[i] == "--virtual")
            line.virtualPort = true;
        else if (words[i] == "--virtual=loopback")
            line.virtualPort = line.loopback = true;
        else if (words[i].starts_with("--virtual="))
            throw UsageError{"'--virtual' takes no value or '=loopback', not '" +
                             std::string(words[i].substr(10)) + "'"};
        else
            throw UsageError{"unknown option '" + std::string(words[i]) + "'"};
    }
    if (line.help || line.version)
        return line;
    if (i == words.size())
        throw UsageError{"no command given"};
    while (i < words.size()) {
        const std::string_view word = words[i++];
        if (word == "--help" || word == "-h") {
            line.help = true;
            return line;
        }
        const CommandShape* shape = FindCommand(word);
        if (shape == nullptr)
            throw UsageError{"unknown command '" + std::string(word) + "'"};
        if (words.size() - i < static_cast<std::size_t>(shape->count))
            throw UsageError{"'" + std::string(word) + "' needs " + std::string(shape->arguments)};
        Step step{shape, {}, nullptr};
        for (int n = 0; n < shape->count; ++n)
            step.arguments.push_back(words[i++]);
        for (int n = 0; n < shape->optional && i < words.size() && FindCommand(words[i]) == nullptr;
             ++n)
            step.arguments.push_back(words[i++]);
        if (shape->check != nullptr)
            if (std::string why = shape->check(step.arguments); !why.empty())
                throw UsageError{std::move(why)};
        line.steps.push_back(std::move(step));
    }
    return line;
}

} // namespace lpt::cli
