#include "Prompt.h"

#include "Address.h"
#include "Conversions.h"
#include "DoctorCommand.h"
#include "ErrorMessage.h"
#include "RunLine.h"
#include "Script.h"
#include "StopSignal.h"

#include <fcntl.h>
#include <histedit.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <utility>

namespace lpt::cli {

std::vector<Completion> Complete(std::string_view before, const std::vector<PortInfo>& ports) {
    // The word being typed runs from the last blank; a quote or comment
    // spanning blanks leaves nothing to complete.
    const std::size_t blank = before.find_last_of(" \t\r\n");
    const std::size_t start = blank == std::string_view::npos ? 0 : blank + 1;
    std::vector<std::string> words;
    std::string typed;
    try {
        words = SplitWords(before.substr(0, start));
        const std::vector<std::string> tail = SplitWords(before.substr(start));
        if (tail.size() > 1 || (tail.empty() && start < before.size()))
            return {};
        if (!tail.empty())
            typed = tail.front();
    } catch (const UsageError&) {
        return {};
    }
    std::vector<Completion> list =
        Candidates(Completing::Prompt, std::vector<std::string_view>(words.begin(), words.end()),
                   typed, ports);
    if (words.empty())
        for (std::string_view word : kPromptWords)
            if (word.starts_with(typed))
                list.push_back({std::string(word), {}});
    return list;
}

std::string HistoryPath() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
        return std::string(state) + "/lpttest/history";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/state/lpttest/history";
    return {};
}

LineClaims::LineClaims(RegisterPortIo& io, const CommandLine& line) {
    // A claim for the whole line would keep the port from other programs
    // until q, and one held by another would stop the monitor starting.
    if (AnyHas(line, kClaimsEachReading))
        return;
    work_.emplace(io, true);
    for (const Step& step : line.steps) {
        const std::string_view* address = AddressOf(*step.command, step.arguments);
        if (Has(*step.command, kNoClaim) || address == nullptr)
            continue;
        // The command says what is wrong with its ADDR.
        const std::optional<PortRegister> found = FindPort(io, *address);
        if (!found || io.backend().claimed(found->port))
            continue;
        // Its device stays open until a line names another port.
        io.KeepOpenOnly(found->base);
        held_.emplace_back(io.backend(), found->port);
    }
}

namespace {

volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t resized = 0;

void onInterrupt(int) {
    interrupted = 1;
}
void onResize(int) {
    resized = 1;
}

// The terminal as the prompt found it.
termios foundModes{};
bool modesFound = false;

// SIGTERM, SIGHUP or SIGQUIT while the editor has the terminal: the
// terminal is put back as it was found, then the signal ends the program
// as it would have. No command runs then, and the port is the kernel's to
// let go.
void endAtPrompt(int signal) {
    if (modesFound)
        tcsetattr(STDIN_FILENO, TCSANOW, &foundModes);
    EndAsSignalWould(signal);
}
constexpr int kEndingAtPrompt[] = {SIGTERM, SIGHUP, SIGQUIT};

const char* PromptText(EditLine*) {
    return "lptport> ";
}

// The prompt from its first line to its last: the editor, the history and
// the signals it catches for the session, each step of a line a member.
class PromptSession {
public:
    PromptSession(EditLine* el, RegisterPortIo& io, const CommandLine& options,
                  RunContext& context);
    ~PromptSession();
    PromptSession(const PromptSession&) = delete;
    PromptSession& operator=(const PromptSession&) = delete;

    // Until Ctrl-D, "quit" or the end of a program's input; the status.
    int run();
    // For the keys bound.
    RegisterPortIo& io() { return io_; }
    void lineCleared() { cleared_ = true; }

private:
    // What the editor gave back for a line.
    struct Read {
        const char* typed = nullptr; // null: no line
        int count = 0;
        int error = 0; // errno after the read
    };
    void openHistory();
    void configureEditor();
    void catchSignals();
    Read readLine();
    // No line came: nothing while the prompt goes on, else the status.
    std::optional<int> noLine(const Read& read);
    // A line came: it runs; nothing while the prompt goes on, else the status.
    std::optional<int> take(const Read& read);
    void save(const std::string& text);

