/*
 * Shows a port's signal pins on a curses screen, follows them live and toggles outputs by key.
 * RunMonitor checks for a terminal, resolves the port and runs a Monitor, whose loop reads when a
 * reading is due, draws when something changed, then waits for a key until the next reading.
 * Readings and keys leave their results in the Monitor's fields and set dirty_, and draw() builds
 * the screen from those fields and the reader's pins. A signal handler just stores a number in
 * gSignal, which ends the loop; the signal is raised again once the terminal and the earlier
 * handlers are back.
 */
#include "Monitor.h"

#include "Address.h"
#include "Connector.h"
#include "Conversions.h"
#include "LiveReader.h"
#include "PinCommands.h"
#include "PinOutput.h"
#include "PortError.h"
#include "Seconds.h"

#include <curses.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <iostream>
#include <stdexcept>
#include <string>

namespace lpt::cli {

namespace {

using Clock = std::chrono::steady_clock;
using connector::Pin;

constexpr auto kInterval = std::chrono::milliseconds(50);
// 1000 ms / 50 ms = 20. The division is whole, so an interval that does not divide a second would
// be shown rounded down in the status line and the help.
constexpr auto kReadingsPerSecond = std::chrono::seconds(1) / kInterval;
constexpr auto kDigitPause = std::chrono::seconds(1); // "1" then "3" is pin 13
// The pin table's heading is 46 characters wide, so the changes begin clear of it.
constexpr int kChangeColumn = 50;
constexpr int kInterruptColumn = 40;
// The 17 pins take rows 2 to 18, the status row 19, the messages 20 to 22 and the key help 23: 24
// rows in all.
constexpr int kStatusRow = 19;
constexpr int kMessageRows = 3; // under the status, for an error and a refusal
// One for each pin row, 2 to 18; more would run into the status row.
constexpr std::size_t kChangesKept = 17;

// Zero while no signal has come; a later signal replaces an earlier one.
volatile std::sig_atomic_t gSignal = 0;

// Nothing but the store, since curses and iostreams must not be called from a signal handler.
void Caught(int signal) {
    gSignal = signal;
}

// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the monitor with the terminal put back;
// afterwards each is given to the handling that was in place (a stop of the
// run, the program's end), as if it came then.
class EndingSignals {
public:
    // gSignal is cleared before the handlers go in, so a number left from an earlier run cannot
    // end this one at once.
    EndingSignals() {
        gSignal = 0;
        // The zeroed flags leave out SA_RESTART, so a signal can cut a waiting system call short.
        struct sigaction action {};
        action.sa_handler = Caught;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &action, &previous_[i]);
    }
    // gSignal keeps its number here, because passOnSignal needs it once the old handlers are back.
    ~EndingSignals() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &previous_[i], nullptr);
    }
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    // previous_[i] belongs to kSignals[i]; both loops rely on the same order.
    struct sigaction previous_[std::size(kSignals)]{};
};

