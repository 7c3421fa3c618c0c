// The C API over the port session: every entry point catches everything,
// turns it into a status and a message, and never lets an exception out.

#include "lpttest.h"

#include "Address.h"
#include "BitPattern.h"
#include "Conversions.h"
#include "ErrorMessage.h"
#include "PinCommands.h"
#include "PinTrain.h"
#include "PinWait.h"
#include "PortChoice.h"
#include "PortClaim.h"
#include "PortError.h"
#include "PpdevBackend.h"
#include "RecordFile.h"
#include "RunRecorder.h"
#include "Seconds.h"
#include "Signals.h"
#include "Trigger.h"
#include "Version.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

using namespace lpt;
using lpt::capi::HeldSignals;

namespace {

// --- Errors as statuses -------------------------------------------------------

struct Failure {
    // One of the LPT_ status codes, returned as it is by the entry point that failed.
    int status;
    std::string message;
    // An errno value for the caller, or 0 where no system error stands behind the failure, as with
    // an unmet expectation.
    int error;
};

// Thrown by the entry points for what they refuse themselves.
struct Refused {
    int status;
    std::string message;
    int error;
};

// A sentence, as DisplayMessage makes the port's own messages.
[[noreturn]] void Invalid(std::string message) {
    // The full stop is added only where it is missing, so "The pin is NULL" becomes "The pin is
    // NULL." and a text that has been through DisplayMessage does not end in two.
    if (!message.empty() && message.back() != '.')
        message += '.';
    throw Refused{LPT_INVALID, std::move(message), EINVAL};
}

// Must be called inside a catch block: the bare throw raises the exception being handled again,
// and with none in hand it would end the program. Handlers are tried from top to bottom, so one
// for a base class has to stay below those for its derived classes; std::exception comes after
// std::system_error and std::bad_alloc for that reason.
Failure Translate() {
    try {
        throw;
    } catch (const Refused& r) {
        return {r.status, r.message, r.error};
    } catch (const PortBusy& e) {
        return {LPT_BUSY, DisplayMessage(e), EBUSY};
    } catch (const PortError& e) {
        const int error = e.code().value();
        // A port error that carries EBUSY counts as a busy port just as PortBusy does; any other
        // code is LPT_ERROR, with the code handed on as errno.
        return {error == EBUSY ? LPT_BUSY : LPT_ERROR, DisplayMessage(e), error};
    } catch (const pins::PinError& e) {
        return {LPT_INVALID, DisplayMessage(e), EINVAL};
    } catch (const AddressError& e) {
        return {LPT_INVALID, DisplayMessage(e), EINVAL};
    } catch (const EConvertError& e) {
        return {LPT_INVALID, DisplayMessage(e), EINVAL};
    } catch (const std::system_error& e) {
        // A failure to make the trigger's eventfd or its thread arrives here and keeps the errno
        // of the system call.
        return {LPT_ERROR, DisplayMessage(e), e.code().value()};
    } catch (const std::bad_alloc&) {
        return {LPT_ERROR, "Out of memory.", ENOMEM};
    } catch (const std::exception& e) {
        return {LPT_ERROR, DisplayMessage(e), 0};
    } catch (...) {
        return {LPT_ERROR, "An unknown error.", 0};
    }
}

// The per-thread error of calls without a usable handle.
thread_local std::string tMessage;
// Kept per thread beside tMessage, so that two threads failing at once do not overwrite each
// other's error.
thread_local int tErrno = 0;

// Hands the status back so that an entry point can record the failure and return it in one
// statement.
int ThreadFailure(const Failure& f) {
    tMessage = f.message;
    tErrno = f.error;
    return f.status;
}

// --- Durations ----------------------------------------------------------------

std::int64_t Nanoseconds(double seconds, const char* what) {
    // Finiteness has to be tested on its own: a NaN compares false with everything and would pass
    // both range checks. The upper bound also keeps the multiplication below within 64 bits.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > static_cast<double>(kMaxSeconds))
        Invalid(std::string(what) + " must be a duration above 0 and at most a year, in seconds");
    // Rounded to the nearest nanosecond: 0.0005 gives 500000, while 4e-10 passes the check above
    // and rounds to 0, which is refused next.
    const auto ns = static_cast<std::int64_t>(std::llround(seconds * 1e9));
    if (ns <= 0)
        Invalid(std::string(what) + " is shorter than a nanosecond");
    return ns;
}

// The way back from Nanoseconds, for the values handed out: 500000 gives 0.0005.
double Seconds(std::int64_t nanoseconds) {
    return static_cast<double>(nanoseconds) / 1e9;
}

// Returns its argument, so that the check can stand inside an expression. Only NULL is refused; an
// empty text goes on to whatever parses it.
const char* Text(const char* text, const char* what) {
    if (text == nullptr)
        Invalid(std::string(what) + " is NULL");
    return text;
}

} // namespace

// --- The handle ---------------------------------------------------------------

