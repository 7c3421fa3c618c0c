/* liblpttest: the parallel port from any program with a C foreign-function
 * interface (C, C++, Python's ctypes, MATLAB's loadlibrary, Rust, LabVIEW).
 *
 * The library works on the same port session as lptport and the lpttest
 * window: addresses, pins and durations are read as lptport reads them, its
 * messages are lptport's, and the port's state is kept between programs in
 * the same records (under /run/lpttest), so that all three agree about the
 * outputs.
 *
 * Every call returns an lpt_status. After a failure, lpt_error_message()
 * and lpt_error_errno() say why (per handle); a call that has no handle
 * (lpt_open*, lpt_ports, a NULL or closed handle) leaves them for
 * lpt_open_error_message() and lpt_open_error_errno() (per thread).
 *
 * The library never prints, never aborts, never ends the process and
 * installs no signal handler. A blocking call (lpt_wait, lpt_pulse,
 * lpt_toggle, lpt_trigger with LPT_TRIGGER_WAIT, lpt_trigger_wait) that a
 * signal handler of the caller's interrupts returns LPT_INTERRUPTED at once,
 * with a pulsed or toggled pin back at its level, so that the caller's
 * handler (Python's KeyboardInterrupt) runs. During such a call the calling
 * thread's signals are held back except while it sleeps, and one that came
 * in between is seen before the next sleep.
 *
 * Thread safety: calls on different handles may run at once from any
 * threads. Calls on one handle run one at a time: a call made while another
 * on the same handle runs waits for it. A non-blocking trigger counts as
 * running until its trailing edge, except for lpt_trigger_wait(),
 * lpt_trigger_timing() and the message and warning accessors, which never
 * wait for one. lpt_close() must not run beside another call on the same
 * handle. lpt_ports() and the lpt_ports_* accessors keep their list per
 * thread. The texts returned as const char* belong to the library: a
 * handle's until its next call on that handle (or its close), a thread's
 * until that thread's next call of the same kind.
 *
 * Link with: cc prog.c $(pkg-config --cflags --libs lpttest)
 */
#ifndef LPTTEST_H
#define LPTTEST_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The ABI's version, as the SONAME names it (liblpttest.so.1). */
#define LPT_ABI_VERSION 1

typedef enum lpt_status {
    LPT_OK = 0,
    LPT_ERROR = 1,         /* the port or the system refused; see the message and errno */
    LPT_BUSY = 2,          /* another program holds the port (errno EBUSY) */
    LPT_TIMEOUT = 3,       /* lpt_wait: the condition was not met in time */
    LPT_INTERRUPTED = 4,   /* a signal arrived during a blocking call (errno EINTR) */
    LPT_INVALID = 5,       /* a bad argument: pin, value, register, text, duration */
    LPT_EXPECT_FAILED = 6, /* lpt_expect_*: the port differs; the message says how */
    LPT_BAD_HANDLE = 7     /* NULL, or a handle already closed */
} lpt_status;

/* A short English name of the status ("port held by another program"). */
const char* lpt_strstatus(int status);
/* The library's version, "1.0.0". */
const char* lpt_version(void);

/* ------------------------------------------------------------------------
 * Opening a port. A handle works on one port. */

typedef struct lpt_port lpt_port;

/* Open flags, or'ed. */
enum {
    /* The claim (default): the port is claimed for each operation and let
     * go after it, so that the window and lptport work beside the program;
     * the device stays open between operations, so that no claim finds the
     * kernel's reset on the control lines. */
    LPT_CLAIM_SHARED = 0,
    /* The port is claimed at open and held until lpt_close(): the lowest
     * latency; no other program can use the port meanwhile. */
    LPT_CLAIM_HELD = 1,
    /* A port another program holds is refused at once (LPT_BUSY) instead
     * of waited for as lptport waits (a few seconds at most). */
    LPT_CLAIM_NOWAIT = 2
};

/* `address`: text as lptport reads ADDR, any register of the port ("$378",
 * "0x378", "888", "$379"), or a device path ("/dev/parport0"). */
int lpt_open(const char* address, int flags, lpt_port** port);
/* `address`: any register address of the port (0x378). */
int lpt_open_address(long address, int flags, lpt_port** port);