// ncurses on standard input and output for its scope: whatever ends the
// monitor, the terminal is left as it was found.
class Screen {
public:
    Screen() {
        // Text still buffered from earlier output would otherwise come out in the middle of the
        // drawn screen.
        std::cout.flush();
        std::fflush(stdout);
        // Unlike initscr, which ends the program on failure, newterm returns null, so the caller
        // gets an exception. The destructor does not run then.
        screen_ = newterm(nullptr, stdout, stdin);
        if (screen_ == nullptr) {
            const char* term = std::getenv("TERM");
            throw std::runtime_error(std::string("'monitor' cannot draw on this terminal (TERM=") +
                                     (term != nullptr ? term : "") + ")");
        }
        set_term(screen_);
        cbreak();
        noecho();
        // Enter then arrives as '\r' and not '\n'; key() takes either.
        nonl();
        keypad(stdscr, TRUE);
        curs_set(0);
        if (has_colors()) {
            start_color();
            // Lets the pairs below use -1, the terminal's own background.
            use_default_colors();
            init_pair(kHigh, COLOR_GREEN, -1);
            init_pair(kError, COLOR_RED, -1);
            init_pair(kHeld, COLOR_YELLOW, -1);
        }
    }
    ~Screen() {
        endwin();
        delscreen(screen_);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    static constexpr short kHigh = 1, kError = 2, kHeld = 3;

    // What fits of `text` at row, column, never wrapped onto the next row.
    static void put(int row, int column, const std::string& text, attr_t attributes = A_NORMAL) {
        if (row >= LINES || column >= COLS)
            return;
        attron(attributes);
        // COLS - column is at least 1 after the test above; a negative length would mean the whole
        // string to curses.
        mvaddnstr(row, column, text.c_str(), std::min<int>(int(text.size()), COLS - column));
        attroff(attributes);
    }
    // `text` broken at spaces over at most `rows` rows from `row`; the row
    // after it.
    static int wrapped(int row, int rows, std::string text, attr_t attributes = A_NORMAL) {
        // At least 20, so that a row always takes some text even where COLS is tiny; put() cuts
        // what does not fit.
        const std::size_t width = static_cast<std::size_t>(std::max(COLS, 20));
        for (; rows > 0 && !text.empty(); --rows, ++row) {
            std::size_t cut = text.size();
            if (cut > width) {
                // The search includes the index `width`, so a word ending exactly at the edge
                // stays whole. At width 20, "Error: reading failed now" has its last such space at
                // 14: the first row is "Error: reading", the second "failed now".
                cut = text.rfind(' ', width);
                // No space to break at, or only a leading one: the word is cut at the edge, so
                // each pass removes something.
                if (cut == std::string::npos || cut == 0)
                    cut = width;
            }
            put(row, 0, text.substr(0, cut), attributes);
            // The space broken at is dropped with the row, so the next row does not start with it.
            text.erase(0, std::min(text.size(), cut + (cut < text.size() && text[cut] == ' ')));
        }
        return row;
    }
    static attr_t colour(short pair) { return has_colors() ? COLOR_PAIR(pair) : A_NORMAL; }

private:
    SCREEN* screen_ = nullptr;
};

// Local wall time for the list of changes, such as "14:03:07.052". Seconds and milliseconds come
// from one clock value, so they cannot disagree at the turn of a second.
std::string ClockTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(ms));
    return text;
}

// Text longer than `width` is left whole, never cut.
std::string Padded(std::string text, std::size_t width) {
    text.resize(std::max(text.size(), width), ' ');
    return text;
}

class Monitor {
public:
    // A base that is not among the known ports gets a title with its address alone. The reader is
    // given its port before interruptsText() asks it for the IRQ.
    Monitor(RegisterPortIo& io, std::int32_t base) : io_(io), base_(base), reader_(io) {
        const auto index = PortAt(io_.Ports(), static_cast<std::uint32_t>(base));
        title_ = "lptport monitor  " + (index ? io_.Ports()[*index].name + " " : std::string{}) +
                 HexAddress(static_cast<std::uint32_t>(base));
        reader_.choose(base);
        interrupts_ = interruptsText();
    }

    // The signal guard is made before the screen and so destroyed after it: a signal that comes
    // while the terminal is being put back is still only noted.
    void run() {
        const EndingSignals signals;
        const Screen screen;
        setLive(true);
        auto next = Clock::now();
        while (gSignal == 0) {
            const auto now = Clock::now();
            // A reading due at 100 ms and begun at 103 leaves the next due at 150; begun at 180,
            // it makes the next due at 180. After a long pause the pace likewise starts again from
            // now.
            if (live_ && now >= next) {
                read();
                // A late reading is not made up for with a burst.
                next = std::max(next + kInterval, now);
            }
            // Drawn when something changed: a screen redrawn twenty times a
            // second for nothing would cost more than the readings.
            if (dirty_) {
                draw();
                dirty_ = false;
            }
            // Until the next reading, rounded up: a wait cut to whole
            // milliseconds would wake early and spin through the last one.
            // Paused, a stop is still seen within a quarter second whether
            // or not the terminal's read returns on a signal.
            const auto wait =
                live_ ? std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now())
                      : std::chrono::milliseconds(250);
            // When the reading is already overdue the wait is negative, which curses would take as
            // waiting for ever; zero just looks for a key.
            timeout(static_cast<int>(std::max<std::int64_t>(0, wait.count())));
            const int key = getch();
            // The wait ended without a key: round again for the next reading or a signal.
            if (key == ERR)
                continue;
            if (key == 'q' || key == 'Q')
                break;
            // The local `key` hides the method, hence `this->`.
            this->key(key);
        }
        reader_.setLive(false);
        // The device stays open, as the prompt keeps the port it last used;
        // on a command line the program ends next.
        io_.KeepOpenOnly(base_);
        // `screen` puts the terminal back before the signal is passed on.
    }

    // Static, as it is called after the Monitor is gone. gSignal is cleared first, so the signal
    // is passed on once.
    static void passOnSignal() {
        if (const int signal = gSignal; signal != 0) {
            gSignal = 0;
            std::raise(signal);
        }
    }

