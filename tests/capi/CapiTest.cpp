// liblpttest through its C interface, linked as a program links it: every
// function, its errors, on the virtual port (the loopback plug wires D0-D4
// to nError, Select, PError, nAck and Busy, so driven outputs read back).

#include "lpttest.h"

#include "Sigrok.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A shared virtual port's name of this test process alone.
std::string SharedName(const std::string& what) {
    // The process id keeps apart test processes that run at the same time; `what` keeps apart the
    // tests within one process.
    return "capi-" + what + "-" + std::to_string(getpid());
}

// Opens the virtual port; the handle is closed at the end.
class Port {
public:
    // The result is stored instead of checked here, because gtest's ASSERT macros return from
    // their function and cannot be used in a constructor. A test that needs the port open checks
    // status() first. With no arguments this is a port of its own with the loopback plug; handles
    // given the same `shared` name meet on one port.
    explicit Port(int attachment = LPT_VIRTUAL_LOOPBACK, const char* shared = nullptr,
                  int flags = 0) {
        status_ = lpt_open_virtual(attachment, shared, flags, &port_);
    }
    ~Port() {
        // A refused open leaves the handle null, as OpenRefused checks, so there is nothing to
        // close then.
        if (port_ != nullptr)
            lpt_close(port_);
    }
    // A copy would close the same handle a second time.
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;
    lpt_port* get() const { return port_; }
    int status() const { return status_; }
    // Lets a Port be passed straight to the C functions, which take an lpt_port*.
    operator lpt_port*() const { return port_; }

private:
    lpt_port* port_ = nullptr;
    int status_ = LPT_ERROR;
};

