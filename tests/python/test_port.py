"""The lpttest package on the virtual port, through the C library."""

import errno
import os
import re
import signal
import subprocess
import sys
import threading
import time
import traceback

import pytest

import lpttest
from conftest import data_byte_over_time, sigrok_changes


def test_registers_read_back_what_was_written():
    with lpttest.Port.virtual() as port:
        port.data = 0xA5
        port.control = 0x04
        assert (port.data, port.read("data")) == (0xA5, 0xA5)
        # Bits 6 and 7 of the control register read as 1.
        assert port.control & 0x3F == 0x04
        port.write("control", 0x0C)
        assert port.read("CONTROL") & 0x0F == 0x0C
        assert 0 <= port.status <= 255
        assert port.base == 0x378


# The standard loopback plug: each output pin and the input it is wired to.
WIRES = [(2, 15), (3, 13), (4, 12), (5, 10), (6, 11)]


@pytest.mark.parametrize("out,into", WIRES)
@pytest.mark.parametrize("level", [True, False])
def test_a_driven_pin_reaches_its_wire_at_the_connector(loopback, out, into, level):
    loopback.drive(out, not level)
    loopback.drive(out, level)
    assert loopback.pin(out) is level
    assert loopback.pin(into) is level


def test_pins_by_number_text_and_name_agree(loopback):
    loopback.drive("D1", "high")
    assert loopback.pin(13) and loopback.pin("13") and loopback.pin("select")
    loopback.drive(3, "toggle")
    assert not loopback.pin("Select")


@pytest.mark.parametrize(
    "call,kind,words",
    [
        (lambda p: setattr(p, "data", 256), ValueError, "0 to 255"),
        (lambda p: p.write("status", 1), ValueError, ""),
        (lambda p: p.read("sideways"), ValueError, "data, status or control"),
        (lambda p: p.pin(0), ValueError, ""),
        (lambda p: p.pin(18), ValueError, ""),
        (lambda p: p.pin("nFoo"), ValueError, ""),
        (lambda p: p.drive(13, True), ValueError, "nput"),
        (lambda p: p.drive(2, "sideways"), ValueError, "high, low or toggle"),
        (lambda p: p.wait(13, "sideways", timeout=1), ValueError, ""),
        (lambda p: p.pulse(2, "5 parsecs"), ValueError, ""),
        (lambda p: p.pulse(2, -1), ValueError, ""),
        (lambda p: p.pulse(13, "1ms"), ValueError, "nput"),
        (lambda p: p.expect("data", "10"), ValueError, ""),
        (lambda p: p.trigger(300, "1ms"), ValueError, "0 to 255"),
        (lambda p: p.pin(True), TypeError, ""),
    ],
)
def test_bad_values_raise_with_words_and_leave_the_port(loopback, call, kind, words):
    loopback.data = 0x5A
    with pytest.raises(kind) as raised:
        call(loopback)
    assert str(raised.value), "an error without words"
    assert words in str(raised.value)
    assert loopback.data == 0x5A


@pytest.mark.parametrize(
    "text,seconds",
    [("5ms", 0.005), ("250us", 0.00025), ("1.5", 1.5), ("2s", 2.0), (0.125, 0.125), (3, 3.0)],
)
def test_durations_read_as_lptport_reads_them(text, seconds):
    assert lpttest.seconds(text) == pytest.approx(seconds)


@pytest.mark.parametrize("text", ["", "ms", "5 parsecs", "1e400", "-1ms"])
def test_a_bad_duration_is_a_value_error(text):
    with pytest.raises(ValueError):
        lpttest.seconds(text)


def test_wait_for_a_level_already_met_returns_at_once(loopback):
    loopback.drive(3, False)
    waited = loopback.wait(13, "low", timeout=5)
    assert 0 <= waited < 5


def test_wait_that_is_not_met_raises_timeout_error():
    with lpttest.Port.virtual() as port:
        with pytest.raises(TimeoutError) as raised:
            port.wait("Select", "low", timeout="20ms")
    assert raised.value.errno == errno.ETIMEDOUT
    assert "Select" in str(raised.value)


def test_expect_passes_and_fails_with_what_differs(loopback):
    loopback.data = 0b00000001
    loopback.expect(15, True)
    loopback.expect("data", "xxxxxxx1")
    with pytest.raises(lpttest.ExpectationFailed) as raised:
        loopback.expect(15, "low")
    assert "15" in str(raised.value)
    with pytest.raises(AssertionError):
        loopback.expect("data", "xxxxxxx0")


def test_pulse_and_toggle_end_where_they_began(loopback):
    loopback.data = 0b00000100
    loopback.pulse(2, "1ms", count=3, period="2ms")
    loopback.pulse("D2", 0.001)
    loopback.toggle(3, ["1ms", 0.002], "10ms")
    assert loopback.data == 0b00000100


def _blocked_in_a_sleep(thread_id: int) -> bool:
    """Whether the thread sleeps in the kernel other than for a lock (the
    interpreter's own lock is a futex)."""
    try:
        with open("/proc/self/task/%d/stat" % thread_id) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        with open("/proc/self/task/%d/syscall" % thread_id) as f:
            call = f.read().split()[0]
    except OSError:
        return False
    return state == "S" and call not in ("202", "running")