struct lpt_port {
    std::mutex lock; // one call at a time
    // Declared ahead of the held claim, the trigger and the recording, which all use its backend:
    // members are destroyed in reverse order, so this one outlives them.
    std::unique_ptr<RegisterPortIo> io;
    // The port's place in io->Ports(), and the number by which the backend and the claims know it.
    std::size_t index = 0;
    std::string name;
    std::string device;
    // The address of the first register; Address() adds a register's offset to it.
    std::uint32_t base = 0;
    bool wait = true;              // claims wait as lptport's do
    std::optional<PortClaim> held; // LPT_CLAIM_HELD
    std::string message;           // of the last call that failed
    int error = 0;
    std::vector<std::string> warnings; // every one so far
    // Made at the first trigger; lpt_trigger_wait looks at it beside a call
    // that holds `lock`, so it is published once, atomically.
    std::unique_ptr<capi::TrailingEdges> trigger;
    // Points into `trigger` without owning it. It is null until the first trigger and again once
    // lpt_close begins to end the trigger's thread, so each reader must allow for null.
    std::atomic<capi::TrailingEdges*> published{nullptr};
    // The acquire pairs with the release store in lpt_trigger: a thread that sees the pointer also
    // sees the finished object behind it, though it holds no lock.
    capi::TrailingEdges* edges() const { return published.load(std::memory_order_acquire); }
    struct Recorded {
        std::unique_ptr<capi::RecordFile> file;
        std::unique_ptr<capi::RecordFile> save; // FILE.gtkw
        std::string path;
        RunRecorder* recorder = nullptr; // owned by io
    };
    // Set from a successful lpt_record_start until StopRecording moves it out, and so also the
    // mark of whether the port is being recorded.
    std::optional<Recorded> recording;
    MonotonicClock clock; // the recording's

    // To be asked anew for each call: starting and stopping a recording exchange the backend
    // inside io, so a reference must not be kept across either.
    RegisterBackend& backend() { return io->backend(); }
    // Bounded waits a limited time for a port that another holds, Never gives up at once;
    // LPT_CLAIM_NOWAIT at opening picks the second.
    PortClaims::Wait claimWait() const {
        return wait ? PortClaims::Wait::Bounded : PortClaims::Wait::Never;
    }
    // Adds what is new and removes nothing, so an index that lpt_warning has once answered goes on
    // meaning the same warning. Two warnings are the same when their texts are equal.
    void gatherWarnings() {
        const std::vector<std::string> now = io->Warnings();
        for (const std::string& w : now)
            if (std::find(warnings.begin(), warnings.end(), w) == warnings.end())
                warnings.push_back(w);
    }
};