    EditLine* el_;
    RegisterPortIo& io_;
    const CommandLine& options_;
    RunContext& context_;
    // Fed by a program: nothing of the prompt's own is printed, and the
    // lines are the program's, not the user's history.
    const bool fedByProgram_ = isatty(STDIN_FILENO) != 1;
    History* past_ = history_init();
    std::string historyFile_;
    // Lines not yet in the file: kept for the next try when a save fails,
    // which is said once.
    std::vector<std::string> unsaved_;
    bool saidUnsaved_ = false;
    bool anyFailed_ = false;
    bool cleared_ = false; // by Ctrl-C as a key
    struct sigaction resize_ {};
    struct sigaction previousInterrupt_ {};
    // What a command finds for SIGWINCH while it runs: curses puts its own
    // in only where it finds none, and only at its first screen.
    struct sigaction commandsResize_ {};
    struct sigaction ending_ {};
};

// Tab: the common start of the candidates is put in; when that adds
// nothing, the candidates are listed, each pin with its signal.
unsigned char CompleteKey(EditLine* el, int) {
    PromptSession* session = nullptr;
    el_get(el, EL_CLIENTDATA, &session);
    const LineInfo* info = el_line(el);
    const std::string_view before(info->buffer,
                                  static_cast<std::size_t>(info->cursor - info->buffer));
    const std::vector<Completion> list = Complete(before, session->io().Ports());
    if (list.empty())
        return CC_REFRESH_BEEP;
    const std::size_t space = before.find_last_of(" \t");
    const std::size_t typed =
        space == std::string_view::npos ? before.size() : before.size() - space - 1;
    std::string common = list.front().word;
    for (const Completion& c : list) {
        std::size_t n = 0;
        while (n < common.size() && n < c.word.size() && common[n] == c.word[n])
            ++n;
        common.resize(n);
    }
    if (list.size() == 1) {
        el_insertstr(el, (common.substr(std::min(typed, common.size())) + " ").c_str());
        return CC_REFRESH;
    }
    if (common.size() > typed) {
        el_insertstr(el, common.substr(typed).c_str());
        return CC_REFRESH;
    }
    std::string text = "\n";
    std::size_t column = 0;
    for (const Completion& c : list) {
        std::string item = c.word + (c.note.empty() ? "" : " (" + c.note + ")");
        item.resize(std::max<std::size_t>(item.size() + 2, 20), ' ');
        if (column + item.size() > 78 && column > 0) {
            text += '\n';
            column = 0;
        }
        text += item;
        column += item.size();
    }
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
    return CC_REDISPLAY;
}

// Ctrl-C at the prompt: the line is dropped and a fresh prompt drawn. It
// comes as a key, not a signal (the editor turns ISIG off), so that no
// moment of the editing can miss it.
unsigned char ClearKey(EditLine* el, int) {
    const LineInfo* info = el_line(el);
    el_cursor(el, static_cast<int>(info->lastchar - info->cursor));
    el_deletestr(el, static_cast<int>(info->lastchar - info->buffer));
    // A new line, as shells start one: the next prompt is not drawn after
    // what was dropped.
    std::fputs("^C\r\n", stdout);
    std::fflush(stdout);
    PromptSession* session = nullptr;
    el_get(el, EL_CLIENTDATA, &session);
    session->lineCleared();
    return CC_NEWLINE;
}

std::string Overview() {
    std::string text = "Commands (help COMMAND explains one):\n";
    for (const CommandGroup& group : CommandGroups()) {
        text += "  ";
        for (std::size_t i = 0; i < group.commands.size(); ++i)
            text += std::string(i == 0 ? "" : ", ") + std::string(group.commands[i].name);
        text += '\n';
    }
    return text + "  help [COMMAND], quit (or Ctrl-D)\n"
                  "Several commands on one line run in order, as on lptport's command line.\n"
                  "Ctrl-C stops the command that runs; at the prompt it clears the line.\n";
}

// What became of a line typed.
struct Typed {
    bool failed = false; // it said why on standard error
    bool end = false;    // the session ends; with `failed`, as a failure
};

// "help [COMMAND]" typed; false when COMMAND names none.
bool Help(const std::vector<std::string>& words) {
    bool found = true;
    if (words.size() == 1) {
        std::cout << Overview();
    } else if (const CommandShape* shape = FindCommand(words[1]); shape != nullptr) {
        std::cout << CommandHelp(*shape);
    } else {
        const std::string nearest = Suggestion(words[1]);
        Say("unknown command '" + words[1] + "'" + (nearest.empty() ? "" : "; " + nearest));
        found = false;
    }
    std::cout.flush();
    return found;
}

// A typed line's commands, its ports claimed while they run.
Typed RunCommands(RegisterPortIo& io, CommandLine& line, RunContext& context) {
    std::optional<LineClaims> claims;
    // A stop ends the line's command, not the session.
    StopSignal stop;
    StopSignal::reset();
    // Ctrl-C between Enter and here stops the line all the same.
    if (interrupted)
        std::raise(SIGINT);
    const int status = RunLine(
        line,
        [&]() -> RegisterPortIo& {
            claims.emplace(io, line);
            return io;
        },
        context);
    claims.reset();
    std::cout.flush();
    // SIGTERM stops the command as it would stop a run, and ends the
    // session; Ctrl-C only the command. Output that cannot be written any
    // more ends it too: every answer would be lost. Both with status 1.
    // SIGHUP and SIGQUIT too; main then ends the program by them.
    if (StopSignal::signal() == SIGTERM || StopSignal::endSignal() != 0 ||
        (context.delivered && !context.delivered()))
        return {true, true};
    return {status != 0, false};
}

// One line typed.
Typed RunTyped(RegisterPortIo& io, const CommandLine& options, RunContext& context,
               const std::vector<std::string>& words) {
    if (words.empty())
        return {};
    if (words[0] == "quit" || words[0] == "exit")
        return {false, true};
    if (words[0] == "help")
        return {!Help(words), false};
    if (words[0].starts_with("-")) {
        Say("'" + words[0] + "': options go on lptport's command line, not at the prompt");
        return {true, false};
    }
    CommandLine line;
    try {
        line = Parse(Arguments(words.begin(), words.end()));
    } catch (const UsageError& e) {
        Say(e.message);
        return {true, false};
    }
    line.ports = options.ports;
    line.shared = options.shared;
    line.realtime = options.realtime;
    line.timescale = options.timescale;
    line.period = options.period;
    // The doctor changes nothing and claims no port, so it runs here as it
    // does from the command line, and is refused there with the same words:
    // beside other commands, or on the virtual port.
    try {
        if (const std::optional<int> status = RunDoctor(line)) {
            std::cout.flush();
            const bool lost = context.delivered && !context.delivered();
            return {*status != 0 || lost, lost};
        }
    } catch (const UsageError& e) {
        Say(e.message);
        return {true, false};
    } catch (const std::exception& e) {
        Say(DisplayMessage(e));
        return {true, false};
    }
    return RunCommands(io, line, context);
}

constexpr int kHistoryKept = 1000;

// Adds `lines` to the history file: what it holds now (another prompt may
// have added lines since this one read it) and them, written beside it and
// renamed over it, so that a failure leaves the file as it was. Prompts
// that save at once take turns by a lock on the directory. Empty when
// saved, else why not.
std::string SaveHistory(const std::string& path, const std::vector<std::string>& lines) {
    const auto failure = [&](const char* what, int error) {
        return std::string(what) + " '" + path + "': " + std::strerror(error);
    };
    // The directories are made as the XDG rules ask: for this user only.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
    const std::string directory = path.substr(0, path.rfind('/'));
    const int lock = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0)
        return failure("cannot write", errno);
    while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    History* merged = history_init();
    HistEvent event;
    history(merged, &event, H_SETSIZE, kHistoryKept);
    history(merged, &event, H_SETUNIQUE, 1);
    std::string why;
    struct stat found {};
    if (stat(path.c_str(), &found) == 0 && found.st_size > 0 &&
        history(merged, &event, H_LOAD, path.c_str()) < 0)
        // Not replaced by what this prompt has: the lines in it would be lost.
        why = failure("cannot read", errno != 0 ? errno : EINVAL);
    std::string temporary = path + ".XXXXXX";
    int fd = -1;
    if (why.empty()) {
        for (const std::string& line : lines)
            history(merged, &event, H_ENTER, line.c_str());
        fd = mkstemp(temporary.data());
        if (fd < 0)
            why = failure("cannot write", errno);
    }
    if (fd >= 0) {
        std::FILE* file = fdopen(fd, "w");
        errno = 0;
        bool written = file != nullptr && history(merged, &event, H_SAVE_FP, file) >= 0 &&
                       std::fflush(file) == 0 && fsync(fd) == 0;
        int error = errno != 0 ? errno : EIO;
        if (file != nullptr ? std::fclose(file) != 0 : close(fd) != 0) {
            if (written)
                error = errno;
            written = false;
        }
        if (written && rename(temporary.c_str(), path.c_str()) != 0) {
            error = errno;
            written = false;
        }
        if (!written) {
            unlink(temporary.c_str());
            why = failure("cannot write", error);
        }
    }
    history_end(merged);
    close(lock); // and the lock with it
    return why;
}