def _interrupt_when_asleep(send):
    """Calls send() once the main thread sleeps inside the library."""
    main = threading.get_native_id()

    def watch():
        while not _blocked_in_a_sleep(main):
            time.sleep(0.005)
        send()

    thread = threading.Thread(target=watch, daemon=True)
    thread.start()
    return thread


def _raised_in(exc_info, function: str) -> bool:
    return any(frame.name == function for frame in traceback.extract_tb(exc_info.tb))


@pytest.mark.parametrize("sender", ["thread", "process"])
def test_ctrl_c_ends_a_wait(sender):
    main = threading.main_thread().ident
    send = {
        "thread": lambda: signal.pthread_kill(main, signal.SIGINT),
        "process": lambda: subprocess.run(["kill", "-INT", str(os.getpid())], check=True),
    }[sender]
    with lpttest.Port.virtual() as port:
        watcher = _interrupt_when_asleep(send)
        with pytest.raises(KeyboardInterrupt) as raised:
            port.wait(13, "low", timeout=600)
        watcher.join()
    assert _raised_in(raised, "wait")


def test_ctrl_c_ends_a_pulse_train_with_the_pin_back(loopback):
    loopback.data = 0
    main = threading.main_thread().ident
    watcher = _interrupt_when_asleep(lambda: signal.pthread_kill(main, signal.SIGINT))
    with pytest.raises(KeyboardInterrupt) as raised:
        loopback.pulse(2, "1s", count=600)
    watcher.join()
    assert _raised_in(raised, "pulse")
    assert loopback.data == 0
    assert not loopback.pin(15)


def test_a_trigger_is_as_wide_as_asked_and_puts_the_data_back(tmp_path):
    vcd = tmp_path / "trigger.vcd"
    with lpttest.Port.virtual() as port:
        port.data = 0x80
        with port.recording(str(vcd)):
            port.trigger(0x41, "5ms")
            # A second trigger waits for the first to end: neither is cut short.
            port.trigger(0x02, 0.003, wait=False)
            port.trigger_wait()
        timing = port.trigger_timing()
        assert port.data == 0x80
    assert timing.width >= 0.003
    assert (vcd.parent / (vcd.name + ".gtkw")).exists() or (tmp_path / "trigger.gtkw").exists()
    tick, changes = sigrok_changes(vcd)
    bytes_ = data_byte_over_time(changes)
    values = [b for _, b in bytes_]
    assert values == [0x80, 0x41, 0x80, 0x02, 0x80], bytes_
    widths = [bytes_[i + 1][0] - bytes_[i][0] for i in (1, 3)]
    # The file's times are whole units of its timescale.
    assert widths[0] >= 0.005 - tick and widths[1] >= 0.003 - tick, widths


def test_a_port_held_by_another_program_is_told_apart(shared_name):
    with lpttest.Port.virtual(shared=shared_name, claim="held"):
        with pytest.raises(lpttest.PortBusy) as raised:
            other = lpttest.Port.virtual(shared=shared_name, wait=False)
            other.data
    assert isinstance(raised.value, OSError)
    assert raised.value.errno == errno.EBUSY
    assert "held" in str(raised.value)


def test_a_shared_port_sees_what_another_handle_set(shared_name):
    with lpttest.Port.virtual(shared=shared_name) as a, lpttest.Port.virtual(
        shared=shared_name
    ) as b:
        a.data = 0x3C
        assert b.data == 0x3C
        b.set_input(13, False)
        assert a.wait(13, "low", timeout=5) >= 0


def test_a_closed_port_refuses_every_call():
    port = lpttest.Port.virtual()
    port.close()
    port.close()
    with pytest.raises(ValueError, match="closed"):
        port.data = 1
    assert "closed" in repr(port)


def test_a_missing_device_is_an_oserror_with_its_errno():
    with pytest.raises(lpttest.PortError) as raised:
        lpttest.Port("/dev/parport-none-such")
    assert isinstance(raised.value, OSError)
    # ENODEV on a machine without any port.
    assert raised.value.errno in (errno.ENOENT, errno.ENODEV)
    assert str(raised.value)


def test_ports_lists_each_with_its_problem_or_why_none():
    found = lpttest.ports()
    assert all(isinstance(p, lpttest.PortInfo) for p in found)
    assert found or found.problem


def test_help_shows_the_docstrings():
    import pydoc

    text = pydoc.render_doc(lpttest.Port, renderer=pydoc.plaintext)
    for words in ("trigger(", "Puts ``code`` on the data lines", "wait(", "TimeoutError"):
        assert words in text


def test_the_package_is_typed():
    assert os.path.exists(os.path.join(os.path.dirname(lpttest.__file__), "py.typed"))


def test_the_readmes_pytest_example_passes(tmp_path):
    readme = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")
    with open(readme) as f:
        text = f.read()
    block = text.split("<!-- pytest-example -->\n", 1)[1]
    lines = []
    for line in block.split("\n"):
        if line and not line.startswith("    "):
            break
        lines.append(line[4:])
    (tmp_path / "test_example.py").write_text("\n".join(lines))
    done = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", str(tmp_path)],
        capture_output=True,
        text=True,
        check=False,
    )
    assert done.returncode == 0, done.stdout + done.stderr
    assert "1 passed" in done.stdout