namespace {

// Guards gHandles, and is held too while gCloses is raised, so that the set and the count change
// together.
std::mutex gHandlesLock;
std::unordered_set<lpt_port*> gHandles;

// Closes so far: a handle this thread found live is live still while no
// close came since, so that a call in a loop takes no lock to know it.
std::atomic<std::uint64_t> gCloses{0};
// The handle this thread last found live and the number of closes at that time; the two are only
// of use as a pair.
thread_local lpt_port* tLive = nullptr;
thread_local std::uint64_t tLiveAt = 0;

// Compares pointers and never looks behind them, so a handle already freed can be asked about. Say
// a handle was found live at 3 closes: while gCloses stays 3, the answer comes without the lock. A
// close of any handle makes it 4, and the next call searches the set again.
bool Live(lpt_port* port) {
    if (port == nullptr)
        return false;
    const std::uint64_t closes = gCloses.load(std::memory_order_acquire);
    if (port == tLive && closes == tLiveAt)
        return true;
    std::lock_guard lock(gHandlesLock);
    if (gHandles.count(port) == 0)
        return false;
    tLive = port;
    // Read again under the lock, where no close can come between the search and the count. Relaxed
    // order is enough, since lpt_close raises the count under the same mutex.
    tLiveAt = gCloses.load(std::memory_order_relaxed);
    return true;
}

// There is no handle to keep the message in, so it goes to the thread's error, which
// lpt_open_error_message reads.
int BadHandle() {
    return ThreadFailure({LPT_BAD_HANDLE, "No port: the handle is NULL or was closed.", EBADF});
}

// Waits, with the caller's signals let in, until no trigger of the handle
// is under way; false when a signal came first.
bool TriggerEnded(lpt_port& port) {
    capi::TrailingEdges* edges = port.edges();
    // With no trigger yet, or none under way, the answer comes without touching the signal mask or
    // sleeping.
    if (edges == nullptr || !edges->busy())
        return true;
    // Has to live across the wait: a signal that arrives just before the sleep is then held
    // pending and found, not handled unseen. The wait below has no time limit, so it ends with the
    // trailing edge or with a signal.
    HeldSignals signals;
    return capi::AwaitReadable(edges->idleFd(), -1);
}

// Throws, unlike capi::Interrupted(), which only asks. `what` is the subject of the sentence, so
// it has to read well before "was interrupted by a signal."
[[noreturn]] void Interrupted(const std::string& what) {
    throw Refused{LPT_INTERRUPTED, what + " was interrupted by a signal.", EINTR};
}

// A trailing edge is written after its lpt_trigger may have returned, so its failure comes out
// here, in the next call on the handle, which then does none of its own work. takeError() empties
// the error, so it is reported once and the call after that goes ahead.
void EndTrigger(lpt_port& port) {
    if (!TriggerEnded(port))
        Interrupted("Waiting for the trigger under way to end");
    if (capi::TrailingEdges* edges = port.edges())
        if (std::exception_ptr error = edges->takeError())
            std::rethrow_exception(error);
}

// Runs `work` as a call on the handle: one at a time, after a trigger under
// way, every failure a status with its message kept.
template <typename Work> int Call(lpt_port* port, Work&& work) {
    // Has to come before anything in the handle is touched, its lock included, since a closed
    // handle's memory is gone.
    if (!Live(port))
        return BadHandle();
    std::lock_guard lock(port->lock);
    // Cleared at the start, so after a call that succeeded the message is empty and the errno 0.
    port->message.clear();
    port->error = 0;
    int status = LPT_OK;
    try {
        // Comes before the piece of work, so that `work` finds the data lines as the trailing edge
        // left them and no claim of a trigger in its way.
        EndTrigger(*port);
        // Lives to the end of the try block, so it ends before the catch block runs and before the
        // warnings are gathered, also when `work` throws.
        PortWork piece(*port->io, port->wait);
        work(*port);
    } catch (...) {
        const Failure f = Translate();
        port->message = f.message;
        port->error = f.error;
        status = f.status;
    }
    // Done after a failure as well, since a call that failed may have left a warning that explains
    // it.
    try {
        port->gatherWarnings();
    } catch (...) {
        // Warnings are a help; a failure to gather them is no failure of the call.
    }
    return status;
}

// The counterpart of Call for entry points that have no handle yet: it takes no lock, and the
// outcome goes to the thread's message and errno.
template <typename Work> int ThreadCall(Work&& work) {
    tMessage.clear();
    tErrno = 0;
    try {
        work();
        return LPT_OK;
    } catch (...) {
        return ThreadFailure(Translate());
    }
}

// --- Opening ------------------------------------------------------------------

int Opened(OpenedPorts opened, std::size_t index, int flags, lpt_port** out) {
    // Owned here until release() below: if the claim or any other step throws, the handle is
    // destroyed and the caller's place keeps the NULL that CheckFlags put there.
    auto port = std::make_unique<lpt_port>();
    port->io = std::move(opened.io);
    port->index = index;
    const PortInfo& info = port->io->Ports().at(index);
    port->name = info.name;
    port->device = info.device;
    port->base = info.base;
    // Must be set before the claim below, which reads it through claimWait().
    port->wait = (flags & LPT_CLAIM_NOWAIT) == 0;
    if ((flags & LPT_CLAIM_HELD) != 0) {
        // Stays in the handle until lpt_close lets it go; a claim that fails makes the opening
        // fail.
        port->held.emplace(port->io->backend(), index, port->claimWait());
    } else {
        // Kept open between operations, so that no claim finds the lines reset.
        port->io->KeepOpenOnly(static_cast<std::int32_t>(info.base));
    }
    port->gatherWarnings();
    {
        // Entered in the set only when complete, and before release(): if the insertion runs out
        // of memory, the unique_ptr still frees the handle.
        std::lock_guard lock(gHandlesLock);
        gHandles.insert(port.get());
    }
    *out = port.release();
    return LPT_OK;
}

// Sets the caller's handle to NULL before any other check, so a failed opening leaves a value that
// Live() refuses rather than an uninitialised one.
void CheckFlags(int flags, lpt_port** out) {
    if (out == nullptr)
        Invalid("The place for the handle is NULL");
    *out = nullptr;
    // Any bit outside the two known flags is refused; the two may be given together.
    if ((flags & ~(LPT_CLAIM_HELD | LPT_CLAIM_NOWAIT)) != 0)
        Invalid("Unknown open flags " + std::to_string(flags));
}

// The device path's port: a listed port whose device file is `path`.
std::size_t DevicePort(RegisterPortIo& io, const std::string& path) {
    // Paths are compared as text, so a symbolic link or another spelling of the same device file
    // does not match.
    const std::vector<PortInfo>& ports = io.Ports();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (ports[i].device != path)
            continue;
        // The port exists but cannot be used: its own reason and errno say more than a "not found"
        // would.
        if (!ports[i].accessible)
            throw PortError(ports[i].problem, SystemErrorCode(ports[i].error));
        return i;
    }
    // With no ports at all the reason there are none is given, with ENODEV; the ENOENT below means
    // that there are ports, but none with this path.
    if (ports.empty())
        throw PortError(io.Catalog()->unavailableReason(), SystemErrorCode(ENODEV));
    throw PortError("No port has the device file " + path + ": lptport ports lists them.",
                    SystemErrorCode(ENOENT));
}

OpenedPorts SystemPorts() {
    return OpenPorts(PortChoice::System, true);
}

const connector::Pin& PinOf(const char* pin) {
    return pins::NamedPin(Text(pin, "The pin"));
}

// Turns the caller's number into the enumeration, so the rest of the code need not check it again.
// Invalid does not return, so no path leaves the switch without a value.
connector::Register RegisterOf(int reg) {
    switch (reg) {
    case LPT_DATA:
        return connector::Register::Data;
    case LPT_STATUS:
        return connector::Register::Status;
    case LPT_CONTROL:
        return connector::Register::Control;
    default:
        Invalid("There is no register " + std::to_string(reg) +
                ": give LPT_DATA (0), LPT_STATUS (1) or LPT_CONTROL (2)");
    }
}

// With a base of 0x378, the status register at offset 1 has the address 0x379.
std::int32_t Address(const lpt_port& port, connector::Register reg) {
    return static_cast<std::int32_t>(port.base) + connector::Offset(reg);
}

// Returns true for LPT_HIGH alone, so LPT_LOW and LPT_TOGGLE both give false: a caller that allows
// toggling has to read `drive` instead. Without `toggle`, LPT_TOGGLE is refused like any unknown
// number.
bool Level(int level, bool toggle, pins::Drive* drive = nullptr) {
    if (level == LPT_LOW || level == LPT_HIGH || (toggle && level == LPT_TOGGLE)) {
        if (drive != nullptr)
            *drive = level == LPT_LOW    ? pins::Drive::Low
                     : level == LPT_HIGH ? pins::Drive::High
                                         : pins::Drive::Toggle;
        return level == LPT_HIGH;
    }
    Invalid(std::string("The level must be LPT_LOW (0) or LPT_HIGH (1)") +
            (toggle ? " or LPT_TOGGLE (2)" : "") + ", not " + std::to_string(level));
}

