"""pyparallel's Linux class over liblpttest: ``from lpttest.parallel import
Parallel`` in place of ``from parallel import Parallel``.

The calls, their arguments and what they return are pyparallel's (its
ppdev class): a number names ``/dev/parportN`` (not a base address), a text
a device path; the set* calls and getIn* readings are levels at the
connector, Busy's inversion undone; the ioctl-named methods do what those
ioctls do. Two things differ:

- the port is claimed for the object's life (or until PPRELEASE), but not
  exclusively: pyparallel's exclusive claim is what fails while the
  printer driver is loaded;
- as pyparallel does, the object turns the data lines to outputs and writes
  0 to them when made; the port's state record follows, so that lptport
  and the window agree about the outputs.

Also accepted: an ``lpttest.Port`` already open (``Port.virtual("loopback")``
rehearses a script without hardware). IEEE 1284 negotiation, modes, time-outs
and interrupt ioctls raise ``NotImplementedError``.
"""

import errno as _errno
import struct
from typing import Optional, Union

from . import Port
from . import Port as _PortClass  # what an object passed in is

PARPORT_CONTROL_STROBE = 0x1
PARPORT_CONTROL_AUTOFD = 0x2
PARPORT_CONTROL_INIT = 0x4
PARPORT_CONTROL_SELECT = 0x8
PARPORT_STATUS_ERROR = 0x8
PARPORT_STATUS_SELECT = 0x10
PARPORT_STATUS_PAPEROUT = 0x20
PARPORT_STATUS_ACK = 0x40
PARPORT_STATUS_BUSY = 0x80

IEEE1284_MODE_NIBBLE = 0
IEEE1284_MODE_BYTE = 1
IEEE1284_MODE_COMPAT = 1 << 8
IEEE1284_MODE_BECP = 1 << 9
IEEE1284_MODE_ECP = 1 << 4
IEEE1284_MODE_ECPRLE = IEEE1284_MODE_ECP | (1 << 5)
IEEE1284_MODE_ECPSWE = 1 << 10
IEEE1284_MODE_EPP = 1 << 6
IEEE1284_MODE_EPPSL = 1 << 11
IEEE1284_MODE_EPPSWE = 1 << 12
IEEE1284_DEVICEID = 1 << 2
IEEE1284_EXT_LINK = 1 << 14
IEEE1284_ADDR = 1 << 13
IEEE1284_DATA = 0

# What ppdev lets a program read and write of the control register: the
# four control lines. Direction and interrupt enable have ioctls of their own.
_LINES = 0x0F
_DIRECTION_IN = 0x20


