"""The PC parallel port from Python, through liblpttest.

Reads and writes the port's registers, reads and drives its pins, sends
pulses and triggers with their timing kept, waits for inputs and records
the port to a Value Change Dump, on the same port session as ``lptport``
and the lpttest window: addresses, pins and durations are read as
``lptport`` reads them, its messages are ``lptport``'s, and the port's state
is kept between programs as ``lptport`` keeps it.

    import lpttest
    with lpttest.Port("$378") as port:
        port.trigger(0x41, "5ms")

For code written for pyparallel, ``lpttest.parallel.Parallel`` is its
Linux class.
"""

import ctypes
import weakref
from typing import List, NamedTuple, Optional, Sequence, Union

from . import _lib
from ._lib import lib

__all__ = [
    "Port",
    "PortError",
    "PortBusy",
    "ExpectationFailed",
    "PortInfo",
    "TriggerTiming",
    "ports",
    "seconds",
    "version",
]

Duration = Union[float, int, str]
Pin = Union[int, str]


class PortError(OSError):
    """The port or the system refused: ``errno`` and ``lptport``'s words
    (``strerror``, also ``str()``), which say what to do."""

    def __str__(self) -> str:
        return self.strerror or super().__str__()


class PortBusy(PortError):
    """Another program holds the port (errno EBUSY)."""


class ExpectationFailed(AssertionError):
    """``expect`` found the port otherwise; the message says how."""


class PortInfo(NamedTuple):
    """A port of the machine, as ``lptport ports`` lists it."""

    name: str  #: "parport0"
    device: str  #: "/dev/parport0"
    base: int  #: the data register's address
    problem: str  #: "" when it can be used, else what is wrong and what to do
    errno: int  #: the system error behind ``problem``, or 0


class PortList(List[PortInfo]):
    """The ports; ``problem`` says why there is none when it is empty."""

    problem = ""


class TriggerTiming(NamedTuple):
    """How the last trigger came out, in seconds."""

    leading_late: float  #: the leading edge after it was asked
    trailing_late: float  #: the trailing edge after the leading edge plus the width
    width: float  #: from the end of one write to the end of the other
    realtime: bool  #: whether the trailing edge's thread ran at real-time priority


def _raise(status: int, message: str, errno: int) -> None:
    if status == _lib.INTERRUPTED:
        # The caller's handler runs now (KeyboardInterrupt raises here);
        # one that returns leaves the call ended early.
        ctypes.pythonapi.PyErr_CheckSignals()
        raise InterruptedError(errno or 4, message or "interrupted by a signal")
    if status == _lib.INVALID:
        raise ValueError(message)
    if status == _lib.TIMEOUT:
        raise TimeoutError(errno or 110, message)
    if status == _lib.EXPECT_FAILED:
        raise ExpectationFailed(message)
    if status == _lib.BAD_HANDLE:
        raise ValueError(message or "the port is closed")
    if status == _lib.BUSY:
        raise PortBusy(errno or 16, message)
    raise PortError(errno or None, message)


def _open_failed(status: int) -> None:
    c = lib()
    _raise(status, _lib.text(c.lpt_open_error_message()), c.lpt_open_error_errno())


def seconds(duration: Duration) -> float:
    """A duration in seconds: a number as it is, text (``"5ms"``, ``"250us"``,
    ``"1.5"``) as ``lptport`` reads a duration. ``ValueError`` for other text."""
    if isinstance(duration, bool):
        raise TypeError("a duration is a number of seconds or a text such as '5ms'")
    if isinstance(duration, (int, float)):
        return float(duration)
    if isinstance(duration, str):
        value = ctypes.c_double()
        status = lib().lpt_parse_duration(duration.encode(), ctypes.byref(value))
        if status != _lib.OK:
            _open_failed(status)
        return value.value
    raise TypeError("a duration is a number of seconds or a text such as '5ms'")


def version() -> str:
    """The C library's version."""
    return _lib.text(lib().lpt_version())


def ports() -> PortList:
    """The machine's parallel ports, each with the reason it cannot be used."""
    c = lib()
    count = ctypes.c_size_t()
    status = c.lpt_ports(ctypes.byref(count))
    found = PortList(
        PortInfo(
            _lib.text(c.lpt_ports_name(i)),
            _lib.text(c.lpt_ports_device(i)),
            int(c.lpt_ports_base(i)),
            _lib.text(c.lpt_ports_problem(i)),
            int(c.lpt_ports_errno(i)),
        )
        for i in range(count.value)
    )
    if status != _lib.OK:
        found.problem = _lib.text(c.lpt_open_error_message())
    return found