PromptSession::PromptSession(EditLine* el, RegisterPortIo& io, const CommandLine& options,
                             RunContext& context)
    : el_(el), io_(io), options_(options), context_(context) {
    openHistory();
    configureEditor();
    catchSignals();
}

PromptSession::~PromptSession() {
    sigaction(SIGINT, &previousInterrupt_, nullptr);
    sigaction(SIGWINCH, &commandsResize_, nullptr);
    history_end(past_);
    el_end(el_);
    std::cout.flush();
}

void PromptSession::openHistory() {
    HistEvent event;
    history(past_, &event, H_SETSIZE, kHistoryKept);
    history(past_, &event, H_SETUNIQUE, 1);
    historyFile_ = fedByProgram_ ? std::string() : HistoryPath();
    if (!historyFile_.empty())
        history(past_, &event, H_LOAD, historyFile_.c_str());
}

void PromptSession::configureEditor() {
    el_set(el_, EL_EDITOR, "emacs");
    el_set(el_, EL_PROMPT, PromptText);
    el_set(el_, EL_HIST, history, past_);
    el_set(el_, EL_CLIENTDATA, this);
    // The wide forms: the narrow ones copy the names and never free them.
    el_wset(el_, EL_ADDFN, L"lptport-complete", L"complete a command or argument", CompleteKey);
    el_set(el_, EL_BIND, "^I", "lptport-complete", nullptr);
    el_wset(el_, EL_ADDFN, L"lptport-clear", L"drop the line", ClearKey);
    el_set(el_, EL_BIND, "^C", "lptport-clear", nullptr);
    el_set(el_, EL_SETTY, "-d", "-isig", nullptr);
    el_source(el_, nullptr); // the user's ~/.editrc
}

