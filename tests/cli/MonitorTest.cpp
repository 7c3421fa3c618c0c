// lptport monitor on a pseudo-terminal, as a user at a terminal sees it, on
// the virtual port with the loopback plug fitted.

#include "Pty.h"
#include "RunLptport.h"
#include "Screen.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <termios.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Last: the terminfo header defines macros of common words.
#include <curses.h>
#include <term.h>

namespace {

using lpt::test::Pty;
using lpt::test::runLptport;

// A row of the pin table as the screen shows it: "pin signal ... level".
std::string PinRow(const lpt::test::Screen& screen, int pin) {
    return screen.row(1 + pin);
}
bool Shows(const std::string& row, const std::string& direction, const std::string& level) {
    return row.find(" " + direction + " ") != std::string::npos && row.ends_with(" " + level);
}

class Monitor : public testing::Test {
protected:
    std::unique_ptr<Pty> pty;
    lpt::test::Screen screen{24, 80};
    std::size_t seen = 0;

    void start(const std::string& term = "vt100", int height = 24, int width = 80) {
        screen.resize(height, width);
        pty = std::make_unique<Pty>(
            LPTPORT, std::vector<std::string>{"--virtual=loopback", "monitor", "$378"},
            std::vector<std::pair<std::string, std::string>>{{"TERM", term}}, height, width);
        ASSERT_TRUE(pty->started());
    }