_REGISTERS = {"data": _lib.DATA, "status": _lib.STATUS, "control": _lib.CONTROL}
_LEVELS = {"low": _lib.LOW, "high": _lib.HIGH, "toggle": _lib.TOGGLE}
_ATTACHMENTS = {
    None: _lib.VIRTUAL_NONE,
    "none": _lib.VIRTUAL_NONE,
    "loopback": _lib.VIRTUAL_LOOPBACK,
    "printer": _lib.VIRTUAL_PRINTER,
}


def _pin(pin: Pin) -> bytes:
    if isinstance(pin, bool) or not isinstance(pin, (int, str)):
        raise TypeError("a pin is its number (2) or its signal name ('nAck')")
    return str(pin).encode()


def _level(level: Union[bool, int, str]) -> int:
    if isinstance(level, str):
        try:
            return _LEVELS[level.lower()]
        except KeyError:
            raise ValueError("a level is high, low or toggle, not %r" % level) from None
    return _lib.HIGH if level else _lib.LOW


def _register(register: Union[int, str]) -> int:
    if isinstance(register, str):
        try:
            return _REGISTERS[register.lower()]
        except KeyError:
            raise ValueError("a register is data, status or control, not %r" % register) from None
    return register


def _claim(claim: str, wait: bool) -> int:
    if claim not in ("shared", "held"):
        raise ValueError("claim is 'shared' or 'held', not %r" % claim)
    flags = _lib.CLAIM_HELD if claim == "held" else _lib.CLAIM_SHARED
    return flags if wait else flags | _lib.CLAIM_NOWAIT