void PromptSession::catchSignals() {
    struct sigaction interrupt {};
    interrupt.sa_handler = onInterrupt;
    sigemptyset(&interrupt.sa_mask);
    resize_ = interrupt;
    resize_.sa_handler = onResize;
    resize_.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize_, &commandsResize_);
    ending_.sa_handler = endAtPrompt;
    sigemptyset(&ending_.sa_mask);
    for (const int signal : kEndingAtPrompt)
        sigaddset(&ending_.sa_mask, signal);
    // Caught for the whole session: a Ctrl-C just after Enter, before the
    // line's StopSignal, must not end the program.
    sigaction(SIGINT, &interrupt, &previousInterrupt_);
}

// While the editor has the terminal, the signals that would end the program
// put the terminal back first; those another handler has are left to it.
class TerminalPutBackOnEnd {
public:
    explicit TerminalPutBackOnEnd(const struct sigaction& ending) {
        for (std::size_t i = 0; i < std::size(kEndingAtPrompt); ++i) {
            struct sigaction now {};
            sigaction(kEndingAtPrompt[i], nullptr, &now);
            set_[i] = now.sa_handler == SIG_DFL && (now.sa_flags & SA_SIGINFO) == 0 &&
                      sigaction(kEndingAtPrompt[i], &ending, &previous_[i]) == 0;
        }
    }
    ~TerminalPutBackOnEnd() {
        for (std::size_t i = std::size(kEndingAtPrompt); i-- > 0;)
            if (set_[i])
                sigaction(kEndingAtPrompt[i], &previous_[i], nullptr);
    }
    TerminalPutBackOnEnd(const TerminalPutBackOnEnd&) = delete;
    TerminalPutBackOnEnd& operator=(const TerminalPutBackOnEnd&) = delete;

private:
    bool set_[std::size(kEndingAtPrompt)] = {};
    struct sigaction previous_[std::size(kEndingAtPrompt)]{};
};