// A shared virtual port's files live in the user's runtime directory; each
// test gets a directory of its own.
class CapiTest : public ::testing::Test {
protected:
    // Runs before the test body opens any port, so shared ports are looked for in the new
    // directory from the start. mkdtemp writes the chosen name over the X's, which is why the
    // pattern is a writable array and not a string literal.
    void SetUp() override {
        char pattern[] = "/tmp/capi-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // An unset variable and an empty one are both kept as an empty string, and TearDown unsets
        // the variable for both.
        previous_ = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        if (previous_.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", previous_.c_str(), 1);
        // The overload taking an error_code does not throw for a file it cannot delete, so a
        // failed clean-up does not fail the test.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
    std::string previous_;
};

// Returns -1 when the call fails, which equals neither LPT_LOW (0) nor LPT_HIGH (1), so the
// caller's comparison fails too. EXPECT is used because ASSERT only works in functions that return
// void.
int Level(lpt_port* port, const char* pin) {
    int level = -1;
    EXPECT_EQ(lpt_pin(port, pin, &level), LPT_OK) << lpt_error_message(port);
    return level;
}

// A failed read returns 0, which is also a possible register value; only the EXPECT failure
// recorded here tells the two apart.
unsigned Read(lpt_port* port, int reg) {
    unsigned char value = 0;
    EXPECT_EQ(lpt_read(port, reg, &value), LPT_OK) << lpt_error_message(port);
    return value;
}

// --- Every function with a handle: NULL and closed ones ------------------------

struct HandleCall {
    // The name becomes the end of the test's name, so it must be unique in its list and made of
    // letters, digits or underscores. The same holds for the other case types below that have a
    // name.
    const char* name;
    std::function<int(lpt_port*)> call;
};

// gtest prints a parameter with this operator when a test fails; without it the struct would be
// shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const HandleCall& c) {
    return out << c.name;
}

class BadHandle : public CapiTest, public ::testing::WithParamInterface<HandleCall> {};

// A bad handle has no message of its own to read, so the reason is fetched through the calling
// thread's open error. NULL and a handle already closed must be answered alike, with a status and
// EBADF.
TEST_P(BadHandle, IsRefusedWithAMessageForTheThread) {
    // This handle stays open during all the refused calls, so that the write at the end can show
    // they did not disturb it.
    Port port;
    ASSERT_EQ(port.status(), LPT_OK);
    lpt_port* closed = nullptr;
    // The pointer keeps its old value after lpt_close and is passed in again on purpose: the
    // library has to recognise that it no longer stands for an open port.
    ASSERT_EQ(lpt_open_virtual(LPT_VIRTUAL_NONE, nullptr, 0, &closed), LPT_OK);
    ASSERT_EQ(lpt_close(closed), LPT_OK);
    for (lpt_port* handle : {static_cast<lpt_port*>(nullptr), closed}) {
        EXPECT_EQ(GetParam().call(handle), LPT_BAD_HANDLE);
        EXPECT_NE(std::string(lpt_open_error_message()), "");
        EXPECT_EQ(lpt_open_error_errno(), EBADF);
    }
    // The open handle was left alone.
    EXPECT_EQ(lpt_write(port, LPT_DATA, 0x42), LPT_OK);
}

// At namespace scope the array can be used by the lambdas below without being captured. It holds
// one period, matching the count of 1 passed with it.
const double kPeriods[] = {0.001};

// The handle must be judged before anything else the call could complain about. For example,
// lpt_record_stop with no recording running is LPT_INVALID on a good handle, but here it must be
// LPT_BAD_HANDLE. A new function that takes a handle needs a row here.
INSTANTIATE_TEST_SUITE_P(
    EveryCall, BadHandle,
    ::testing::Values(
        HandleCall{"close", [](lpt_port* p) { return lpt_close(p); }},
        HandleCall{"port_base",
                   [](lpt_port* p) {
                       unsigned long base = 0;
                       return lpt_port_base(p, &base);
                   }},
        HandleCall{"warning_count",
                   [](lpt_port* p) {
                       size_t n = 0;
                       return lpt_warning_count(p, &n);
                   }},
        HandleCall{"read",
                   [](lpt_port* p) {
                       unsigned char v = 0;
                       return lpt_read(p, LPT_DATA, &v);
                   }},
        HandleCall{"write", [](lpt_port* p) { return lpt_write(p, LPT_DATA, 1); }},
        HandleCall{"pin",
                   [](lpt_port* p) {
                       int level = 0;
                       return lpt_pin(p, "2", &level);
                   }},
        HandleCall{"drive", [](lpt_port* p) { return lpt_drive(p, "2", LPT_HIGH); }},
        HandleCall{"set_input", [](lpt_port* p) { return lpt_set_input(p, "11", LPT_HIGH); }},
        HandleCall{"pulse", [](lpt_port* p) { return lpt_pulse(p, "2", 0.001, 1, 0); }},
        HandleCall{"toggle", [](lpt_port* p) { return lpt_toggle(p, "2", kPeriods, 1, 0.01); }},
        HandleCall{"wait",
                   [](lpt_port* p) {
                       return lpt_wait(p, "11", "high", 0.01, LPT_DEFAULT_PERIOD, nullptr);
                   }},
        HandleCall{"expect_pin", [](lpt_port* p) { return lpt_expect_pin(p, "2", LPT_LOW); }},
        HandleCall{"expect_bits",
                   [](lpt_port* p) { return lpt_expect_bits(p, LPT_DATA, "xxxxxxxx"); }},
        HandleCall{"trigger", [](lpt_port* p) { return lpt_trigger(p, 1, 0.001, 0); }},
        HandleCall{"trigger_wait", [](lpt_port* p) { return lpt_trigger_wait(p); }},
        HandleCall{
            "trigger_timing",
            [](lpt_port* p) { return lpt_trigger_timing(p, nullptr, nullptr, nullptr, nullptr); }},
        HandleCall{"record_start", [](lpt_port* p) { return lpt_record_start(p, "x.vcd"); }},
        HandleCall{"record_stop", [](lpt_port* p) { return lpt_record_stop(p); }}),
    [](const auto& info) { return std::string(info.param.name); });

// These functions return a string or an errno, not a status, so they have no way to say
// LPT_BAD_HANDLE. Names and warnings come back as NULL, while the error message is an empty string
// that can be printed without a check.
TEST_F(CapiTest, AccessorsOfABadHandleGiveNothing) {
    EXPECT_EQ(lpt_port_name(nullptr), nullptr);
    EXPECT_EQ(lpt_port_device(nullptr), nullptr);
    EXPECT_EQ(lpt_warning(nullptr, 0), nullptr);
    EXPECT_STREQ(lpt_error_message(nullptr), "");
    EXPECT_EQ(lpt_error_errno(nullptr), 0);
}

// --- Opening -------------------------------------------------------------------

TEST_F(CapiTest, VirtualPortSaysWhatItIs) {
    Port port(LPT_VIRTUAL_PRINTER);
    ASSERT_EQ(port.status(), LPT_OK) << lpt_open_error_message();
    unsigned long base = 0;
    EXPECT_EQ(lpt_port_base(port, &base), LPT_OK);
    // 0x378 is the customary address of a PC's first parallel port. The virtual port reports it
    // too, and the messages checked further down print it as $0378.
    EXPECT_EQ(base, 0x378u);
    EXPECT_NE(std::string(lpt_port_name(port)), "");
    EXPECT_NE(std::string(lpt_port_device(port)).find("printer"), std::string::npos)
        << lpt_port_device(port);
}

struct OpenCase {
    const char* name;
    std::function<int(lpt_port**)> open;
    int status;
};

std::ostream& operator<<(std::ostream& out, const OpenCase& c) {
    return out << c.name;
}

class OpenRefused : public CapiTest, public ::testing::WithParamInterface<OpenCase> {};

// Refused before any port is looked at, whatever the machine has.
TEST_P(OpenRefused, WithAStatusAndAMessage) {
    // Starts as a pointer that is neither null nor real, so the null found after the call must
    // have been stored by the failed open.
    lpt_port* port = reinterpret_cast<lpt_port*>(0x1);
    const int status = GetParam().open(&port);
    EXPECT_EQ(status, GetParam().status) << lpt_open_error_message();
    EXPECT_EQ(port, nullptr);
    EXPECT_NE(std::string(lpt_open_error_message()), "");
}

// Each row has one thing wrong: \"$378\", for instance, is a proper address, so only the flag 64
// can be refused. LPT_INVALID marks arguments that are wrong in themselves; the unknown device is
// a well-formed path with nothing behind it, hence LPT_ERROR.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenRefused,
    ::testing::Values(
        OpenCase{"NullAddress", [](lpt_port** p) { return lpt_open(nullptr, 0, p); }, LPT_INVALID},
        OpenCase{"AddressNoNumber", [](lpt_port** p) { return lpt_open("port", 0, p); },
                 LPT_INVALID},
        OpenCase{"UnknownFlag", [](lpt_port** p) { return lpt_open("$378", 64, p); }, LPT_INVALID},
        OpenCase{"NegativeAddress", [](lpt_port** p) { return lpt_open_address(-1, 0, p); },
                 LPT_INVALID},
        OpenCase{"NoSuchAttachment",
                 [](lpt_port** p) { return lpt_open_virtual(7, nullptr, 0, p); }, LPT_INVALID},
        OpenCase{"SharedNameWithSlash",
                 [](lpt_port** p) { return lpt_open_virtual(LPT_VIRTUAL_NONE, "a/b", 0, p); },
                 LPT_INVALID},
        OpenCase{"UnknownDevice",
                 [](lpt_port** p) { return lpt_open("/dev/no-such-parport", 0, p); }, LPT_ERROR}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a place to store it the caller could never close the handle, so the open is refused
// although the other arguments are good.
TEST_F(CapiTest, NullPlaceForTheHandleIsInvalid) {
    EXPECT_EQ(lpt_open_virtual(LPT_VIRTUAL_NONE, nullptr, 0, nullptr), LPT_INVALID);
}

// A failed open's message is the failing thread's: another's stays.
TEST_F(CapiTest, OpenErrorsArePerThread) {
    lpt_port* port = nullptr;
    ASSERT_EQ(lpt_open("port", 0, &port), LPT_INVALID);
    const std::string mine = lpt_open_error_message();
    // Set to a text the library would not give, so that the empty string found later shows that
    // the thread did ask.
    std::string theirs = "unset";
    // The new thread reads its message before failing itself, so it must find none although the
    // main thread has just failed. Its own failure then must not replace the main thread's
    // message. Joining at once makes both checks below run after the thread is done.
    std::thread([&] {
        theirs = lpt_open_error_message();
        lpt_port* other = nullptr;
        EXPECT_EQ(lpt_open_virtual(9, nullptr, 0, &other), LPT_INVALID);
    }).join();
    EXPECT_EQ(theirs, "");
    EXPECT_EQ(lpt_open_error_message(), mine);
}

// Either list is a true answer; what matters is that it is whole.
TEST_F(CapiTest, PortsListIsWholeOrSaysWhyNone) {
    // 99 is there to be overwritten: on failure the count must have been set to 0, not left as it
    // was.
    size_t count = 99;
    const int status = lpt_ports(&count);
    if (status == LPT_OK) {
        ASSERT_GT(count, 0u);
        for (size_t i = 0; i < count; ++i) {
            EXPECT_NE(lpt_ports_name(i), nullptr);
            EXPECT_NE(lpt_ports_device(i), nullptr);
            EXPECT_NE(lpt_ports_problem(i), nullptr);
        }
    } else {
        EXPECT_EQ(status, LPT_ERROR);
        EXPECT_EQ(count, 0u);
        EXPECT_NE(std::string(lpt_open_error_message()), "");
    }
    // `count` is one past the last entry, or entry 0 of an empty list after a failure. Reading
    // there must give NULL, or 0 for the base, which has no null to return.
    EXPECT_EQ(lpt_ports_name(count), nullptr);
    EXPECT_EQ(lpt_ports_problem(count), nullptr);
    EXPECT_EQ(lpt_ports_base(count), 0u);
}

// --- Registers -----------------------------------------------------------------

struct RegisterCase {
    const char* name;
    int reg;
    // Wider than a register, so that a value such as 256 can reach the library and be refused
    // there.
    unsigned value;
    int status;
    // Differs from `value` where a register has bits that are not stored: 0x05 written to control
    // comes back as 0x05 | 0xC0 = 0xC5. Refused rows give 0, which is not looked at.
    unsigned readBack; // when OK
};

std::ostream& operator<<(std::ostream& out, const RegisterCase& c) {
    return out << c.name;
}

class Registers : public CapiTest, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(Registers, WriteThenRead) {
    Port port;
    ASSERT_EQ(port.status(), LPT_OK);
    const RegisterCase& c = GetParam();
    // Taken before the write, so that a refused call can be shown to have left the data lines as
    // they were, whichever register it named.
    const unsigned before = Read(port, LPT_DATA);
    EXPECT_EQ(lpt_write(port, c.reg, c.value), c.status) << lpt_error_message(port);
    if (c.status == LPT_OK) {
        EXPECT_EQ(Read(port, c.reg), c.readBack);
        EXPECT_STREQ(lpt_error_message(port), "");
    } else {
        EXPECT_NE(std::string(lpt_error_message(port)), "");
        EXPECT_EQ(lpt_error_errno(port), EINVAL);
        EXPECT_EQ(Read(port, LPT_DATA), before); // nothing written
    }
}

// 256 is the first value too large for a register; cut down to a byte it would be written as 0
// instead of being refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, Registers,
    ::testing::Values(RegisterCase{"Data", LPT_DATA, 0xA5, LPT_OK, 0xA5},
                      // Bits 6 and 7 are not wired and read as 1.
                      RegisterCase{"Control", LPT_CONTROL, 0x05, LPT_OK, 0xC5},
                      RegisterCase{"StatusIsReadOnly", LPT_STATUS, 0x00, LPT_INVALID, 0},
                      RegisterCase{"ValueAbove255", LPT_DATA, 256, LPT_INVALID, 0},
                      RegisterCase{"NoSuchRegister", 3, 1, LPT_INVALID, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CapiTest, ReadIntoNullIsInvalid) {
    Port port;
    EXPECT_EQ(lpt_read(port, LPT_STATUS, nullptr), LPT_INVALID);
}

// --- Pins ----------------------------------------------------------------------

struct PinCase {
    // The two must be joined by the loopback plug: D0 to pin 15, D1 to 13, D2 to 12, D3 to 10 and
    // D4 to 11.
    const char* driven; // as the call names it
    const char* input;  // its loopback partner
};

std::ostream& operator<<(std::ostream& out, const PinCase& c) {
    return out << c.driven;
}

class PinsByNumberOrName : public CapiTest, public ::testing::WithParamInterface<PinCase> {};

// Both levels are needed. An input with nothing on it floats high, so reading high alone would not
// prove that the plug carries the signal; the low after the toggle does. Busy follows D4 without
// inversion here, because lpt_pin reports the level at the pin and not the register bit.
TEST_P(PinsByNumberOrName, DrivenOutputReadsBackThroughThePlug) {
    Port port;
    ASSERT_EQ(port.status(), LPT_OK);
    ASSERT_EQ(lpt_drive(port, GetParam().driven, LPT_HIGH), LPT_OK) << lpt_error_message(port);
    EXPECT_EQ(Level(port, GetParam().driven), LPT_HIGH);
    EXPECT_EQ(Level(port, GetParam().input), LPT_HIGH);
    ASSERT_EQ(lpt_drive(port, GetParam().driven, LPT_TOGGLE), LPT_OK);
    EXPECT_EQ(Level(port, GetParam().input), LPT_LOW);
}

// Between them the rows use a plain number, a $ number and signal names in different letter cases,
// for the output and for the input.
INSTANTIATE_TEST_SUITE_P(Cases, PinsByNumberOrName,
                         ::testing::Values(PinCase{"2", "15"}, PinCase{"D1", "Select"},
                                           PinCase{"d2", "perror"}, PinCase{"$5", "NACK"},
                                           PinCase{"D4", "11"}),
                         [](const auto& info) {
                             // Test names cannot contain '$', so \"$5\" becomes \"x5\". The cast
                             // is needed because isalnum is undefined for a negative char.
                             std::string name;
                             for (const char c : std::string(info.param.driven))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : 'x';
                             return name;
                         });

struct BadPinCase {
    const char* name;
    std::function<int(lpt_port*)> call;
    // Only a part of the message is compared, so its wording may change as long as it still names
    // the cause.
    const char* says; // in the message
};

std::ostream& operator<<(std::ostream& out, const BadPinCase& c) {
    return out << c.name;
}

class BadPin : public CapiTest, public ::testing::WithParamInterface<BadPinCase> {};

TEST_P(BadPin, IsInvalidUnwritten) {
    Port port;
    ASSERT_EQ(port.status(), LPT_OK);
    // With the data lines all low, a HIGH driven onto one of them in spite of the refusal would
    // show in the read at the end. Control is compared with what it read before the call.
    ASSERT_EQ(lpt_write(port, LPT_DATA, 0x00), LPT_OK);
    const unsigned control = Read(port, LPT_CONTROL);
    EXPECT_EQ(GetParam().call(port), LPT_INVALID);
    EXPECT_NE(std::string(lpt_error_message(port)).find(GetParam().says), std::string::npos)
        << lpt_error_message(port);
    EXPECT_EQ(Read(port, LPT_DATA), 0x00u);
    EXPECT_EQ(Read(port, LPT_CONTROL), control);
}

// The edge cases matter most here. A period equal to the width (0.002 and 0.002) is refused, as it
// would leave no gap between two pulses. NaN compares false with every number, so a plain test for
// a width of zero or less would let it through. A code of 256 is one more than the eight data
// lines can show.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadPin,
    ::testing::Values(
        BadPinCase{"Ground", [](lpt_port* p) { return lpt_drive(p, "18", LPT_HIGH); }, "ground"},
        BadPinCase{"Beyond25",
                   [](lpt_port* p) {
                       int l = 0;
                       return lpt_pin(p, "26", &l);
                   },
                   "no pin 26"},
        BadPinCase{"NoSuchName", [](lpt_port* p) { return lpt_drive(p, "D8", LPT_HIGH); },
                   "names no pin"},
        BadPinCase{"NullPin", [](lpt_port* p) { return lpt_drive(p, nullptr, LPT_HIGH); }, "NULL"},
        BadPinCase{"InputDriven", [](lpt_port* p) { return lpt_drive(p, "nAck", LPT_HIGH); },
                   "input"},
        BadPinCase{"NoSuchLevel", [](lpt_port* p) { return lpt_drive(p, "2", 5); }, "level"},
        BadPinCase{"PulseOnAnInput", [](lpt_port* p) { return lpt_pulse(p, "Busy", 0.001, 1, 0); },
                   "input"},
        BadPinCase{"WaitOnAnOutput",
                   [](lpt_port* p) {
                       // The pin, the condition and the times are all good ones; what is refused
                       // is waiting on a pin that the port itself drives.
                       return lpt_wait(p, "nStrobe", "high", 0.01, LPT_DEFAULT_PERIOD, nullptr);
                   },
                   "output"},
        BadPinCase{"WaitForNoSuchCondition",
                   [](lpt_port* p) {
                       return lpt_wait(p, "Busy", "sideways", 0.01, LPT_DEFAULT_PERIOD, nullptr);
                   },
                   "sideways"},
        BadPinCase{"PulseNoWidth", [](lpt_port* p) { return lpt_pulse(p, "2", 0, 1, 0); }, "width"},
        BadPinCase{"PulsePeriodNotAboveWidth",
                   [](lpt_port* p) { return lpt_pulse(p, "2", 0.002, 2, 0.002); }, "period"},
        BadPinCase{"ToggleNoPeriods", [](lpt_port* p) { return lpt_toggle(p, "2", nullptr, 0, 1); },
                   "periods"},
        BadPinCase{"TriggerCodeAbove255", [](lpt_port* p) { return lpt_trigger(p, 256, 0.001, 0); },
                   "256"},
        BadPinCase{"TriggerNaNWidth",
                   [](lpt_port* p) { return lpt_trigger(p, 1, std::nan(""), 0); }, "width"}),
    [](const auto& info) { return std::string(info.param.name); });

// The data lines as inputs (control bit 5): a trigger would not reach them.
TEST_F(CapiTest, TriggerRefusedWhileDataLinesAreInputs) {
    Port port;
    ASSERT_EQ(lpt_write(port, LPT_CONTROL, 0x20), LPT_OK);
    // The code and the width are in range; the refusal comes from the direction set in the control
    // register just before.
    EXPECT_EQ(lpt_trigger(port, 0xFF, 0.001, LPT_TRIGGER_WAIT), LPT_INVALID);
    EXPECT_NE(std::string(lpt_error_message(port)).find("input"), std::string::npos)
        << lpt_error_message(port);
}

TEST_F(CapiTest, SetInputOnlyWhereNoPlugDrivesIt) {
    Port bare(LPT_VIRTUAL_NONE);
    // LOW is tried first because a bare input floats high: reading high would not show that the
    // call had any effect.
    ASSERT_EQ(lpt_set_input(bare, "Busy", LPT_LOW), LPT_OK) << lpt_error_message(bare);
    EXPECT_EQ(Level(bare, "Busy"), LPT_LOW);
    ASSERT_EQ(lpt_set_input(bare, "Busy", LPT_HIGH), LPT_OK);
    EXPECT_EQ(Level(bare, "Busy"), LPT_HIGH);
    Port plugged;
    // The pin and the level are valid, and the plug is what stands in the way, so this is
    // LPT_ERROR and not LPT_INVALID.
    EXPECT_EQ(lpt_set_input(plugged, "Busy", LPT_LOW), LPT_ERROR); // D4 drives it
    EXPECT_NE(std::string(lpt_error_message(plugged)), "");
}

// --- expect --------------------------------------------------------------------

struct ExpectCase {
    const char* name;
    std::function<int(lpt_port*)> call;
    int status;
    // Compared in full, unlike the pin cases above, so a change to the wording of these messages
    // has to be made here as well.
    const char* says; // in the message; "" for none
};

std::ostream& operator<<(std::ostream& out, const ExpectCase& c) {
    return out << c.name;
}

class Expect : public CapiTest, public ::testing::WithParamInterface<ExpectCase> {};

// Data $A5 on the loopback plug: D0 high, D1 low.
TEST_P(Expect, ComparesAsLptportDoes) {
    Port port;
    // $A5 is 10100101, bit 7 first. The pattern 1x1xx1x1 asks for ones in bits 7, 5, 2 and 0,
    // which all match. 0x1xx1x0 asks for zeros in bits 7 and 0 and fails on just those two. D1 is
    // 0, so Select, its partner on the plug, is low.
    ASSERT_EQ(lpt_write(port, LPT_DATA, 0xA5), LPT_OK);
    EXPECT_EQ(GetParam().call(port), GetParam().status) << lpt_error_message(port);
    EXPECT_EQ(std::string(lpt_error_message(port)), GetParam().says);
}

// An expectation that is not met and one that makes no sense have different statuses, so a caller
// can tell a wrong level on the port from a mistake in its own call.
INSTANTIATE_TEST_SUITE_P(
    Cases, Expect,
    ::testing::Values(
        ExpectCase{"PinMet", [](lpt_port* p) { return lpt_expect_pin(p, "D0", LPT_HIGH); }, LPT_OK,
                   ""},
        ExpectCase{"PinNotMet", [](lpt_port* p) { return lpt_expect_pin(p, "Select", LPT_HIGH); },
                   LPT_EXPECT_FAILED, "pin 13 (Select) is low, expected high"},
        ExpectCase{"BitsMet", [](lpt_port* p) { return lpt_expect_bits(p, LPT_DATA, "1x1xx1x1"); },
                   LPT_OK, ""},
        ExpectCase{
            "BitsNotMet", [](lpt_port* p) { return lpt_expect_bits(p, LPT_DATA, "0x1xx1x0"); },
            LPT_EXPECT_FAILED, "$0378 reads 10100101, expected 0x1xx1x0 (bits 7 and 0 differ)"},
        ExpectCase{"BitsMalformed", [](lpt_port* p) { return lpt_expect_bits(p, LPT_DATA, "1x1"); },
                   LPT_INVALID,
                   "expect takes BITS as exactly eight of 0, 1 and x, bit 7 first (such as "
                   "1x0xx111), not '1x1'."},
        ExpectCase{"LevelToggleMeansNothing",
                   [](lpt_port* p) { return lpt_expect_pin(p, "2", LPT_TOGGLE); }, LPT_INVALID,
                   "The level must be LPT_LOW (0) or LPT_HIGH (1), not 2."}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Durations -----------------------------------------------------------------

TEST_F(CapiTest, DurationTextReadAsLptportReadsIt) {
    double seconds = 0;
    ASSERT_EQ(lpt_parse_duration("5ms", &seconds), LPT_OK);
    // Compared to within a few units in the last place, since 0.005 has no exact binary form.
    EXPECT_DOUBLE_EQ(seconds, 0.005);
    ASSERT_EQ(lpt_parse_duration("250us", &seconds), LPT_OK);
    EXPECT_DOUBLE_EQ(seconds, 0.00025);
    // A space before the unit, a minus sign, a part of a nanosecond and an unknown unit are all
    // refused, none of them rounded or guessed at. There is no handle in this call, so the message
    // is read from the thread's open error.
    for (const char* bad : {"", "5 ms", "-1", "1.5ns", "2h"}) {
        EXPECT_EQ(lpt_parse_duration(bad, &seconds), LPT_INVALID) << bad;
        EXPECT_NE(std::string(lpt_open_error_message()).find(bad), std::string::npos);
    }
    EXPECT_EQ(lpt_parse_duration(nullptr, &seconds), LPT_INVALID);
}

// --- Claims --------------------------------------------------------------------

TEST_F(CapiTest, HeldPortIsBusyForOthersUntilClosed) {
    const std::string name = SharedName("held");
    // Held through a pointer so that the port can be closed in the middle of the test, by the
    // reset() below.
    auto holder = std::make_unique<Port>(LPT_VIRTUAL_NONE, name.c_str(), LPT_CLAIM_HELD);
    ASSERT_EQ(holder->status(), LPT_OK) << lpt_open_error_message();
    // Opening succeeds although the port is held, because the claim is only asked for when a call
    // needs the port. With LPT_CLAIM_NOWAIT that call then returns LPT_BUSY at once.
    Port other(LPT_VIRTUAL_NONE, name.c_str(), LPT_CLAIM_NOWAIT);
    ASSERT_EQ(other.status(), LPT_OK) << lpt_open_error_message();
    EXPECT_EQ(lpt_write(other, LPT_DATA, 0x11), LPT_BUSY);
    EXPECT_EQ(lpt_error_errno(other), EBUSY);
    EXPECT_NE(std::string(lpt_error_message(other)), "");
    EXPECT_EQ(lpt_trigger(other, 0x11, 0.001, LPT_TRIGGER_WAIT), LPT_BUSY);
    // The holder itself can still write. Its 0x22, read by the other handle after the close, also
    // shows that the refused 0x11 never reached the port.
    ASSERT_EQ(lpt_write(*holder, LPT_DATA, 0x22), LPT_OK);
    holder.reset();
    EXPECT_EQ(Read(other, LPT_DATA), 0x22u);
    EXPECT_EQ(lpt_write(other, LPT_DATA, 0x11), LPT_OK) << lpt_error_message(other);
}

// Shared claims: two handles on one port take turns, each seeing the other's.
TEST_F(CapiTest, SharedClaimsTakeTurns) {
    const std::string name = SharedName("turns");
    Port a(LPT_VIRTUAL_NONE, name.c_str(), LPT_CLAIM_NOWAIT);
    Port b(LPT_VIRTUAL_NONE, name.c_str(), LPT_CLAIM_NOWAIT);
    ASSERT_EQ(a.status(), LPT_OK);
    ASSERT_EQ(b.status(), LPT_OK);
    // As neither handle waits for a claim, one that was kept after its call would make the other's
    // next call fail with LPT_BUSY. nStrobe goes low for the two values that are not 0 and high
    // again for the last.
    for (unsigned v : {0x5Au, 0xA5u, 0x00u}) {
        ASSERT_EQ(lpt_write(a, LPT_DATA, v), LPT_OK) << lpt_error_message(a);
        EXPECT_EQ(Read(b, LPT_DATA), v);
        ASSERT_EQ(lpt_drive(b, "nStrobe", v != 0 ? LPT_LOW : LPT_HIGH), LPT_OK);
        EXPECT_EQ(Level(a, "1"), v != 0 ? LPT_LOW : LPT_HIGH);
    }
}

// --- Waiting -------------------------------------------------------------------

TEST_F(CapiTest, WaitForALevelMetAtTheStart) {
    Port port;
    ASSERT_EQ(lpt_drive(port, "D3", LPT_HIGH), LPT_OK);
    double waited = -1;
    // D3 feeds nAck through the plug, so the level is already there at the first reading and the
    // time waited is exactly 0. The condition is in capitals here and in small letters elsewhere;
    // both are taken.
    EXPECT_EQ(lpt_wait(port, "nAck", "HIGH", 5, LPT_DEFAULT_PERIOD, &waited), LPT_OK)
        << lpt_error_message(port);
    EXPECT_EQ(waited, 0);
}

TEST_F(CapiTest, WaitTimesOutWithLptportsWords) {
    Port port;
    ASSERT_EQ(lpt_drive(port, "D3", LPT_LOW), LPT_OK);
    double waited = 0;
    EXPECT_EQ(lpt_wait(port, "10", "high", 0.02, LPT_DEFAULT_PERIOD, &waited), LPT_TIMEOUT);
    EXPECT_STREQ(lpt_error_message(port), "pin 10 (nAck) did not go high within 20 ms");
    EXPECT_EQ(lpt_error_errno(port), ETIMEDOUT);
    // The time waited is filled in after a timeout too, and it is never less than the limit asked
    // for.
    EXPECT_GE(waited, 0.02);
}

// An edge made by another program on the shared port, however long it takes
// to come: the input is flipped until the wait has seen it.
TEST_F(CapiTest, WaitSeesAnEdgeFromAnotherProgram) {
    const std::string name = SharedName("edge");
    Port waiter(LPT_VIRTUAL_NONE, name.c_str());
    Port device(LPT_VIRTUAL_NONE, name.c_str());
    // Starting low makes the flipper's first change, to high, a rising edge.
    ASSERT_EQ(lpt_set_input(device, "Busy", LPT_LOW), LPT_OK) << lpt_error_message(device);
    std::atomic<bool> done{false};
    std::thread flipper([&] {
        // LPT_LOW is 0 and LPT_HIGH is 1, so the exclusive or swaps them. A level stays for about
        // 2 ms while the waiter reads every 0.5 ms, so it normally gets several readings of each.
        for (int level = LPT_HIGH; !done; level ^= 1) {
            lpt_set_input(device, "Busy", level);
            usleep(2000);
        }
    });
    double waited = -1;
    const int status = lpt_wait(waiter, "Busy", "rising", LPT_FOREVER, 0.0005, &waited);
    // Must come before the join, or the thread would flip the pin for ever. The status is only
    // checked after the join: an assertion that returned earlier would destroy a running thread,
    // which ends the program.
    done = true;
    flipper.join();
    EXPECT_EQ(status, LPT_OK) << lpt_error_message(waiter);
    // An edge needs an earlier reading to compare with, so unlike a level it cannot be met at the
    // very start.
    EXPECT_GT(waited, 0);
}

// --- Signals -------------------------------------------------------------------

std::atomic<int> gHandled{0};
// Runs in the middle of whatever the thread was doing, so it does no more than add to an atomic
// counter.
void Handler(int) {
    gHandled.fetch_add(1);
}

// The caller's handler for SIGUSR1, as Python's for SIGINT.
class Signals : public CapiTest {
protected:
    void SetUp() override {
        CapiTest::SetUp();
        // All fields start at zero, so SA_RESTART is not set and a system call that the signal
        // breaks off returns EINTR instead of being resumed.
        struct sigaction action {};
        action.sa_handler = &Handler;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &previous_);
        gHandled = 0;
    }
    void TearDown() override {
        // By default SIGUSR1 ends the process, so no more of them may be sent once the old action
        // is back. Interrupt() sees to that by joining its sender before it returns.
        sigaction(SIGUSR1, &previous_, nullptr);
        CapiTest::TearDown();
    }
    // Runs `call` while another thread sends SIGUSR1 to this one until it
    // returns: a signal that found the call not yet blocking is sent again.
    int Interrupt(const std::function<int()>& call) {
        std::atomic<bool> done{false};
        // Taken here because inside the lambda it would name the sender. Aiming at this one thread
        // matters: a signal sent to the process could be taken by another thread and leave the
        // blocking call undisturbed.
        const pthread_t self = pthread_self();
        std::thread sender([&] {
            while (!done) {
                pthread_kill(self, SIGUSR1);
                usleep(5000);
            }
        });
        const int status = call();
        done = true;
        sender.join();
        return status;
    }
    // Hides the string of the same name in CapiTest. The base class's SetUp and TearDown still use
    // their own, so the two do not mix.
    struct sigaction previous_ {};
};

struct BlockingCase {
    const char* name;
    std::function<int(lpt_port*)> call;
};

std::ostream& operator<<(std::ostream& out, const BlockingCase& c) {
    return out << c.name;
}

class Interrupted : public Signals, public ::testing::WithParamInterface<BlockingCase> {};

TEST_P(Interrupted, ReturnsAtOnceWithThePinBack) {
    Port port;
    // Gives D0 a known low level: a pulse or toggle broken off while the pin is high has to put it
    // back, or the last read would give 0x01.
    ASSERT_EQ(lpt_write(port, LPT_DATA, 0x00), LPT_OK);
    const int status = Interrupt([&] { return GetParam().call(port); });
    EXPECT_EQ(status, LPT_INTERRUPTED) << lpt_error_message(port);
    EXPECT_EQ(lpt_error_errno(port), EINTR);
    EXPECT_GT(gHandled.load(), 0); // the caller's handler ran
    EXPECT_EQ(Read(port, LPT_DATA), 0x00u);
}

// Half a second is a hundred times the 5 ms between signals, so the interruption falls well within
// the first period.
const double kLongPeriods[] = {0.5};

// None of these would end by itself in reasonable time: Busy hangs on D4, which nothing changes,
// the train has 1000 pulses of half a second, and the toggle runs for an hour. With a period of 0
// there is no pause between readings for a signal to cut short, so the interruption has to be
// noticed in another way.
INSTANTIATE_TEST_SUITE_P(
    Calls, Interrupted,
    ::testing::Values(
        BlockingCase{"WaitForever",
                     [](lpt_port* p) {
                         return lpt_wait(p, "Busy", "change", LPT_FOREVER, LPT_DEFAULT_PERIOD,
                                         nullptr);
                     }},
        BlockingCase{
            "WaitReadingAsFastAsItCan",
            [](lpt_port* p) { return lpt_wait(p, "Busy", "change", LPT_FOREVER, 0, nullptr); }},
        BlockingCase{"PulseTrain", [](lpt_port* p) { return lpt_pulse(p, "D0", 0.5, 1000, 0); }},
        BlockingCase{"Toggle",
                     [](lpt_port* p) { return lpt_toggle(p, "D0", kLongPeriods, 1, 3600); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A blocking trigger's caller is let go; the trailing edge still comes on
// time from the library's thread.
TEST_F(Signals, InterruptedTriggerStillEndsOnItsOwn) {
    Port port;
    ASSERT_EQ(lpt_write(port, LPT_DATA, 0x0F), LPT_OK);
    // Wide enough that the signals, sent every 5 ms, come within it however
    // loaded the machine.
    const int status = Interrupt([&] { return lpt_trigger(port, 0xF0, 2.0, LPT_TRIGGER_WAIT); });
    EXPECT_EQ(status, LPT_INTERRUPTED) << lpt_error_message(port);
    EXPECT_EQ(Read(port, LPT_DATA), 0x0Fu); // after the trailing edge
    double width = 0;
    // The read above has already come after the trailing edge, so the timing of the finished
    // trigger can be asked for. Its width shows that the signals did not shorten the pulse.
    ASSERT_EQ(lpt_trigger_timing(port, nullptr, nullptr, &width, nullptr), LPT_OK);
    EXPECT_GE(width, 2.0);
}

// --- Triggers ------------------------------------------------------------------

TEST_F(CapiTest, TriggerRestoresTheValueBeforeIt) {
    Port port;
    ASSERT_EQ(lpt_write(port, LPT_DATA, 0x81), LPT_OK);
    // Until a first trigger there is no timing to give, which is an error even when the caller
    // asks for none of the figures.
    EXPECT_EQ(lpt_trigger_timing(port, nullptr, nullptr, nullptr, nullptr), LPT_ERROR);
    // 0x7E is the complement of 0x81, so all eight lines change and each has to be put back.
    // Without LPT_TRIGGER_WAIT the call does not stay for the trailing edge; lpt_trigger_wait does
    // that next.
    ASSERT_EQ(lpt_trigger(port, 0x7E, 0.002, 0), LPT_OK) << lpt_error_message(port);
    ASSERT_EQ(lpt_trigger_wait(port), LPT_OK);
    EXPECT_EQ(Read(port, LPT_DATA), 0x81u);
    double leading = -1, trailing = -1, width = 0;
    int realtime = -1;
    ASSERT_EQ(lpt_trigger_timing(port, &leading, &trailing, &width, &realtime), LPT_OK);
    EXPECT_GE(leading, 0);
    EXPECT_GE(trailing, 0);
    EXPECT_GE(width, 0.002);
    // Either answer is right, as it depends on what the machine allows; starting at -1 shows that
    // one was given.
    EXPECT_TRUE(realtime == 0 || realtime == 1);
}

// The port recorded by the library itself, read back by sigrok-cli: each
// trigger's code for at least its width, the one asked while the first was
// high only after that one's trailing edge.
TEST_F(CapiTest, TriggersRecordedAsAskedOneAfterTheOther) {
    Port port(LPT_VIRTUAL_NONE);
    ASSERT_EQ(lpt_write(port, LPT_DATA, 0x00), LPT_OK);
    const std::string file = path("triggers.vcd");
    ASSERT_EQ(lpt_record_start(port, file.c_str()), LPT_OK) << lpt_error_message(port);
    // A second start on the same handle is refused and must leave the running recording alone,
    // since the triggers below are still expected in its file.
    EXPECT_EQ(lpt_record_start(port, file.c_str()), LPT_INVALID);
    ASSERT_EQ(lpt_trigger(port, 0x01, 0.005, 0), LPT_OK); // D0
    ASSERT_EQ(lpt_trigger(port, 0x02, 0.003, 0), LPT_OK); // D1, after D0's end
    // Called straight after the second trigger was asked for, yet that trigger's trailing edge has
    // to be in the file: the count of three changes on D1 below depends on it.
    ASSERT_EQ(lpt_record_stop(port), LPT_OK) << lpt_error_message(port);
    EXPECT_EQ(lpt_record_stop(port), LPT_INVALID);
    ASSERT_TRUE(fs::exists(file + ".gtkw"));

    const lpt::test::SigrokReading r = lpt::test::ReadWithSigrok(file);
    ASSERT_EQ(r.exitCode, 0);
    // The limits below are in microseconds (5000 for 5 ms), so they only hold with this timescale.
    ASSERT_EQ(r.timescale, "1 us");
    std::map<std::string, std::vector<std::pair<long, char>>> changes;
    for (const std::string& e : r.events) {
        // An event has the time first, then the signal's name, and its new level as the last
        // character. \"1200 pin2_D0 1\" has spaces at 4 and 12, so the name is the 7 characters
        // from 5 on. A line with fewer than two spaces is skipped.
        const auto space = e.find(' ');
        const auto second = e.find(' ', space + 1);
        if (second == std::string::npos)
            continue;
        changes[e.substr(space + 1, second - space - 1)].push_back(
            {std::stol(e.substr(0, space)), e.back()});
    }
    // A signal that is not in the file gives an empty list here, which the size checks report
    // before anything is indexed. The references stay good when the lookup of pin4_D2 adds an
    // entry, as a map does not move its elements.
    const auto& d0 = changes["pin2_D0"];
    const auto& d1 = changes["pin3_D1"];
    ASSERT_EQ(d0.size(), 3u); // low at 0, up, down
    ASSERT_EQ(d1.size(), 3u);
    EXPECT_EQ(d0[1].second, '1');
    EXPECT_EQ(d0[2].second, '0');
    EXPECT_GE(d0[2].first - d0[1].first, 5000);
    EXPECT_EQ(d1[1].second, '1');
    // Equal times are allowed, because both edges can fall within the same microsecond.
    EXPECT_GE(d1[1].first, d0[2].first);
    EXPECT_GE(d1[2].first - d1[1].first, 3000);
    // D2 is set in neither code, so it has its starting level and no change after it.
    EXPECT_TRUE(changes["pin4_D2"].size() == 1);
}

// A pulse train through the recording: each pulse at least its width, the
// pin back at its level at the end.
TEST_F(CapiTest, PulsesRecordedNeverNarrowerThanAsked) {
    Port port(LPT_VIRTUAL_NONE);
    // The pin rests high, so each pulse is a low one.
    ASSERT_EQ(lpt_drive(port, "nStrobe", LPT_HIGH), LPT_OK);
    const std::string file = path("pulses.vcd");
    ASSERT_EQ(lpt_record_start(port, file.c_str()), LPT_OK);
    ASSERT_EQ(lpt_pulse(port, "nStrobe", 0.002, 3, 0.005), LPT_OK) << lpt_error_message(port);
    ASSERT_EQ(lpt_record_stop(port), LPT_OK);
    const lpt::test::SigrokReading r = lpt::test::ReadWithSigrok(file);
    ASSERT_EQ(r.exitCode, 0);
    std::vector<std::pair<long, char>> strobe;
    // The spaces around the name make it match as a whole word. stol stops at the first character
    // that is not a digit, so it takes just the time.
    for (const std::string& e : r.events)
        if (e.find(" pin1_nStrobe ") != std::string::npos)
            strobe.push_back({std::stol(e), e.back()});
    // The starting level and two edges for each of the three pulses: 1 + 3 * 2 = 7.
    ASSERT_EQ(strobe.size(), 7u);
    EXPECT_EQ(strobe.front().second, '1');
    EXPECT_EQ(strobe.back().second, '1');
    // The odd entries 1, 3 and 5 are falling edges, each followed by its rising edge, so i + 1
    // goes no further than 6. Only a lower limit is checked, as a busy machine may make a pulse
    // longer.
    for (std::size_t i = 1; i < strobe.size(); i += 2) {
        EXPECT_EQ(strobe[i].second, '0');
        EXPECT_GE(strobe[i + 1].first - strobe[i].first, 2000);
    }
}

TEST_F(CapiTest, RecordingToAnUnwritablePlaceIsAnError) {
    Port port;
    EXPECT_EQ(lpt_record_start(port, "/nonexistent-dir/x.vcd"), LPT_ERROR);
    EXPECT_EQ(lpt_error_errno(port), ENOENT);
    EXPECT_NE(std::string(lpt_error_message(port)).find("/nonexistent-dir/x.vcd"),
              std::string::npos);
    // Nothing left half-done: a recording can start after it.
    const std::string file = path("after.vcd");
    // Left running on purpose: the Port closes it when the test body ends, before TearDown deletes
    // the directory.
    EXPECT_EQ(lpt_record_start(port, file.c_str()), LPT_OK) << lpt_error_message(port);
}

// Closing a handle mid-recording keeps what was recorded.
TEST_F(CapiTest, CloseEndsARecordingWithItsFiles) {
    const std::string file = path("closed.vcd");
    {
        // The inner block closes the handle before the files are looked at.
        Port port;
        ASSERT_EQ(lpt_record_start(port, file.c_str()), LPT_OK);
        ASSERT_EQ(lpt_write(port, LPT_DATA, 0xFF), LPT_OK);
    }
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::exists(file + ".gtkw"));
    // That sigrok-cli reads it without an error shows a complete file, not merely one that exists.
    EXPECT_EQ(lpt::test::ReadWithSigrok(file).exitCode, 0);
}

TEST_F(CapiTest, StatusNamesAreDistinct) {
    std::vector<std::string> names;
    // Relies on the statuses being consecutive numbers from LPT_OK to LPT_BAD_HANDLE; one added
    // after the last would need the limit moved.
    for (int s = LPT_OK; s <= LPT_BAD_HANDLE; ++s) {
        const std::string name = lpt_strstatus(s);
        EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end()) << name;
        names.push_back(name);
    }
    EXPECT_STREQ(lpt_strstatus(99), "unknown status");
}

} // namespace