class Port:
    """A parallel port.

    ``Port(0x378)`` and ``Port("$378")`` open the port with a register at
    that address (text as ``lptport`` reads ADDR); ``Port("/dev/parport0")``
    the port of that device; ``Port.virtual()`` the built-in virtual port.

    ``claim="shared"`` (the default) claims the port for each operation, so
    that the lpttest window and ``lptport`` work beside the program;
    ``claim="held"`` holds it until ``close()``: the lowest latency, and no
    other program can use the port meanwhile. ``wait=False`` refuses a port
    another program holds at once (``PortBusy``) instead of waiting a few
    seconds for it.

    Errors raise ``PortError`` (an ``OSError``; ``PortBusy`` when another
    program holds the port), ``ValueError`` for a bad pin, value or text,
    ``TimeoutError`` when ``wait`` times out, ``ExpectationFailed`` when
    ``expect`` finds otherwise. A pulse or wait that Ctrl-C interrupts ends
    with its pin back at its level and raises ``KeyboardInterrupt``.

    One port may be used from several threads; its calls then run one at a
    time. Use it as a context manager, or call ``close()``.
    """

    def __init__(
        self, address: Union[int, str], *, claim: str = "shared", wait: bool = True
    ) -> None:
        c = lib()
        handle = ctypes.c_void_p()
        flags = _claim(claim, wait)
        if isinstance(address, bool) or not isinstance(address, (int, str)):
            raise TypeError("an address is a number (0x378) or a text ('$378', '/dev/parport0')")
        if isinstance(address, int):
            status = c.lpt_open_address(address, flags, ctypes.byref(handle))
        else:
            status = c.lpt_open(address.encode(), flags, ctypes.byref(handle))
        if status != _lib.OK:
            _open_failed(status)
        self._adopt(handle)

    @classmethod
    def virtual(
        cls,
        attachment: Optional[str] = None,
        *,
        shared: Optional[str] = None,
        claim: str = "shared",
        wait: bool = True,
    ) -> "Port":
        """The virtual port at $378, with ``attachment`` fitted: None,
        ``"loopback"`` (the loopback plug) or ``"printer"``. Fresh for this
        object, as ``lptport --virtual``; or, with ``shared="NAME"``, the one
        that every program of the user shares under NAME (``--shared=NAME``)."""
        try:
            fitted = _ATTACHMENTS[attachment.lower() if attachment else None]
        except KeyError:
            raise ValueError(
                "a virtual port has none, loopback or printer fitted, not %r" % attachment
            ) from None
        c = lib()
        handle = ctypes.c_void_p()
        status = c.lpt_open_virtual(
            fitted, shared.encode() if shared else None, _claim(claim, wait), ctypes.byref(handle)
        )
        if status != _lib.OK:
            _open_failed(status)
        port = cls.__new__(cls)
        port._adopt(handle)
        return port

    def _adopt(self, handle: ctypes.c_void_p) -> None:
        self._c = lib()
        self._h = handle
        self._write = self._c.lpt_write
        self._close = weakref.finalize(self, self._c.lpt_close, handle)

    def _check(self, status: int) -> None:
        if status != _lib.OK:
            if self._h is None:
                raise ValueError("the port is closed")
            _raise(
                status,
                _lib.text(self._c.lpt_error_message(self._h)),
                self._c.lpt_error_errno(self._h),
            )

    def close(self) -> None:
        """Waits for a trigger under way to end and lets go of the port.
        Driven outputs stay as they are, as ``lptport`` leaves them."""
        self._h = None  # a NULL handle, which every call refuses
        self._close()

    def __enter__(self) -> "Port":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __repr__(self) -> str:
        if self._h is None:
            return "<lpttest.Port closed>"
        return "<lpttest.Port %s at $%X>" % (self.name, self.base)

    # -- what the port is ---------------------------------------------------

    @property
    def name(self) -> str:
        """The port's name ("parport0")."""
        return _lib.text(self._c.lpt_port_name(self._h))

    @property
    def device(self) -> str:
        """The port's device file ("/dev/parport0")."""
        return _lib.text(self._c.lpt_port_device(self._h))

    @property
    def base(self) -> int:
        """The data register's address (0x378)."""
        value = ctypes.c_ulong()
        self._check(self._c.lpt_port_base(self._h, ctypes.byref(value)))
        return value.value

    @property
    def warnings(self) -> List[str]:
        """What did not stop the work but should be known (a state record
        that could not be stored, ...), since the port was opened."""
        count = ctypes.c_size_t()
        self._check(self._c.lpt_warning_count(self._h, ctypes.byref(count)))
        return [_lib.text(self._c.lpt_warning(self._h, i)) for i in range(count.value)]

    # -- registers ----------------------------------------------------------

    def read(self, register: Union[int, str]) -> int:
        """A register's value: ``"data"``, ``"status"`` or ``"control"``."""
        value = ctypes.c_ubyte()
        self._check(self._c.lpt_read(self._h, _register(register), ctypes.byref(value)))
        return value.value

    def write(self, register: Union[int, str], value: int) -> None:
        """Writes 0 to 255 to ``"data"`` or ``"control"``."""
        if not 0 <= value <= 255:
            raise ValueError("a register's value is 0 to 255, not %d" % value)
        self._check(self._c.lpt_write(self._h, _register(register), value))

    @property
    def data(self) -> int:
        """The data register (pins 2 to 9), as ``lptport in`` and ``out``."""
        value = ctypes.c_ubyte()
        self._check(self._c.lpt_read(self._h, _lib.DATA, ctypes.byref(value)))
        return value.value

    @data.setter
    def data(self, value: int) -> None:
        # The hot path of trigger loops: the library judges the value.
        status = self._write(self._h, 0, value)
        if status:
            self._check(status)

    @property
    def status(self) -> int:
        """The status register (read-only; bit 7, Busy, inverted by the hardware)."""
        return self.read(_lib.STATUS)

    @property
    def control(self) -> int:
        """The control register (bits 0-3 the control lines, 4 interrupt
        enable, 5 the data lines as inputs)."""
        return self.read(_lib.CONTROL)

    @control.setter
    def control(self, value: int) -> None:
        self.write(_lib.CONTROL, value)

    # -- pins ---------------------------------------------------------------

    def pin(self, pin: Pin) -> bool:
        """The level at the connector of pin 1 to 17 (a number, or a signal
        name such as ``"nAck"``): True for high."""
        level = ctypes.c_int()
        self._check(self._c.lpt_pin(self._h, _pin(pin), ctypes.byref(level)))
        return level.value == _lib.HIGH

    def drive(self, pin: Pin, level: Union[bool, int, str]) -> None:
        """Drives an output pin to ``level`` (True or ``"high"``, False or
        ``"low"``, or ``"toggle"``); an input is refused unwritten."""
        self._check(self._c.lpt_drive(self._h, _pin(pin), _level(level)))

    def set_input(self, pin: Pin, level: Union[bool, int, str]) -> None:
        """Sets an input pin of a virtual port as a device on its connector
        would (``lptport input``)."""
        self._check(self._c.lpt_set_input(self._h, _pin(pin), _level(level)))

    # -- in time ------------------------------------------------------------

    def pulse(
        self,
        pin: Pin,
        width: Duration,
        count: int = 1,
        period: Optional[Duration] = None,
    ) -> None:
        """Drives output ``pin`` to the opposite of its level for ``width``,
        ``count`` times, one pulse every ``period`` (twice the width when
        None); the pin ends at the level it had. No pulse narrower and no
        gap shorter than asked."""
        if count < 1:
            raise ValueError("a pulse train has at least one pulse")
        self._check(
            self._c.lpt_pulse(
                self._h, _pin(pin), seconds(width), count, 0.0 if period is None else seconds(period)
            )
        )

    def toggle(
        self, pin: Pin, periods: Union[Duration, Sequence[Duration]], duration: Duration
    ) -> None:
        """Inverts output ``pin`` after each of ``periods`` in turn (one
        duration or several), for ``duration``; then puts it back."""
        if isinstance(periods, (str, int, float)):
            periods = [periods]
        values = [seconds(p) for p in periods]
        array = (ctypes.c_double * len(values))(*values)
        self._check(self._c.lpt_toggle(self._h, _pin(pin), array, len(values), seconds(duration)))

    def wait(
        self,
        pin: Pin,
        condition: str,
        timeout: Optional[Duration] = None,
        every: Optional[Duration] = None,
    ) -> float:
        """Waits until input ``pin`` meets ``condition`` (``"high"``,
        ``"low"``, ``"rising"``, ``"falling"`` or ``"change"``) and returns
        the seconds it waited; ``TimeoutError`` after ``timeout``. Reads the
        port once every ``every`` (as ``lptport wait`` by default; 0: as
        fast as the port answers); on nAck the port's interrupt wakes it."""
        waited = ctypes.c_double()
        self._check(
            self._c.lpt_wait(
                self._h,
                _pin(pin),
                condition.encode(),
                _lib.FOREVER if timeout is None else seconds(timeout),
                _lib.DEFAULT_PERIOD if every is None else seconds(every),
                ctypes.byref(waited),
            )
        )
        return waited.value

    def expect(self, what: Pin, value: Union[bool, int, str]) -> None:
        """Raises ``ExpectationFailed`` unless pin ``what`` is at level
        ``value``, or register ``what`` (``"data"``, ``"status"``,
        ``"control"``) reads as ``value``: eight of 0, 1 and x (any), bit 7
        first, as ``lptport expect``."""
        if isinstance(what, str) and what.lower() in _REGISTERS:
            if not isinstance(value, str):
                raise TypeError("a register's expected bits are a text such as '1x0xx111'")
            self._check(self._c.lpt_expect_bits(self._h, _REGISTERS[what.lower()], value.encode()))
        else:
            self._check(self._c.lpt_expect_pin(self._h, _pin(what), _level(value)))

    def trigger(self, code: int, width: Duration, wait: bool = False, realtime: bool = True) -> None:
        """Puts ``code`` on the data lines for ``width``, then the data
        register's value from before. With ``wait=False`` it returns after
        the leading edge and the library writes the trailing edge on time
        from its own thread (at real-time priority where the user may,
        unless ``realtime=False``). A trigger asked while another is still
        high waits for that one to end: none is cut short."""
        if not 0 <= code <= 255:
            raise ValueError("a trigger's code is 0 to 255, not %d" % code)
        flags = (_lib.TRIGGER_WAIT if wait else 0) | (0 if realtime else _lib.TRIGGER_NO_REALTIME)
        self._check(self._c.lpt_trigger(self._h, code, seconds(width), flags))

    def trigger_wait(self) -> None:
        """Waits for the trailing edge of the trigger under way, if any."""
        self._check(self._c.lpt_trigger_wait(self._h))

    def trigger_timing(self) -> TriggerTiming:
        """How the last trigger whose trailing edge was written came out."""
        lead, trail, width = ctypes.c_double(), ctypes.c_double(), ctypes.c_double()
        realtime = ctypes.c_int()
        self._check(
            self._c.lpt_trigger_timing(
                self._h,
                ctypes.byref(lead),
                ctypes.byref(trail),
                ctypes.byref(width),
                ctypes.byref(realtime),
            )
        )
        return TriggerTiming(lead.value, trail.value, width.value, bool(realtime.value))

    # -- recording ----------------------------------------------------------

    def record_start(self, path: str) -> None:
        """Records the 17 signal pins to the Value Change Dump ``path``
        (with ``path.gtkw`` for GTKWave), as ``lptport --record``."""
        self._check(self._c.lpt_record_start(self._h, str(path).encode()))

    def record_stop(self) -> None:
        """Ends the recording and puts its files in place."""
        self._check(self._c.lpt_record_stop(self._h))

    def recording(self, path: str) -> "_Recording":
        """``with port.recording("run.vcd"):`` records what happens inside."""
        return _Recording(self, path)


class _Recording:
    """A recording from the ``with`` block's start to its end."""

    def __init__(self, port: Port, path: str) -> None:
        self._port = port
        self._path = path

    def __enter__(self) -> Port:
        self._port.record_start(self._path)
        return self._port

    def __exit__(self, *exc: object) -> None:
        self._port.record_stop()
