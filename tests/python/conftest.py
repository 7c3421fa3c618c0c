"""Fixtures for the lpttest package's tests: the virtual port, fresh or
shared under a name of the test's own, and recordings read by sigrok-cli."""

import itertools
import os
import re
import subprocess
from typing import Dict, List, Tuple

import pytest

import lpttest

_names = itertools.count()


@pytest.fixture(autouse=True)
def runtime_dir(tmp_path, monkeypatch):
    """Shared virtual ports and state records of the test's own."""
    folder = tmp_path / "run"
    folder.mkdir(mode=0o700)
    monkeypatch.setenv("XDG_RUNTIME_DIR", str(folder))
    return folder


@pytest.fixture
def shared_name():
    return "pytest-%d-%d" % (os.getpid(), next(_names))


@pytest.fixture
def loopback():
    with lpttest.Port.virtual("loopback") as port:
        yield port


def sigrok_changes(path) -> Tuple[float, Dict[str, List[Tuple[float, int]]]]:
    """What sigrok-cli reads in the VCD at `path`: the seconds per unit of
    its own output and, for each wire, its (time, level) in order."""
    done = subprocess.run(
        ["sigrok-cli", "-i", str(path), "-O", "vcd"], capture_output=True, text=True, check=False
    )
    assert done.returncode == 0, "sigrok-cli: " + done.stderr
    text = done.stdout
    scale = re.search(r"\$timescale\s+(\d+)\s*(s|ms|us|ns|ps)\s+\$end", text)
    assert scale, text[:400]
    unit = {"s": 1.0, "ms": 1e-3, "us": 1e-6, "ns": 1e-9, "ps": 1e-12}[scale.group(2)]
    tick = int(scale.group(1)) * unit
    names = dict(re.findall(r"\$var\s+\S+\s+\d+\s+(\S+)\s+(\S+)\s+\$end", text))
    body = text.split("$enddefinitions", 1)[1].split("$end", 1)[1]
    changes: Dict[str, List[Tuple[float, int]]] = {name: [] for name in names.values()}
    now = 0.0
    for word in body.split():
        if word.startswith("#"):
            now = int(word[1:]) * tick
        elif len(word) == 2 and word[1] in names:
            changes[names[word[1]]].append((now, int(word[0])))
    return tick, changes


def data_byte_over_time(changes) -> List[Tuple[float, int]]:
    """The data lines D0-D7 (pins 2-9) as a byte at each time one changed."""
    wires = {}
    for name, events in changes.items():
        match = re.match(r"pin(\d+)_D(\d)$", name)
        if match:
            wires[int(match.group(2))] = events
    assert sorted(wires) == list(range(8)), sorted(changes)
    times = sorted({t for events in wires.values() for t, _ in events})
    result = []
    for t in times:
        byte = 0
        for bit, events in wires.items():
            level = [v for when, v in events if when <= t][-1]
            byte |= level << bit
        result.append((t, byte))
    return result