// The clock pulse and toggle keep time by: one that samples the port while
// it is recorded, as lptport's --record has it.
Clock& TrainClock(lpt_port& port, capi::SignalClock& own) {
    // `own` belongs to the caller and must outlive the train in either case; it goes unused while
    // the port is recorded.
    if (port.recording)
        return port.recording->recorder->samplingClock();
    return own;
}

// The level at the connector, reading only the pin's own register.
bool PinHigh(lpt_port& port, const connector::Pin& pin) {
    const auto value = static_cast<std::uint8_t>(port.io->PortIn(Address(port, pin.reg)));
    // The other two registers stay as constructed, since only the one the pin belongs to is filled
    // in.
    connector::Registers r;
    (pin.reg == connector::Register::Data     ? r.data
     : pin.reg == connector::Register::Status ? r.status
                                              : r.control) = value;
    return connector::IsHigh(pin, r);
}

// Given to the pin trains, the wait and the recorder as their question whether to stop. It answers
// false while no HeldSignals is in place, so in calls that do not block it stops nothing.
bool StopAsked() {
    return capi::Interrupted();
}

// Ends the recording, takes its layer out and puts the files in place.
void StopRecording(lpt_port& p) {
    // Moved out first, so `r` keeps the files alive to the end of this function while the handle
    // already counts as not recorded.
    lpt_port::Recorded r = std::move(*p.recording);
    p.recording.reset();
    // Declared outside the block, because its end time goes into the save file after the claim has
    // been let go.
    std::optional<Recording> recording;
    {
        const PortClaim claim(p.backend(), p.index, p.claimWait());
        // Must come before the layer is taken out below: that destroys the recorder, and
        // r.recorder points to nothing from then on.
        recording = r.recorder->finish();
    }
    // The cast relies on the outermost backend being the recorder that lpt_record_start put there.
    // The lambda returns the backend inside it, and the recorder is destroyed with the parameter.
    p.io->wrapBackend([](std::unique_ptr<RegisterBackend> recorder) {
        return static_cast<LayeredBackend&>(*recorder).takeInner();
    });
    // The recording is put in place before the save file that refers to it.
    r.file->commit();
    const std::string absolute = capi::AbsolutePath(r.path);
    // A save file is written only for a path that DumpfileRefusal has nothing against; otherwise
    // the recording is committed alone and the call still succeeds.
    if (vcd::DumpfileRefusal(absolute).empty()) {
        r.save->sink().write(vcd::GtkwaveSave(absolute, recording->end, vcd::kDefaultTimescale));
        r.save->commit();
    }
}

// --- The ports list, per thread -----------------------------------------------

thread_local std::vector<PortInfo> tPorts;

// NULL for an index past the end, which each lpt_ports_ function turns into its own NULL or 0. The
// list is that of this thread's last lpt_ports, so another thread sees none of it.
const PortInfo* Listed(size_t index) {
    return index < tPorts.size() ? &tPorts[index] : nullptr;
}

} // namespace

// --- Entry points ---------------------------------------------------------------