private:
    // Going live drops the old error and reads at once; if that reading fails, read() sets live_
    // back to false. Pausing leaves the last values on the screen.
    void setLive(bool live) {
        live_ = live;
        dirty_ = true;
        reader_.setLive(live);
        if (live) {
            error_.clear();
            read();
        }
    }

    // Takes one reading and works out what it changed. Exceptions end here: they become error_ and
    // a pause, and the loop goes on.
    void read() {
        // The states from before the reading, for the comparison below; the reader's own are
        // updated by it.
        PinState before[connector::kSignalPins];
        for (int i = 0; i < connector::kSignalPins; ++i)
            before[i] = reader_.pins().state(connector::Pins()[std::size_t(i)]);
        try {
            const LiveReader::Reading reading = reader_.read();
            const bool held = reading.outcome == LiveReader::Reading::Outcome::Held;
            std::string interrupts = interruptsText();
            // Compared before the fields are overwritten below. dirty_ is only ever added to here,
            // so a redraw already asked for is kept.
            dirty_ = dirty_ || !reading.changed.empty() || held != held_ ||
                     reading.holder != holder_ || interrupts != interrupts_;
            held_ = held;
            holder_ = reading.holder;
            interrupts_ = std::move(interrupts);
            for (int i = 0; i < connector::kSignalPins; ++i) {
                const Pin& pin = connector::Pins()[std::size_t(i)];
                const PinState now = reader_.pins().state(pin);
                // The first known level is no change, and a pin that turned between output and
                // input is not listed, since its level then moved for another reason than the
                // device's signal. `changed` holds pin numbers, while the arrays go by index.
                if (reading.changed.contains(pin.number) && before[i].known &&
                    before[i].direction == connector::Direction::In &&
                    now.direction == connector::Direction::In) {
                    changes_.push_front(ClockTime() + "  " + Padded(std::to_string(pin.number), 3) +
                                        Padded(std::string(pin.signal), 9) +
                                        std::string(pins::LevelWord(now.high)));
                    if (changes_.size() > kChangesKept)
                        changes_.pop_back();
                }
            }
        } catch (const std::exception& e) {
            // One error, not one a reading: live reading pauses.
            live_ = false;
            dirty_ = true;
            reader_.setLive(false);
            // Otherwise the status line would go on naming a holder instead of saying that reading
            // is paused.
            held_ = false;
            error_ = (PortGone(e) ? "The port is gone: " : "Reading failed: ") +
                     std::string(e.what()) + " Press l to try again, q to quit.";
        }
    }

    // A refusal stays on the screen as message_ until a pin is chosen or a toggle succeeds;
    // nothing is read after it.
    void toggle() {
        const Pin& pin = connector::Pins()[std::size_t(chosen_)];
        try {
            {
                // The inner block ends this work before read() starts its own reading.
                const PortWork work(io_, false);
                pins::DrivePin(io_, base_, pin, pins::Drive::Toggle);
            }
            message_.clear();
        } catch (const std::exception& e) {
            message_ = e.what();
            return;
        }
        // Shown at once, paused or not.
        read();
    }

    // Takes a pin number from 1 and keeps an index from 0.
    void choose(int pinNumber) {
        chosen_ = pinNumber - 1;
        message_.clear();
    }

    void key(int key) {
        dirty_ = true;
        const auto now = Clock::now();
        if (key >= '0' && key <= '9') {
            const int digit = key - '0';
            // '1' chooses pin 1 at once, and '3' within a second makes 1 * 10 + 3 = 13 and chooses
            // that. After a longer pause, or when the two together exceed kPinCount, the new digit
            // starts a number of its own.
            const int together = digits_ * 10 + digit;
            if (digits_ != 0 && now - lastDigit_ <= kDigitPause && together <= connector::kPinCount)
                digits_ = together;
            else
                digits_ = digit;
            lastDigit_ = now;
            if (digits_ >= 1 && digits_ <= connector::kSignalPins)
                choose(digits_);
            else {
                // No signal pin has this number. SignalPin's exception supplies the wording, and
                // the chosen pin stays as it was.
                try {
                    pins::SignalPin(std::to_string(digits_));
                } catch (const std::exception& e) {
                    message_ = e.what();
                }
            }
            return;
        }
        // Any other key ends the number being typed.
        digits_ = 0;
        switch (key) {
        case KEY_UP:
        case KEY_LEFT:
        case KEY_BTAB:
            // From index to number, wrapping round: with 17 pins, index 0 gives (0 + 16) % 17 + 1
            // = 17, the last pin. Adding the count first keeps the remainder from going negative.
            choose((chosen_ + connector::kSignalPins - 1) % connector::kSignalPins + 1);
            break;
        case KEY_DOWN:
        case KEY_RIGHT:
        case '\t':
            choose((chosen_ + 1) % connector::kSignalPins + 1);
            break;
        case ' ':
        case '\n':
        case '\r':
        case KEY_ENTER:
            toggle();
            break;
        case 'l':
        case 'L':
            setLive(!live_);
            break;
        case KEY_RESIZE:
            // Unlike erase(), this makes the next refresh repaint every cell, so nothing of the
            // old size stays behind.
            clear();
            break;
        case '\x0c': // Ctrl-L: the whole screen again, as curses programs do
            clearok(curscr, TRUE);
            break;
        default:
            break;
        }
    }

    // Builds the whole screen anew from the fields; refresh() then sends the terminal only what
    // differs.
    void draw() {
        erase();
        Screen::put(0, 0, title_, A_BOLD);
        Screen::put(0, kInterruptColumn, interrupts_);
        Screen::put(1, 0, "   Pin Signal    Register       Bit Dir  Level", A_UNDERLINE);
        Screen::put(1, kChangeColumn, "Last input changes", A_UNDERLINE);
        for (int i = 0; i < connector::kSignalPins; ++i) {
            const Pin& pin = connector::Pins()[std::size_t(i)];
            const PinState state = reader_.pins().state(pin);
            char row[64];
            std::snprintf(
                row, sizeof row, " %s %3d %-9s %-7s %s %2d  ", i == chosen_ ? ">" : " ", pin.number,
                std::string(pin.signal).c_str(),
                pin.reg == connector::Register::Data     ? "Data"
                : pin.reg == connector::Register::Status ? "Status"
                                                         : "Control",
                HexAddress(static_cast<std::uint32_t>(base_ + connector::Offset(pin.reg))).c_str(),
                pin.bit);
            const attr_t chosen = i == chosen_ ? A_REVERSE : A_NORMAL;
            std::string text = row;
            text += state.known ? Padded(std::string(DirectionWord(state.direction)), 5)
                                : Padded("?", 5);
            Screen::put(2 + i, 0, text, chosen);
            const std::string level = state.known ? std::string(pins::LevelWord(state.high)) : "?";
            // Placed by the length of the text before it, so the level can have a colour of its
            // own while the reverse bar of the chosen pin runs on.
            Screen::put(2 + i, int(text.size()), Padded(level, 5),
                        chosen | (state.known && state.high ? Screen::colour(Screen::kHigh) | A_BOLD
                                                            : A_NORMAL));
        }
        for (std::size_t i = 0; i < changes_.size(); ++i)
            Screen::put(2 + int(i), kChangeColumn, changes_[i]);

        // Tested before live_, as a held port gives no readings even while live.
        if (held_)
            Screen::put(kStatusRow, 0,
                        "Held by another program" + (holder_.empty() ? "" : " (" + holder_ + ")") +
                            "; readings skipped.",
                        Screen::colour(Screen::kHeld) | A_BOLD);
        else
            Screen::put(kStatusRow, 0,
                        live_ ? "Live: " + std::to_string(kReadingsPerSecond) +
                                    " readings a second, the port claimed for each only."
                              : "Paused: nothing is read. Press l to read live again.");
        // Error and message share three rows, the error first. If it takes rows 20 and 21, the
        // message starts at 22 with 19 + 1 + 3 - 22 = 1 row; after an error of three rows it gets
        // none.
        int row = kStatusRow + 1;
        if (!error_.empty())
            row = Screen::wrapped(row, kMessageRows, "Error: " + error_,
                                  Screen::colour(Screen::kError) | A_BOLD);
        if (!message_.empty())
            Screen::wrapped(row, kStatusRow + 1 + kMessageRows - row, message_,
                            Screen::colour(Screen::kError));
        // On a terminal with fewer than 24 rows it takes the last one, drawn last so that it
        // covers what stood there.
        Screen::put(LINES >= 24 ? 23 : LINES - 1, 0,
                    "Arrows/Tab or digits: pin  Space/Enter: toggle  l: live/pause  q: quit",
                    A_REVERSE);
        refresh();
    }

    // read() compares this text with the one shown, so a new count alone brings a redraw.
    std::string interruptsText() const {
        const Channel& irq = reader_.irq();
        switch (irq.state) {
        case Channel::State::Unknown:
            return "IRQ unknown";
        case Channel::State::None:
            return "no IRQ: interrupts cannot be seen";
        case Channel::State::Number:
            break;
        }
        // Without a count, just the IRQ's number is shown.
        const std::optional<std::uint64_t> since = reader_.interruptsSinceStart();
        std::string text = "IRQ " + std::to_string(irq.number);
        if (since)
            text += ": " + std::to_string(*since) + (*since == 1 ? " interrupt" : " interrupts") +
                    " since start";
        return text;
    }

    // Held by reference: it must outlive the Monitor.
    RegisterPortIo& io_;
    std::int32_t base_;
    LiveReader reader_;
    std::string title_;
    bool live_ = false;
    bool dirty_ = true; // the screen needs drawing
    std::string interrupts_;
    bool held_ = false;
    std::string holder_;
    std::string error_;   // a failed reading; live reading paused
    std::string message_; // a refused toggle or pin number
    int chosen_ = 1;      // index of the chosen pin: pin 2 (D0) at first
    // The number typed so far; 0 when none is begun, so a typed 0 never joins the digit after it.
    int digits_ = 0;
    Clock::time_point lastDigit_;
    std::deque<std::string> changes_; // newest first
};