/* What is fitted to a virtual port. */
enum {
    LPT_VIRTUAL_NONE = 0,     /* nothing: as lptport --virtual */
    LPT_VIRTUAL_LOOPBACK = 1, /* the standard loopback plug: --virtual=loopback */
    LPT_VIRTUAL_PRINTER = 2   /* a printer: --virtual=printer */
};
/* The virtual port at $378 with `attachment` fitted. `shared`: NULL or ""
 * for one of this handle's own, fresh as --virtual gives it; else the name
 * of the virtual port every program of the user shares under it
 * (--shared=NAME). */
int lpt_open_virtual(int attachment, const char* shared, int flags, lpt_port** port);

/* Waits for a trigger under way to end, lets go of the port and frees the
 * handle; NULL is LPT_BAD_HANDLE. Driven outputs stay as they are, as
 * lptport leaves them (the state record keeps them). */
int lpt_close(lpt_port* port);

/* The port's name ("parport0"), device file and base address. */
const char* lpt_port_name(lpt_port* port);
const char* lpt_port_device(lpt_port* port);
int lpt_port_base(lpt_port* port, unsigned long* base);

/* ------------------------------------------------------------------------
 * Errors and warnings. */

/* The message of the last call on the handle that did not return LPT_OK,
 * in lptport's words with what to do; "" when none failed. A call clears
 * it. Read it in the thread that made the call, before its next call. */
const char* lpt_error_message(lpt_port* port);
/* The errno behind it (EBUSY, EACCES, ENOENT, EINTR, ETIMEDOUT, EINVAL, ...),
 * or 0 when no system error was behind it. */
int lpt_error_errno(lpt_port* port);
/* The same, per thread, for a call without a usable handle. */
const char* lpt_open_error_message(void);
int lpt_open_error_errno(void);

/* What the caller should know that did not stop the work (a state record
 * that could not be stored, ...), each once, in order, since the open. */
int lpt_warning_count(lpt_port* port, size_t* count);
/* Warning `index` (from 0); NULL past the end. */
const char* lpt_warning(lpt_port* port, size_t index);

/* ------------------------------------------------------------------------
 * The machine's ports, as lptport ports lists them. */

/* Finds the ports anew; LPT_ERROR with the reason (lpt_open_error_message)
 * when there is none at all, `count` 0 then. */
int lpt_ports(size_t* count);
/* Of port `index` of the last lpt_ports() in this thread; NULL (0 for the
 * numbers) past the end. */
const char* lpt_ports_name(size_t index);   /* "parport0" */
const char* lpt_ports_device(size_t index); /* "/dev/parport0" */
unsigned long lpt_ports_base(size_t index);
/* "" when it can be used; else what is wrong and what to do. */
const char* lpt_ports_problem(size_t index);
int lpt_ports_errno(size_t index); /* behind the problem (EBUSY when held), or 0 */

/* ------------------------------------------------------------------------
 * Registers, as lptport in and out. */

enum { LPT_DATA = 0, LPT_STATUS = 1, LPT_CONTROL = 2 };

int lpt_read(lpt_port* port, int reg, unsigned char* value);
/* `value` 0 to 255; the status register is read-only (LPT_INVALID). */
int lpt_write(lpt_port* port, int reg, unsigned value);

/* ------------------------------------------------------------------------
 * Pins at the connector, as lptport pin and drive. A pin is text: its
 * number 1 to 17 as lptport reads N ("2", "$A"), or its signal name in any
 * case ("D0", "nAck", "Busy", "nStrobe"). Ground and unknown pins are
 * LPT_INVALID. */

enum { LPT_LOW = 0, LPT_HIGH = 1, LPT_TOGGLE = 2 };

/* The level at the connector: LPT_HIGH or LPT_LOW. */
int lpt_pin(lpt_port* port, const char* pin, int* level);
/* Drives an output pin to LPT_LOW, LPT_HIGH or LPT_TOGGLE; an input is
 * refused unwritten (LPT_INVALID). */
int lpt_drive(lpt_port* port, const char* pin, int level);
/* Sets an input pin of a virtual port as a device on its connector would,
 * as lptport input does; LPT_ERROR on a machine's port. */
int lpt_set_input(lpt_port* port, const char* pin, int level);

/* ------------------------------------------------------------------------
 * In time. Durations are seconds (above 0, at most a year, to the
 * nanosecond); lpt_parse_duration reads text as lptport reads a duration. */