    // Until the screen shows what `done` wants; the limit only bounds a hang.
    template <class Done> bool until(Done done) {
        return pty->waitUntil([&] {
            screen.feed(std::string_view(pty->output()).substr(seen));
            seen = pty->output().size();
            return done();
        });
    }
    bool pinShows(int pin, const std::string& direction, const std::string& level) {
        return until([&] { return Shows(PinRow(screen, pin), direction, level); });
    }
};

TEST_F(Monitor, ShowsTheLevelsAndAKeyTogglesD0WithPin15Following) {
    start();
    ASSERT_TRUE(pinShows(2, "out", "low")) << screen.text();
    ASSERT_TRUE(pinShows(15, "in", "low")) << screen.text();
    EXPECT_NE(screen.row(0).find("$0378"), std::string::npos) << screen.text();
    // Every signal pin, its register and bit: pin 11 is Busy, status bit 7.
    // The screen may still be arriving.
    EXPECT_TRUE(until([&] {
        for (int pin = 1; pin <= 17; ++pin)
            if (PinRow(screen, pin).find(" " + std::to_string(pin) + " ") == std::string::npos)
                return false;
        return true;
    })) << screen.text();
    EXPECT_TRUE(until([&] {
        return PinRow(screen, 11).find("Busy      Status  $0379  7") != std::string::npos;
    })) << screen.text();

    pty->type("2 "); // pin 2 chosen by its number, then toggled
    EXPECT_TRUE(pinShows(2, "out", "high")) << screen.text();
    EXPECT_TRUE(pinShows(15, "in", "high")) << screen.text();
    EXPECT_TRUE(until([&] { return screen.contains("15 nError   high"); }))
        << "the input's change is listed: " << screen.text();

    pty->type("\r"); // Enter toggles back
    EXPECT_TRUE(pinShows(15, "in", "low")) << screen.text();
    pty->type("q");
    EXPECT_EQ(pty->wait(), 0) << screen.text();
}

// Arrows and digits choose the pin the marker shows: "1" then "3" at once is
// pin 13, not pin 3.
TEST_F(Monitor, ArrowsAndDigitsChooseThePin) {
    start();
    ASSERT_TRUE(pinShows(2, "out", "low")) << screen.text();
    const auto chosen = [&](int pin) {
        return until([&] { return PinRow(screen, pin).starts_with(" >"); });
    };
    pty->type("13");
    EXPECT_TRUE(chosen(13)) << screen.text();
    pty->type("\x1bOB"); // down, as a VT100 sends it in keypad mode
    EXPECT_TRUE(chosen(14)) << screen.text();
    pty->type("\t");
    EXPECT_TRUE(chosen(15)) << screen.text();
    pty->type("\x1bOA\x1bOA"); // up twice
    EXPECT_TRUE(chosen(13)) << screen.text();
    EXPECT_TRUE(until([&] {
        int marked = 0;
        for (int pin = 1; pin <= 17; ++pin)
            marked += PinRow(screen, pin).starts_with(" >") ? 1 : 0;
        return marked == 1;
    })) << "one pin chosen at a time: "
        << screen.text();
    pty->type("q");
    EXPECT_EQ(pty->wait(), 0);
}

// An input cannot be toggled: the reason is lptport's own, word for word.
TEST_F(Monitor, RefusesToToggleAnInputWithLptportsReason) {
    const lpt::test::Result drive =
        runLptport({"--virtual=loopback", "drive", "$378", "15", "toggle"});
    ASSERT_NE(drive.exitCode, 0);
    const std::string reason = drive.err.substr(std::strlen("lptport: "), 40);
    start();
    ASSERT_TRUE(pinShows(15, "in", "low")) << screen.text();
    pty->type("15 ");
    EXPECT_TRUE(until([&] { return screen.contains(reason); })) << "'" << reason << "' not in:\n"
                                                                << screen.text();
    EXPECT_TRUE(Shows(PinRow(screen, 15), "in", "low")) << screen.text();
    pty->type("q");
    EXPECT_EQ(pty->wait(), 0);
}

// It fits 80 x 24 and follows a resize: the key line is the last row, drawn
// again where the new size puts it.
TEST_F(Monitor, FitsTheTerminalAndFollowsAResize) {
    start();
    const auto keysOn = [&](int row) {
        return until([&] { return screen.row(row).starts_with("Arrows/Tab"); });
    };
    ASSERT_TRUE(keysOn(23)) << screen.text();
    ASSERT_TRUE(pinShows(17, "out", "low")) << screen.text();
    EXPECT_TRUE(until([&] { return screen.contains("Live:"); })) << screen.text();

    screen.resize(30, 100);
    pty->resize(30, 100); // the kernel sends SIGWINCH
    EXPECT_TRUE(until([&] { return screen.row(0).find("IRQ") != std::string::npos; }));
    screen.resize(20, 60);
    pty->resize(20, 60);
    EXPECT_TRUE(keysOn(19)) << screen.text();
    EXPECT_TRUE(pinShows(17, "out", "low")) << screen.text();
    pty->type("q");
    EXPECT_EQ(pty->wait(), 0);
}

// At the prompt it runs as any command does: q brings the prompt back, and
// the next line finds the port as the monitor left it.
TEST(MonitorAtThePrompt, QuitsBackToThePrompt) {
    const std::string state = testing::TempDir() + "lptport-monitor-prompt";
    Pty pty(LPTPORT, {"--virtual=loopback", "-i"}, {{"TERM", "xterm"}, {"XDG_STATE_HOME", state}});
    ASSERT_TRUE(pty.waitFor("lptport> ")) << pty.output();
    // The editor drops what was typed before it took the terminal; Ctrl-L,
    // which only it answers, shows that it has.
    const auto ready = [&] {
        for (int attempt = 0; attempt < 60; ++attempt) {
            const std::size_t from = pty.output().size();
            pty.type("\x0c");
            if (pty.waitFor("\x1b[2J", from, std::chrono::milliseconds(500)))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(ready()) << pty.output();
    pty.type("monitor $378\r");
    ASSERT_TRUE(pty.waitFor("Last input changes")) << pty.output();
    const std::size_t shown = pty.output().size();
    pty.type(" q"); // D0 high, then quit
    ASSERT_TRUE(pty.waitFor("lptport> ", shown)) << pty.output();
    ASSERT_TRUE(ready()) << pty.output();
    const std::size_t back = pty.output().size();
    pty.type("pin $378 15\r");
    ASSERT_TRUE(pty.waitFor("high", back)) << pty.output();
    ASSERT_TRUE(pty.waitFor("lptport> ", pty.output().find("high", back))) << pty.output();
    ASSERT_TRUE(ready()) << pty.output();
    pty.type("\x04");
    EXPECT_EQ(pty.wait(), 0) << pty.output();
    std::filesystem::remove_all(state);
}

// At the prompt it follows a resize as from the command line, the second
// time in a session too.
TEST_F(Monitor, FollowsAResizeAtThePrompt) {
    const std::string state = testing::TempDir() + "lptport-monitor-resize";
    pty = std::make_unique<Pty>(LPTPORT, std::vector<std::string>{"--virtual=loopback", "-i"},
                                std::vector<std::pair<std::string, std::string>>{
                                    {"TERM", "vt100"}, {"XDG_STATE_HOME", state}});
    ASSERT_TRUE(pty->waitFor("lptport> ")) << pty->output();
    // The editor drops what was typed before it took the terminal; Ctrl-L,
    // which only it answers (a VT100's clear), shows that it has.
    const auto ready = [&] {
        for (int attempt = 0; attempt < 60; ++attempt) {
            const std::size_t from = pty->output().size();
            pty->type("\x0c");
            if (pty->waitFor("\x1b[J", from, std::chrono::milliseconds(500)))
                return pty->waitFor("lptport> ", from);
        }
        return false;
    };
    const auto keysOn = [&](int row) {
        return until([&] { return screen.row(row).starts_with("Arrows/Tab"); });
    };
    const std::pair<int, int> sizes[] = {{20, 60}, {24, 80}};
    for (const auto& [height, width] : sizes) {
        ASSERT_TRUE(ready()) << pty->output();
        const int before = screen.rows();
        pty->type("monitor $378\r");
        ASSERT_TRUE(keysOn(before - 1)) << screen.text();
        ASSERT_TRUE(pinShows(17, "out", "low")) << screen.text();
        screen.resize(height, width);
        pty->resize(height, width);
        // The title too: nothing scrolled off.
        EXPECT_TRUE(keysOn(height - 1)) << screen.text();
        EXPECT_TRUE(until([&] { return screen.row(0).starts_with("lptport monitor"); }))
            << screen.text();
        EXPECT_TRUE(pinShows(17, "out", "low")) << screen.text();
        const std::size_t shown = pty->output().size();
        pty->type("q");
        ASSERT_TRUE(pty->waitFor("lptport> ", shown)) << pty->output();
    }
    ASSERT_TRUE(ready()) << pty->output();
    pty->type("\x04");
    EXPECT_EQ(pty->wait(), 0) << pty->output();
    std::filesystem::remove_all(state);
}

// Whatever ends it, the terminal is left as it was found: the modes of a
// fresh terminal, and the alternate screen left with the terminfo's rmcup
// after the last time it was entered.
struct Ending {
    const char* name;
    const char* keys; // typed, or
    int signal;       // sent
    int status;       // the exit status; -1: ended by the signal
};

class MonitorEnding : public Monitor, public testing::WithParamInterface<Ending> {};

TEST_P(MonitorEnding, LeavesTheTerminalAsItWasFound) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios fresh{};
    tcgetattr(slave, &fresh);
    close(master);
    close(slave);

    // What the terminfo says entering and leaving the alternate screen sends.
    int error = 0;
    ASSERT_EQ(setupterm("xterm", -1, &error), OK);
    const auto capability = [](const char* name) {
        const char* value = tigetstr(name);
        return value != nullptr && value != reinterpret_cast<char*>(-1) ? std::string(value)
                                                                        : std::string();
    };
    const std::string smcup = capability("smcup");
    const std::string rmcup = capability("rmcup");
    del_curterm(cur_term);
    ASSERT_FALSE(smcup.empty());
    ASSERT_FALSE(rmcup.empty());

    start("xterm");
    ASSERT_TRUE(pty->waitFor("Last input changes")) << pty->output();
    if (GetParam().keys != nullptr)
        pty->type(GetParam().keys);
    else
        pty->signal(GetParam().signal);
    EXPECT_EQ(pty->wait(), GetParam().status) << pty->output();

    const std::string& out = pty->output();
    const std::size_t entered = out.rfind(smcup);
    ASSERT_NE(entered, std::string::npos);
    EXPECT_NE(out.find(rmcup, entered), std::string::npos) << "the alternate screen was not left";
    const termios after = pty->modes();
    EXPECT_EQ(after.c_lflag, fresh.c_lflag);
    EXPECT_EQ(after.c_iflag, fresh.c_iflag);
    EXPECT_EQ(after.c_oflag, fresh.c_oflag);
    EXPECT_EQ(after.c_cflag, fresh.c_cflag);
    EXPECT_EQ(after.c_cc[VMIN], fresh.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], fresh.c_cc[VTIME]);
}

INSTANTIATE_TEST_SUITE_P(Endings, MonitorEnding,
                         testing::Values(Ending{"Q", "q", 0, 0}, Ending{"CtrlC", "\x03", 0, 0},
                                         Ending{"Sigterm", nullptr, SIGTERM, 0},
                                         // Ended by the hang-up, as without the monitor.
                                         Ending{"Sighup", nullptr, SIGHUP, -1},
                                         // Ctrl-\, ended by it once the terminal is back.
                                         Ending{"CtrlBackslash", "\x1c", SIGQUIT, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// It runs until quit, on a terminal: elsewhere it is refused before the port
// is touched, as a wrong command line is.
struct Refusal {
    const char* name;
    std::vector<std::string> args;
    const char* says;
};

class MonitorRefused : public testing::TestWithParam<Refusal> {};

TEST_P(MonitorRefused, AsAWrongCommandLine) {
    const lpt::test::Result run = runLptport(GetParam().args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Places, MonitorRefused,
    testing::Values(Refusal{"NoTerminal", {"--virtual", "monitor", "$378"}, "needs a terminal"},
                    Refusal{"WithAnotherCommand",
                            {"--virtual", "out", "$378", "1", "monitor", "$378"},
                            "goes alone on its line"},
                    Refusal{"Recorded",
                            {"--virtual", "--watch", "monitor", "$378"},
                            "do not go with 'monitor'"},
                    Refusal{"BeforeAnotherCommand",
                            {"--virtual", "monitor", "$378", "in", "$378"},
                            "goes alone on its line"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
