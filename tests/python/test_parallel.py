"""lpttest.parallel.Parallel, pyparallel's Linux class, on the virtual port
with the loopback plug. (The guest runs the same script through pyparallel
itself on an emulated port and compares the two.)"""

import errno

import pytest

import lpttest
import lpttest.parallel
from lpttest.parallel import Parallel


@pytest.fixture
def parallel(loopback):
    loopback.data = 0xFF
    loopback.control = 0x20  # data lines as inputs
    return Parallel(loopback)


def test_made_it_turns_the_data_lines_to_outputs_at_zero(parallel, loopback):
    assert loopback.data == 0
    assert loopback.control & 0x20 == 0
    assert parallel.dataDir() == 1


# Each data bit the plug wires to a status input, and the getIn* call that
# reads that input at the connector.
READS = [
    (0, "getInError"),
    (1, "getInSelected"),
    (2, "getInPaperOut"),
    (3, "getInAcknowledge"),
    (4, "getInBusy"),
]


@pytest.mark.parametrize("bit,getter", READS)
def test_getin_reads_levels_at_the_connector(parallel, bit, getter):
    parallel.setData(1 << bit)
    assert getattr(parallel, getter)() is True
    assert parallel.getData() == 1 << bit
    parallel.setData(0xFF & ~(1 << bit))
    assert getattr(parallel, getter)() is False


# set* calls, the control bit each moves, and whether the port inverts it.
SETS = [
    ("setDataStrobe", 0x01, True),
    ("setAutoFeed", 0x02, True),
    ("setInitOut", 0x04, False),
    ("setSelect", 0x08, True),
]


@pytest.mark.parametrize("setter,bit,inverted", SETS)
@pytest.mark.parametrize("level", [1, 0])
def test_set_calls_drive_connector_levels(parallel, loopback, setter, bit, inverted, level):
    getattr(parallel, setter)(level)
    assert bool(loopback.control & bit) == (bool(level) != inverted)
    assert parallel.PPRCONTROL() == loopback.control & 0x0F


def test_ioctl_methods_act_as_ppdev_does(parallel, loopback):
    parallel.PPWDATA(0x12)
    assert parallel.PPRDATA() == 0x12
    parallel.setDataDir(0)
    assert loopback.control & 0x20
    # PPWCONTROL sets the four lines only, leaving the direction alone.
    parallel.PPWCONTROL(0xFF)
    assert loopback.control & 0x2F == 0x2F
    parallel.PPFCONTROL(0x03, 0x01)
    assert loopback.control & 0x0F == 0x0D
    assert parallel.PPRSTATUS() == loopback.status


def test_released_it_refuses_register_calls_until_claimed_again(parallel):
    parallel.PPRELEASE()
    with pytest.raises(OSError) as raised:
        parallel.PPWDATA(1)
    assert raised.value.errno == errno.EINVAL
    parallel.PPCLAIM()
    parallel.PPWDATA(1)
    assert parallel.getInError()


@pytest.mark.parametrize(
    "call", [lambda p: p.PPNEGOT(0), lambda p: p.PPGETMODE(), lambda p: p.PPCLRIRQ()]
)
def test_what_it_does_not_do_says_so(parallel, call):
    with pytest.raises(NotImplementedError):
        call(parallel)


@pytest.mark.parametrize("port,device", [(0, "/dev/parport0"), (3, "/dev/parport3"), ("/dev/x", "/dev/x")])
def test_a_number_names_a_device_not_an_address(monkeypatch, loopback, port, device):
    opened = []

    def open_port(address, **how):
        opened.append((address, how))
        return loopback

    monkeypatch.setattr(lpttest.parallel, "Port", open_port)
    Parallel(port)
    # Held for the object's life, as pyparallel holds it, but not exclusively.
    assert opened == [(device, {"claim": "held"})]