/* "5ms", "500us", "0.25", "1s" -> seconds; LPT_INVALID for other text. */
int lpt_parse_duration(const char* text, double* seconds);

/* Drives output `pin` to the opposite of its level for `width`, `count`
 * times (at least 1), one pulse every `period` (0: twice the width); the
 * pin ends at the level it had, also when interrupted. Timed as lptport
 * pulse: no pulse narrower, no gap shorter than asked. */
int lpt_pulse(lpt_port* port, const char* pin, double width, unsigned long count, double period);
/* Inverts output `pin` after each of the `n` periods in turn, repeating
 * them, for `seconds`; then puts it back. */
int lpt_toggle(lpt_port* port, const char* pin, const double* periods, size_t n, double seconds);

/* No timeout for lpt_wait; the default period (a reading every ms). */
#define LPT_FOREVER (-1.0)
#define LPT_DEFAULT_PERIOD (-1.0)
/* Waits until input `pin` meets `condition` ("high", "low", "rising",
 * "falling" or "change", in any case; a level met at the start counts, an
 * edge must come after it), reading the port once every `period` seconds
 * (LPT_DEFAULT_PERIOD: as lptport wait; 0: as fast as the port answers),
 * on nAck woken by the port's interrupt where it has one, as lptport wait.
 * `timeout`: seconds, or LPT_FOREVER. `waited` (may be NULL): the seconds
 * from the start to the reading that met it, or to the timeout. */
int lpt_wait(lpt_port* port, const char* pin, const char* condition, double timeout, double period,
             double* waited);

/* LPT_EXPECT_FAILED unless `pin` is at `level` (LPT_HIGH or LPT_LOW); the
 * message says what differs, as lptport expect. */
int lpt_expect_pin(lpt_port* port, const char* pin, int level);
/* LPT_EXPECT_FAILED unless register `reg` reads as `bits`: exactly eight of
 * 0, 1 and x (any), bit 7 first ("1x0xx111"). */
int lpt_expect_bits(lpt_port* port, int reg, const char* bits);

/* ------------------------------------------------------------------------
 * A trigger: `code` on the data lines for `width` seconds, then the data
 * register's value from just before the trigger. The leading edge is
 * written in the call. The claim is held from the leading edge to the
 * trailing one, so no other program can stretch the trigger. A trigger
 * asked while another of the handle is still high waits for that one's
 * trailing edge first, never cutting it short. */

enum {
    /* Return after the trailing edge (blocking); without it the call
     * returns after the leading edge and the library's own thread writes
     * the trailing edge on time (every signal blocked in it). */
    LPT_TRIGGER_WAIT = 1,
    /* Do not ask real-time priority for that thread; by default it runs at
     * SCHED_FIFO where the user may (RLIMIT_RTPRIO or CAP_SYS_NICE). */
    LPT_TRIGGER_NO_REALTIME = 2
};

/* `code` 0 to 255, `width` seconds. */
int lpt_trigger(lpt_port* port, unsigned code, double width, int flags);
/* Waits for the trailing edge of the trigger under way, if any; its status
 * is that of the trailing edge's write (an error there, or LPT_OK). */
int lpt_trigger_wait(lpt_port* port);
/* Of the last trigger whose trailing edge was written: how late each edge
 * was (the leading one from the call, or from the end of the trigger it
 * waited for; the trailing one from the leading edge plus the width), the
 * width from the end of one write to the end of the other, and whether the
 * trailing edge's thread ran at real-time priority. Any pointer may be
 * NULL. LPT_ERROR when no trigger has ended yet. */
int lpt_trigger_timing(lpt_port* port, double* leading_late, double* trailing_late, double* width,
                       int* realtime);

/* ------------------------------------------------------------------------
 * Recording the port's 17 signal pins to a Value Change Dump, as lptport
 * --record: every write of the handle at its time and the inputs at every
 * read, and sampled while pulse and toggle would sleep; with FILE.gtkw
 * beside it. */

int lpt_record_start(lpt_port* port, const char* path);
/* Ends the recording and puts the files in place. */
int lpt_record_stop(lpt_port* port);

#ifdef __cplusplus
}
#endif

#endif /* LPTTEST_H */