class Parallel:
    """Bit-level access to the pins of a PC parallel port, as pyparallel's
    ``Parallel`` gives it on Linux, through liblpttest."""

    def __init__(self, port: Union[int, str, _PortClass] = 0) -> None:
        self._port: Optional[Port] = None
        self._given: Optional[Port] = None  # the caller's: released, never closed
        if isinstance(port, _PortClass):
            self.device = port.device
            self._port = self._given = port
        else:
            self.device = port if isinstance(port, str) else "/dev/parport%d" % port
            self._port = Port(self.device, claim="held")
        self._dataDir = 1
        self.setDataDir(1)
        self.setData(0)

    def __del__(self) -> None:
        port = getattr(self, "_port", None)
        if port is not None and port is not getattr(self, "_given", None):
            port.close()

    def _claimed(self) -> Port:
        if self._port is None:
            # As ppdev refuses register ioctls on a port that is not claimed.
            raise OSError(_errno.EINVAL, "the port is not claimed: call PPCLAIM first")
        return self._port

    def timevalToFloat(self, timeval: bytes) -> float:
        t = struct.unpack("ll", timeval)
        return t[0] + (t[1] / 1000000.0)

    def floatToTimeval(self, time: float) -> bytes:
        sec = int(time)
        usec = int(time * 1000000.0)
        return struct.pack("ll", sec, usec)

    # -- claims ---------------------------------------------------------

    def PPCLAIM(self) -> None:
        """Claims the port again after PPRELEASE (held until PPRELEASE)."""
        if self._port is None:
            self._port = self._given or Port(self.device, claim="held")

    def PPEXCL(self) -> None:
        """Accepted and ignored: the claim is never exclusive (see the module)."""

    def PPRELEASE(self) -> None:
        """Lets go of the port; other programs may use it until PPCLAIM."""
        if self._port is not None and self._port is not self._given:
            self._port.close()
        self._port = None

    def PPYIELD(self) -> None:
        """Lets go of the port and claims it again at once."""
        self.PPRELEASE()
        self.PPCLAIM()

    # -- registers --------------------------------------------------------

    def PPWCONTROL(self, lines: int) -> None:
        """Sets the four control lines (bits 0-3 of ``lines``)."""
        port = self._claimed()
        port.control = (port.control & ~_LINES & 0xFF) | (lines & _LINES)

    def PPRCONTROL(self) -> int:
        """The four control lines as last written (bits 0-3)."""
        return self._claimed().control & _LINES

    def PPFCONTROL(self, mask: int, val: int) -> None:
        """Control lines in ``mask`` set as in ``val``: (old & ~mask) ^ val."""
        port = self._claimed()
        mask &= _LINES
        val &= _LINES
        port.control = (port.control & ~mask & 0xFF) ^ val

    def PPRSTATUS(self) -> int:
        """The status register (PARPORT_STATUS_* bits; Busy as the hardware
        has it, inverted)."""
        return self._claimed().status

    def PPDATADIR(self, out: int) -> None:
        """Data line drivers on (``out`` true: forward) or off (reverse)."""
        port = self._claimed()
        control = port.control
        port.control = control & ~_DIRECTION_IN & 0xFF if out else control | _DIRECTION_IN

    def PPWDATA(self, byte: int) -> None:
        """Sets the data lines."""
        self._claimed().data = byte

    def PPRDATA(self) -> int:
        """Reads the data lines."""
        return self._claimed().data

    def _unsupported(self, what: str) -> None:
        raise NotImplementedError("lpttest.parallel does not do %s" % what)

    def PPNEGOT(self, mode: int) -> None:
        self._unsupported("IEEE 1284 negotiation (PPNEGOT)")

    def PPSETMODE(self, mode: int) -> None:
        self._unsupported("IEEE 1284 modes (PPSETMODE)")

    def PPGETMODE(self) -> int:
        self._unsupported("IEEE 1284 modes (PPGETMODE)")
        return 0

    def PPGETTIME(self) -> float:
        self._unsupported("time-outs (PPGETTIME)")
        return 0.0

    def PPSETTIME(self, time: float) -> None:
        self._unsupported("time-outs (PPSETTIME)")

    def PPGETMODES(self) -> int:
        self._unsupported("IEEE 1284 modes (PPGETMODES)")
        return 0

    def PPSETFLAGS(self) -> None:
        self._unsupported("ppdev flags (PPSETFLAGS)")

    def PPCLRIRQ(self) -> int:
        self._unsupported("interrupt counts (PPCLRIRQ); lpttest.Port.wait waits on nAck's")
        return 0

    def PPWCTLONIRQ(self, lines: int) -> None:
        self._unsupported("control lines set on interrupt (PPWCTLONIRQ)")

    # -- pins -----------------------------------------------------------

    def setDataDir(self, out: int) -> None:
        """Activates or deactivates the data bus line drivers (pins 2-9)"""
        self._dataDir = out
        self.PPDATADIR(out)

    def dataDir(self) -> int:
        """Returns true if the data bus line drivers are on (pins 2-9)"""
        return self._dataDir

    def setDataStrobe(self, level: int) -> None:
        """Sets the state of the nStrobe output (pin 1)"""
        if level:
            self.PPFCONTROL(PARPORT_CONTROL_STROBE, 0)
        else:
            self.PPFCONTROL(PARPORT_CONTROL_STROBE, PARPORT_CONTROL_STROBE)

    def setAutoFeed(self, level: int) -> None:
        """Sets the state of the nAutoFd output (pin 14)"""
        if level:
            self.PPFCONTROL(PARPORT_CONTROL_AUTOFD, 0)
        else:
            self.PPFCONTROL(PARPORT_CONTROL_AUTOFD, PARPORT_CONTROL_AUTOFD)

    def setInitOut(self, level: int) -> None:
        """Sets the state of the nInit output (pin 16)"""
        if level:
            self.PPFCONTROL(PARPORT_CONTROL_INIT, PARPORT_CONTROL_INIT)
        else:
            self.PPFCONTROL(PARPORT_CONTROL_INIT, 0)

    def setSelect(self, level: int) -> None:
        """Sets the state of the nSelectIn output (pin 17)"""
        if level:
            self.PPFCONTROL(PARPORT_CONTROL_SELECT, 0)
        else:
            self.PPFCONTROL(PARPORT_CONTROL_SELECT, PARPORT_CONTROL_SELECT)

    def setData(self, d: int) -> None:
        """Sets the states of the data bus line drivers (pins 2-9)"""
        self._data = d
        return self.PPWDATA(d)

    def getData(self) -> int:
        """Gets the states of the data bus line (pin 2-9)"""
        return self.PPRDATA()

    def getInError(self) -> bool:
        """Returns the level on the nFault pin (15)"""
        return (self.PPRSTATUS() & PARPORT_STATUS_ERROR) != 0

    def getInSelected(self) -> bool:
        """Returns the level on the Select pin (13)"""
        return (self.PPRSTATUS() & PARPORT_STATUS_SELECT) != 0

    def getInPaperOut(self) -> bool:
        """Returns the level on the paperOut pin (12)"""
        return (self.PPRSTATUS() & PARPORT_STATUS_PAPEROUT) != 0

    def getInAcknowledge(self) -> bool:
        """Returns the level on the nAck pin (10)"""
        return (self.PPRSTATUS() & PARPORT_STATUS_ACK) != 0

    def getInBusy(self) -> bool:
        """Returns the level on the Busy pin (11)"""
        return (self.PPRSTATUS() & PARPORT_STATUS_BUSY) == 0