extern "C" {

// Never NULL: a number that is no status gives "unknown status". The texts are literals, so the
// caller has nothing to free.
const char* lpt_strstatus(int status) {
    switch (status) {
    case LPT_OK:
        return "success";
    case LPT_ERROR:
        return "the port or the system refused";
    case LPT_BUSY:
        return "port held by another program";
    case LPT_TIMEOUT:
        return "timed out";
    case LPT_INTERRUPTED:
        return "interrupted by a signal";
    case LPT_INVALID:
        return "invalid argument";
    case LPT_EXPECT_FAILED:
        return "expectation not met";
    case LPT_BAD_HANDLE:
        return "no such handle (NULL or closed)";
    default:
        return "unknown status";
    }
}

const char* lpt_version(void) {
    return kVersion;
}

int lpt_open(const char* address, int flags, lpt_port** out) {
    return ThreadCall([&] {
        CheckFlags(flags, out);
        const std::string text = Text(address, "The address");
        OpenedPorts opened = SystemPorts();
        // A leading slash marks a device path, such as /dev/parport0; any other text is left to
        // ResolvePort.
        const std::size_t index = text.starts_with('/') ? DevicePort(*opened.io, text)
                                                        : ResolvePort(*opened.io, text).port;
        Opened(std::move(opened), index, flags, out);
    });
}

int lpt_open_address(long address, int flags, lpt_port** out) {
    return ThreadCall([&] {
        CheckFlags(flags, out);
        // Tested before the cast to 32 bits below, which would otherwise turn a larger value into
        // some other address.
        if (address < 0 || address > 0x7fffffffL)
            Invalid("There is no port at address " + std::to_string(address));
        OpenedPorts opened = SystemPorts();
        const std::size_t index = ResolvePort(*opened.io, static_cast<std::int32_t>(address)).port;
        Opened(std::move(opened), index, flags, out);
    });
}

int lpt_open_virtual(int attachment, const char* shared, int flags, lpt_port** out) {
    return ThreadCall([&] {
        CheckFlags(flags, out);
        PortChoice choice;
        switch (attachment) {
        case LPT_VIRTUAL_NONE:
            choice = PortChoice::Virtual;
            break;
        case LPT_VIRTUAL_LOOPBACK:
            choice = PortChoice::Loopback;
            break;
        case LPT_VIRTUAL_PRINTER:
            choice = PortChoice::Printer;
            break;
        default:
            Invalid("There is no attachment " + std::to_string(attachment) +
                    ": give LPT_VIRTUAL_NONE (0), LPT_VIRTUAL_LOOPBACK (1) or "
                    "LPT_VIRTUAL_PRINTER (2)");
        }
        // NULL is taken as an empty name, and neither goes through the check below.
        std::string name = shared == nullptr ? std::string() : std::string(shared);
        // The prefix makes the name look like the command-line option, so one parser judges both:
        // "bench" is checked as "--shared=bench", and the parser's own error is passed on.
        if (!name.empty())
            if (const SharedOption o = ParseSharedOption("--shared=" + name); !o.name)
                Invalid(o.error);
        Opened(OpenPorts(choice, true, name), 0, flags, out);
    });
}

int lpt_close(lpt_port* port) {
    if (!Live(port))
        return BadHandle();
    {
        std::lock_guard lock(gHandlesLock);
        // Taken out first, so calls that begin from now on find the handle gone. The higher count
        // makes other threads drop what they remember in tLive.
        gHandles.erase(port);
        gCloses.fetch_add(1, std::memory_order_release);
    }
    int status = LPT_OK;
    tMessage.clear();
    tErrno = 0;
    try {
        // Waits for a call that is still running. It ends with the try block, so the mutex is free
        // again when the handle is deleted.
        std::unique_lock lock(port->lock);
        if (port->trigger) {
            // Not cut short: the trailing edge is written on time first.
            port->published.store(nullptr);
            // The destructor joins the thread, so this returns after the trailing edge. It has to
            // come before StopRecording: the thread writes through the backend it was given, which
            // may be the recorder that StopRecording destroys.
            port->trigger.reset();
        }
        if (port->recording) // what was recorded is kept
            StopRecording(*port);
        port->held.reset();
    } catch (...) {
        // Goes to the thread's error, because the handle's own message is about to be deleted with
        // it.
        status = ThreadFailure(Translate());
    }
    // Reached after a failure as well, so the handle must not be used again whatever status comes
    // back.
    delete port;
    return status;
}

// The name is set at opening and not changed afterwards, so no lock is needed and the pointer
// holds until lpt_close.
const char* lpt_port_name(lpt_port* port) {
    return Live(port) ? port->name.c_str() : nullptr;
}

const char* lpt_port_device(lpt_port* port) {
    return Live(port) ? port->device.c_str() : nullptr;
}

int lpt_port_base(lpt_port* port, unsigned long* base) {
    if (!Live(port))
        return BadHandle();
    if (base == nullptr)
        return ThreadFailure({LPT_INVALID, "The place for the base is NULL.", EINVAL});
    *base = port->base;
    return LPT_OK;
}

// An unusable handle gives an empty text, not NULL. The pointer is into the handle's own string,
// which the next call on the handle clears, so the caller should copy what it wants to keep.
const char* lpt_error_message(lpt_port* port) {
    return Live(port) ? port->message.c_str() : "";
}

int lpt_error_errno(lpt_port* port) {
    return Live(port) ? port->error : 0;
}

// The same holds here for the calling thread's string, which the next opening or listing on this
// thread clears.
const char* lpt_open_error_message(void) {
    return tMessage.c_str();
}

int lpt_open_error_errno(void) {
    return tErrno;
}

int lpt_warning_count(lpt_port* port, size_t* count) {
    if (!Live(port))
        return BadHandle();
    if (count == nullptr)
        return ThreadFailure({LPT_INVALID, "The place for the count is NULL.", EINVAL});
    // A running call may be adding warnings, so this waits for it to end.
    std::lock_guard lock(port->lock);
    *count = port->warnings.size();
    return LPT_OK;
}

const char* lpt_warning(lpt_port* port, size_t index) {
    if (!Live(port))
        return nullptr;
    std::lock_guard lock(port->lock);
    return index < port->warnings.size() ? port->warnings[index].c_str() : nullptr;
}

int lpt_ports(size_t* count) {
    return ThreadCall([&] {
        if (count == nullptr)
            Invalid("The place for the count is NULL");
        *count = 0;
        // Clears the last list before the new one is made, so texts obtained from it through
        // lpt_ports_name and the like are invalid from here, even if this call fails.
        tPorts.clear();
        // Looked at as the window looks, claiming none: a list changes no port.
        PpdevBackend::Options options;
        options.share = true;
        PpdevBackend backend(std::move(options));
        tPorts = backend.ports();
        *count = tPorts.size();
        // An empty list is an error with ENODEV and the reason, while the count has already been
        // set to 0.
        if (tPorts.empty())
            throw PortError(backend.unavailableReason(), SystemErrorCode(ENODEV));
    });
}

const char* lpt_ports_name(size_t index) {
    const PortInfo* p = Listed(index);
    return p != nullptr ? p->name.c_str() : nullptr;
}

const char* lpt_ports_device(size_t index) {
    const PortInfo* p = Listed(index);
    return p != nullptr ? p->device.c_str() : nullptr;
}

unsigned long lpt_ports_base(size_t index) {
    const PortInfo* p = Listed(index);
    return p != nullptr ? p->base : 0;
}

// Three answers: NULL for an index past the end, an empty text for a port that can be used, and
// otherwise the reason it cannot.
const char* lpt_ports_problem(size_t index) {
    const PortInfo* p = Listed(index);
    return p == nullptr ? nullptr : p->accessible ? "" : p->problem.c_str();
}

// 0 stands for a usable port as well as an index past the end; lpt_ports_problem tells the two
// apart.
int lpt_ports_errno(size_t index) {
    const PortInfo* p = Listed(index);
    return p != nullptr && !p->accessible ? p->error : 0;
}

int lpt_read(lpt_port* port, int reg, unsigned char* value) {
    return Call(port, [&](lpt_port& p) {
        const connector::Register r = RegisterOf(reg);
        if (value == nullptr)
            Invalid("The place for the value is NULL");
        *value = static_cast<unsigned char>(p.io->PortIn(Address(p, r)));
    });
}

int lpt_write(lpt_port* port, int reg, unsigned value) {
    return Call(port, [&](lpt_port& p) {
        const connector::Register r = RegisterOf(reg);
        // The parameter is unsigned, so a negative number from the caller arrives as a very large
        // one and is refused here too.
        if (value > 255)
            Invalid("A register takes a value from 0 to 255, not " + std::to_string(value));
        // A refusal to write the status register is laid to the caller's choice of register, so it
        // becomes LPT_INVALID instead of the LPT_ERROR a port error would give.
        if (r == connector::Register::Status) {
            try {
                p.io->PortOut(Address(p, r), static_cast<std::int32_t>(value));
            } catch (const PortError& e) {
                Invalid(DisplayMessage(e));
            }
            return;
        }
        p.io->PortOut(Address(p, r), static_cast<std::int32_t>(value));
    });
}

int lpt_pin(lpt_port* port, const char* pin, int* level) {
    return Call(port, [&](lpt_port& p) {
        const connector::Pin& which = PinOf(pin);
        if (level == nullptr)
            Invalid("The place for the level is NULL");
        *level = PinHigh(p, which) ? LPT_HIGH : LPT_LOW;
    });
}

int lpt_drive(lpt_port* port, const char* pin, int level) {
    return Call(port, [&](lpt_port& p) {
        const connector::Pin& which = PinOf(pin);
        pins::Drive drive{};
        // The returned bool cannot tell low from toggle, so only `drive` is used.
        Level(level, true, &drive);
        pins::DrivePin(*p.io, static_cast<std::int32_t>(p.base), which, drive);
    });
}

int lpt_set_input(lpt_port* port, const char* pin, int level) {
    return Call(port, [&](lpt_port& p) {
        const connector::Pin& which = PinOf(pin);
        // An input is set to a definite level, so LPT_TOGGLE is refused.
        const bool high = Level(level, false);
        p.backend().setInput(p.index, which.number, high);
    });
}

int lpt_parse_duration(const char* text, double* seconds) {
    return ThreadCall([&] {
        const char* t = Text(text, "The duration");
        const std::optional<std::int64_t> ns = ParseDuration(t);
        if (!ns)
            Invalid("'" + std::string(t) +
                    "' is no duration: give a duration above 0 such as 500us, 2ms, 0.25 or 1s (a "
                    "bare number is seconds; units s, ms, us, ns)");
        // NULL is allowed, for a caller that only wants to know whether the text is a duration.
        if (seconds != nullptr)
            *seconds = Seconds(*ns);
    });
}

int lpt_pulse(lpt_port* port, const char* pin, double width, unsigned long count, double period) {
    return Call(port, [&](lpt_port& p) {
        const connector::Pin& which = PinOf(pin);
        const std::int64_t w = Nanoseconds(width, "The width");
        if (count == 0 || count > 999'999'999UL)
            Invalid("A pulse count is a whole number from 1 to 999999999, not " +
                    std::to_string(count));
        // Keeps the default period, twice the width, within the year that Nanoseconds allows for a
        // period given outright.
        if (w > kMaxSeconds * kNanosPerSecond / 2)
            Invalid("A pulse is at most half a year wide");
        // A period of 0 asks for equal halves: a width of 0.002 gives w = 2000000 and t = 4000000
        // nanoseconds.
        const std::int64_t t = period == 0 ? 2 * w : Nanoseconds(period, "The period");
        if (t <= w)
            Invalid("A pulse needs a period longer than its width, not " + FormatDuration(t) +
                    " for " + FormatDuration(w));
        pins::RequireOutput(*p.io, static_cast<std::int32_t>(p.base), which);
        const PortClaim claim(p.backend(), p.index, p.claimWait());
        // Made after the claim, so waiting for a busy port happens under the caller's own mask,
        // and destroyed before it, so the mask is back when the claim is let go.
        HeldSignals signals;
        capi::SignalClock own;
        PinTrain train(p.backend(), p.index, which);
        const edges::Report report = train.pulses(TrainClock(p, own), w, count, t, &StopAsked);
        // Each pulse has two edges, so 7 edges written count as 3 pulses done.
        if (report.stopped)
            Interrupted("The pulse on " + connector::PinName(which) + " (" +
                        std::to_string(report.edges / 2) + " of " + std::to_string(count) +
                        " pulses done; the pin is back at its level)");
    });
}

int lpt_toggle(lpt_port* port, const char* pin, const double* periods, size_t n, double seconds) {
    return Call(port, [&](lpt_port& p) {
        const connector::Pin& which = PinOf(pin);
        if (periods == nullptr || n == 0 || n > 1000)
            Invalid("toggle takes 1 to 1000 periods");
        std::vector<std::int64_t> list;
        // Every period is checked before the port is claimed, so one bad entry means that no edge
        // is written.
        for (size_t i = 0; i < n; ++i)
            list.push_back(Nanoseconds(periods[i], "A period"));
        const std::int64_t duration = Nanoseconds(seconds, "The time to toggle");
        pins::RequireOutput(*p.io, static_cast<std::int32_t>(p.base), which);
        const PortClaim claim(p.backend(), p.index, p.claimWait());
        HeldSignals signals;
        capi::SignalClock own;
        PinTrain train(p.backend(), p.index, which);
        const edges::Report report = train.toggle(TrainClock(p, own), list, duration, &StopAsked);
        if (report.stopped)
            Interrupted("Toggling " + connector::PinName(which) +
                        " (the pin is back at its level)");
    });
}

int lpt_wait(lpt_port* port, const char* pin, const char* condition, double timeout, double period,
             double* waited) {
    // Set outside Call, so it is 0 even when the handle is bad or an argument is refused.
    if (waited != nullptr)
        *waited = 0;
    return Call(port, [&](lpt_port& p) {
        const connector::Pin& which = PinOf(pin);
        const char* word = Text(condition, "The condition");
        const std::optional<Condition> c = ParseCondition(word);
        if (!c)
            Invalid("wait takes the condition high, low, rising, falling or change, not '" +
                    std::string(word) + "'");
        // Left empty for LPT_FOREVER, which is compared before Nanoseconds gets to judge the value
        // as a duration.
        std::optional<std::int64_t> limit;
        if (timeout != LPT_FOREVER)
            limit = Nanoseconds(timeout, "The timeout");
        // LPT_DEFAULT_PERIOD keeps this value, 0 means reading without a sleep in between, and
        // anything else has to be a valid duration.
        std::int64_t every = kDefaultPeriod;
        if (period == 0)
            every = 0;
        else if (period != LPT_DEFAULT_PERIOD)
            every = Nanoseconds(period, "The period");
        pins::RequireInput(*p.io, static_cast<std::int32_t>(p.base), which);
        // Only nAck interrupts, and only a sleep between readings gains by it.
        const bool interrupts = which.number == connector::kInterruptPin && every > 0 &&
                                p.backend().facts(p.index).irq.state != Channel::State::None;
        const PortClaim claim(p.backend(), p.index, p.claimWait());
        HeldSignals signals;
        capi::SignalClock clock;
        const WaitResult result = WaitForPin(p.backend(), p.index, which, *c, clock, limit,
                                             &StopAsked, every, interrupts);
        // When the condition was met, this is the time at which it was; otherwise it is how long
        // the whole wait ran.
        if (waited != nullptr)
            *waited = Seconds(result.met ? result.time : result.run.duration);
        if (result.met)
            return;
        // Tells a signal from a timeout, as both end the wait unmet. It has to be asked while
        // `signals` is alive, since capi::Interrupted() is false outside a blocking call.
        if (capi::Interrupted())
            Interrupted("Waiting for " + connector::PinName(which) + " to be " +
                        std::string(ConditionWord(*c)));
        // Reading *limit relies on this point being reached only with a limit: a wait without one
        // ends when the condition is met or a signal comes.
        throw Refused{LPT_TIMEOUT, NotMetMessage(which, *c, *limit), ETIMEDOUT};
    });
}

int lpt_expect_pin(lpt_port* port, const char* pin, int level) {
    return Call(port, [&](lpt_port& p) {
        const connector::Pin& which = PinOf(pin);
        const bool expected = Level(level, false);
        const bool high = PinHigh(p, which);
        // An empty text means that the levels agree. The errno is 0, because an unmet expectation
        // is no system error.
        if (std::string why = pins::LevelMismatch(which, high, expected); !why.empty())
            throw Refused{LPT_EXPECT_FAILED, why, 0};
    });
}

int lpt_expect_bits(lpt_port* port, int reg, const char* bits) {
    return Call(port, [&](lpt_port& p) {
        const connector::Register r = RegisterOf(reg);
        const char* text = Text(bits, "The bits");
        // Checked before the port is read. With 1x0xx111, bits 7, 5, 2, 1 and 0 count: 0x87
        // matches, and 0xA7 fails on bit 5.
        if (!ParseBitPattern(text))
            Invalid("expect takes BITS as exactly eight of 0, 1 and x, bit 7 first (such as "
                    "1x0xx111), not '" +
                    std::string(text) + "'");
        const std::int32_t address = Address(p, r);
        const auto value = static_cast<std::uint8_t>(p.io->PortIn(address));
        if (std::string why = BitMismatch(address, value, text); !why.empty())
            throw Refused{LPT_EXPECT_FAILED, why, 0};
    });
}

int lpt_trigger(lpt_port* port, unsigned code, double width, int flags) {
    // Taken before the wait for the handle's lock, so that time spent behind another call counts
    // as lateness.
    const std::int64_t called = capi::Now();
    // One asked while another is high starts late by design: its lateness
    // counts from that one's end.
    const bool after = Live(port) && port->edges() != nullptr && port->edges()->busy();
    return Call(port, [&](lpt_port& p) {
        // Suppose the earlier trigger ends 3 ms after this call began and the leading edge is
        // written at 3.1 ms: the lateness is 0.1 ms, not 3.1 ms.
        const std::int64_t from = after ? capi::Now() : called;
        if (code > 255)
            Invalid("A trigger code is a value from 0 to 255, not " + std::to_string(code));
        const std::int64_t w = Nanoseconds(width, "The trigger's width");
        if ((flags & ~(LPT_TRIGGER_WAIT | LPT_TRIGGER_NO_REALTIME)) != 0)
            Invalid("Unknown trigger flags " + std::to_string(flags));
        // The thread is made once and kept for later triggers. It is started before the leading
        // edge, so its start-up can delay that edge but not stretch the pulse.
        if (p.edges() == nullptr) {
            p.trigger = std::make_unique<capi::TrailingEdges>();
            p.published.store(p.trigger.get(), std::memory_order_release);
        }
        capi::TrailingEdges::Job job;
        // Claimed before the piece of work touches the port, so that its end
        // leaves the claim to the trailing edge.
        job.claim.emplace(p.backend(), p.index, p.claimWait());
        // The data lines must be outputs for a code to reach them.
        pins::RequireOutput(*p.io, static_cast<std::int32_t>(p.base), *connector::FindPin(2));
        job.backend = &p.backend();
        job.port = p.index;
        // Has to be read before the code is written, as this is the value the trailing edge puts
        // back.
        job.restore = p.backend().readData(p.index);
        // If this throws, no job is started, and the claim goes with `job`.
        p.backend().writeData(p.index, static_cast<std::uint8_t>(code));
        // The width counts from after the write. With leadingEnd at 5000000 and a width of
        // 2000000, the edge is due at 7000000; the thread sleeps until 6800000 and watches the
        // clock for the rest.
        job.leadingEnd = capi::Now();
        job.leadingLate = job.leadingEnd - from;
        job.width = w;
        job.realtime = (flags & LPT_TRIGGER_NO_REALTIME) == 0;
        // Call has already waited for the previous trigger, as start() requires. start() first
        // takes the eventfd's count, which blocks until finish() has put it back, so a busy() that
        // turned false a moment earlier does no harm. The claim moves to the thread, which lets it
        // go after the write.
        p.trigger->start(std::move(job));
        // With the flag, a failed trailing edge is this call's failure; without it, the next call
        // on the handle reports it.
        if ((flags & LPT_TRIGGER_WAIT) != 0)
            EndTrigger(p);
    });
}

int lpt_trigger_wait(lpt_port* port) {
    if (!Live(port))
        return BadHandle();
    // No handle lock: this waits beside a call that waits for the same edge.
    try {
        // Without any trigger so far there is nothing to wait for, which is a success.
        if (port->edges() == nullptr)
            return LPT_OK;
        if (!TriggerEnded(*port))
            return ThreadFailure({LPT_INTERRUPTED,
                                  "Waiting for the trigger's trailing edge was interrupted by a "
                                  "signal.",
                                  EINTR});
        // Says that the trailing edge is over, not that its write succeeded: an error stays with
        // the trigger until the next call on the handle takes it.
        return LPT_OK;
    } catch (...) {
        return ThreadFailure(Translate());
    }
}

int lpt_trigger_timing(lpt_port* port, double* leading_late, double* trailing_late, double* width,
                       int* realtime) {
    if (!Live(port))
        return BadHandle();
    // Needs no handle lock, as last() has a mutex of its own. While a trigger is under way this is
    // still the timing of the one before.
    const std::optional<capi::TriggerTiming> t =
        port->edges() != nullptr ? port->edges()->last() : std::nullopt;
    if (!t)
        return ThreadFailure({LPT_ERROR, "No trigger has ended yet.", 0});
    // Each place may be NULL when the caller does not want that value.
    if (leading_late != nullptr)
        *leading_late = Seconds(t->leadingLate);
    if (trailing_late != nullptr)
        *trailing_late = Seconds(t->trailingLate);
    // The width as measured, not as asked for: 2 ms asked and 2.003 ms measured gives a trailing
    // lateness of 0.003 ms.
    if (width != nullptr)
        *width = Seconds(t->width);
    if (realtime != nullptr)
        *realtime = t->realtime ? 1 : 0;
    return LPT_OK;
}

int lpt_record_start(lpt_port* port, const char* path) {
    return Call(port, [&](lpt_port& p) {
        const std::string name = Text(path, "The file");
        if (p.recording)
            Invalid("The port is being recorded to " + p.recording->path +
                    " already: stop that recording first");
        // Filled in locally and moved into the handle as the last step, so a failure on the way
        // does not leave the handle marked as recorded.
        lpt_port::Recorded r;
        r.path = name;
        r.file = std::make_unique<capi::RecordFile>(name);
        r.save = std::make_unique<capi::RecordFile>(name + ".gtkw");
        RunRecorder::Outputs outputs;
        // The sink belongs to the RecordFile on the heap, so this pointer stays good when `r` is
        // moved into the handle.
        outputs.vcd = &r.file->sink();
        outputs.header = vcd::Header{vcd::LocalTime(), "liblpttest",
                                     p.name + " at " + HexAddress(p.base) + " (" + p.device + ")",
                                     vcd::kDefaultTimescale};
        const PortClaim claim(p.backend(), p.index, p.claimWait());
        p.io->wrapBackend([&](std::unique_ptr<RegisterBackend> inner) {
            auto recorder = std::make_unique<RunRecorder>(std::move(inner), p.index, p.clock,
                                                          outputs, 0, &StopAsked);
            // Noted before the ownership passes to io; the pointer is good until StopRecording
            // takes the layer out again.
            r.recorder = recorder.get();
            return recorder;
        });
        p.recording = std::move(r);
    });
}

int lpt_record_stop(lpt_port* port) {
    return Call(port, [&](lpt_port& p) {
        if (!p.recording)
            Invalid("The port is not being recorded: lpt_record_start begins a recording");
        // lpt_close does the same for a recording still running, so this call is needed only to go
        // on using the port unrecorded or to see the files earlier.
        StopRecording(p);
    });
}

} // extern "C"