void RunMonitor(RegisterPortIo& io, const Arguments& a) {
    if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1)
        throw std::runtime_error(
            "'monitor' needs a terminal: standard input and output must be one");
    // Resolved before the screen opens, so an error about the port appears as ordinary output.
    const std::int32_t base = ResolvePort(io, a[0]).base;
    {
        // The block ends the Monitor before the signal is raised, which may end the program
        // without running destructors.
        Monitor monitor(io, base);
        monitor.run();
    }
    Monitor::passOnSignal();
}

// Rate and digit pause are taken from the constants, so the help follows when they change.
std::string MonitorHelp() {
    return "the connector in a terminal until q: the 17 signal pins with number, signal, "
           "register, bit, direction and level, read " +
           std::to_string(kReadingsPerSecond) +
           " times a second, the interrupts since the start, the holder while another program "
           "has the port, and the last changes of the inputs with their times. Arrow keys or Tab "
           "choose a pin, as do its digits typed within " +
           FormatDuration(std::chrono::nanoseconds(kDigitPause).count()) +
           " of each other; Space or Enter toggles the chosen output as 'drive ADDR N toggle' "
           "would; l pauses and resumes; q, "
           "Ctrl-C, Ctrl-\\, SIGTERM and SIGHUP quit with the terminal as it was. The port is "
           "claimed for "
           "each reading and let go at once, so other programs (lptport drive in another "
           "terminal) can use it between readings, and its device stays open meanwhile. A failed "
           "reading pauses live reading with one error line; l tries again. Needs standard input "
           "and output to be a terminal, and goes alone on its command line; not in a script";
}

} // namespace

CommandGroup MonitorCommands() {
    // Built at the first use: its help is made from the constants.
    static const std::string help = MonitorHelp();
    // Static, so built once, and after `help`, which it takes.
    static const CommandShape commands[] = {
        {"monitor",
         "ADDR",
         Takes({Kind::Port}),
         help,
         RunMonitor,
         nullptr,
         nullptr,
         {},
         nullptr,
         kRunsAlone | kNeedsTerminal | kNotInScripts | kClaimsEachReading}};
    return {"A command for a terminal, which runs until you quit it:", commands};
}

} // namespace lpt::cli
