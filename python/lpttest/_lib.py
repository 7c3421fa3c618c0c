"""The C library behind the package, loaded once through ctypes."""

import ctypes
import os
from typing import Optional

ABI_VERSION = 1

# Statuses, as lpttest.h numbers them.
OK = 0
ERROR = 1
BUSY = 2
TIMEOUT = 3
INTERRUPTED = 4
INVALID = 5
EXPECT_FAILED = 6
BAD_HANDLE = 7

CLAIM_SHARED = 0
CLAIM_HELD = 1
CLAIM_NOWAIT = 2

VIRTUAL_NONE = 0
VIRTUAL_LOOPBACK = 1
VIRTUAL_PRINTER = 2

DATA = 0
STATUS = 1
CONTROL = 2

LOW = 0
HIGH = 1
TOGGLE = 2

FOREVER = -1.0
DEFAULT_PERIOD = -1.0

TRIGGER_WAIT = 1
TRIGGER_NO_REALTIME = 2

_handle = ctypes.c_void_p
_int = ctypes.c_int
_str = ctypes.c_char_p
_double = ctypes.c_double
_size = ctypes.c_size_t
_P = ctypes.POINTER

# name: (result, argument types)
_FUNCTIONS = {
    "lpt_strstatus": (_str, [_int]),
    "lpt_version": (_str, []),
    "lpt_open": (_int, [_str, _int, _P(_handle)]),
    "lpt_open_address": (_int, [ctypes.c_long, _int, _P(_handle)]),
    "lpt_open_virtual": (_int, [_int, _str, _int, _P(_handle)]),
    "lpt_close": (_int, [_handle]),
    "lpt_port_name": (_str, [_handle]),
    "lpt_port_device": (_str, [_handle]),
    "lpt_port_base": (_int, [_handle, _P(ctypes.c_ulong)]),
    "lpt_error_message": (_str, [_handle]),
    "lpt_error_errno": (_int, [_handle]),
    "lpt_open_error_message": (_str, []),
    "lpt_open_error_errno": (_int, []),
    "lpt_warning_count": (_int, [_handle, _P(_size)]),
    "lpt_warning": (_str, [_handle, _size]),
    "lpt_ports": (_int, [_P(_size)]),
    "lpt_ports_name": (_str, [_size]),
    "lpt_ports_device": (_str, [_size]),
    "lpt_ports_base": (ctypes.c_ulong, [_size]),
    "lpt_ports_problem": (_str, [_size]),
    "lpt_ports_errno": (_int, [_size]),
    "lpt_read": (_int, [_handle, _int, _P(ctypes.c_ubyte)]),
    "lpt_write": (_int, [_handle, _int, ctypes.c_uint]),
    "lpt_pin": (_int, [_handle, _str, _P(_int)]),
    "lpt_drive": (_int, [_handle, _str, _int]),
    "lpt_set_input": (_int, [_handle, _str, _int]),
    "lpt_parse_duration": (_int, [_str, _P(_double)]),
    "lpt_pulse": (_int, [_handle, _str, _double, ctypes.c_ulong, _double]),
    "lpt_toggle": (_int, [_handle, _str, _P(_double), _size, _double]),
    "lpt_wait": (_int, [_handle, _str, _str, _double, _double, _P(_double)]),
    "lpt_expect_pin": (_int, [_handle, _str, _int]),
    "lpt_expect_bits": (_int, [_handle, _int, _str]),
    "lpt_trigger": (_int, [_handle, ctypes.c_uint, _double, _int]),
    "lpt_trigger_wait": (_int, [_handle]),
    "lpt_trigger_timing": (_int, [_handle, _P(_double), _P(_double), _P(_double), _P(_int)]),
    "lpt_record_start": (_int, [_handle, _str]),
    "lpt_record_stop": (_int, [_handle]),
}


def _find() -> str:
    """The library's file: $LPTTEST_LIBRARY, else the system's."""
    explicit = os.environ.get("LPTTEST_LIBRARY")
    if explicit:
        return explicit
    # The loader finds the installed library by its SONAME; ctypes.util's
    # search (which starts ldconfig) only where it does not.
    name = "liblpttest.so.%d" % ABI_VERSION
    try:
        ctypes.CDLL(name)
        return name
    except OSError:
        from ctypes import util

        return util.find_library("lpttest") or name


_lib: Optional[ctypes.CDLL] = None


def lib() -> ctypes.CDLL:
    """The loaded library, its functions typed; loaded at first use."""
    global _lib
    if _lib is None:
        path = _find()
        try:
            loaded = ctypes.CDLL(path)
        except OSError as e:
            raise ImportError(
                "lpttest: cannot load the C library %s (%s); install liblpttest1, "
                "or set LPTTEST_LIBRARY to its file" % (path, e)
            ) from e
        for name, (result, arguments) in _FUNCTIONS.items():
            function = getattr(loaded, name)
            function.restype = result
            function.argtypes = arguments
        _lib = loaded
    return _lib


def text(value: Optional[bytes]) -> str:
    return value.decode("utf-8", "replace") if value else ""