PromptSession::Read PromptSession::readLine() {
    if (resized) {
        resized = 0;
        el_resize(el_);
    }
    // Ctrl-C at the prompt clears the line; while a command runs, the
    // line's StopSignal has it.
    interrupted = 0;
    cleared_ = false;
    Read read;
    const TerminalPutBackOnEnd putBack(ending_);
    read.typed = el_gets(el_, &read.count);
    read.error = errno;
    return read;
}

std::optional<int> PromptSession::noLine(const Read& read) {
    if (!fedByProgram_)
        std::fputs("\n", stdout); // the shell's prompt on a line of its own
    if (interrupted || (read.count < 0 && read.error == EINTR))
        return std::nullopt;
    if (read.count < 0) {
        // The terminal went away (a hang-up) or cannot be read.
        Say(std::string(fedByProgram_ ? "cannot read standard input: "
                                      : "cannot read the terminal: ") +
            std::strerror(read.error));
        return kFailed;
    }
    // Ctrl-D, or the end of a program's input.
    return fedByProgram_ && anyFailed_ ? kFailed : 0;
}

std::optional<int> PromptSession::take(const Read& read) {
    std::string text(read.typed, static_cast<std::size_t>(std::max(read.count, 0)));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (text.find_first_not_of(" \t") == std::string::npos)
        return std::nullopt;
    if (!fedByProgram_) {
        HistEvent event;
        history(past_, &event, H_ENTER, text.c_str());
    }
    std::vector<std::string> words;
    try {
        words = SplitWords(text);
    } catch (const UsageError& e) {
        Say(e.message);
        anyFailed_ = true;
        save(text);
        return std::nullopt;
    }
    // While the line runs, the prompt's own SIGWINCH handler would keep
    // a resize from the monitor; the editor learns the size afterwards.
    sigaction(SIGWINCH, &commandsResize_, nullptr);
    const Typed result = RunTyped(io_, options_, context_, words);
    sigaction(SIGWINCH, &resize_, &commandsResize_);
    resized = 1;
    // After the answer: the file is written and synced each time.
    save(text);
    anyFailed_ = anyFailed_ || result.failed;
    if (result.end)
        return result.failed || (fedByProgram_ && anyFailed_) ? kFailed : 0;
    return std::nullopt;
}

void PromptSession::save(const std::string& text) {
    if (historyFile_.empty() || fedByProgram_)
        return;
    unsaved_.push_back(text);
    const std::string why = SaveHistory(historyFile_, unsaved_);
    if (why.empty()) {
        unsaved_.clear();
    } else if (!saidUnsaved_) {
        Say("the history is not saved: " + why);
        saidUnsaved_ = true;
    }
}

int PromptSession::run() {
    for (;;) {
        const Read read = readLine();
        if (cleared_)
            continue; // the editor ended the line
        const std::optional<int> status = read.typed == nullptr ? noLine(read) : take(read);
        if (status)
            return *status;
    }
}

} // namespace

int RunPrompt(RegisterPortIo& io, const CommandLine& options, RunContext& context) {
    modesFound = tcgetattr(STDIN_FILENO, &foundModes) == 0;
    EditLine* el = el_init("lptport", stdin, stdout, stderr);
    if (el == nullptr) {
        Say("cannot use the terminal for the prompt");
        return kFailed;
    }
    PromptSession session(el, io, options, context);
    return session.run();
}

} // namespace lpt::cli
