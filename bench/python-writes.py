"""port.data = x in a Python loop on the virtual port, against the C
library's own write in the same process (through ctypes, the call alone):
ns per write, medians of rounds that alternate. Run with the library built:
    LPTTEST_LIBRARY=build/capi/liblpttest.so.1 PYTHONPATH=python \\
        python3 bench/python-writes.py [WRITES] [ROUNDS]"""

import statistics
import sys
import time

import lpttest

writes = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 9


def setter(port):
    start = time.perf_counter()
    for i in range(writes):
        port.data = i & 0xFF
    return (time.perf_counter() - start) / writes * 1e9


def call(port):
    write, handle = port._c.lpt_write, port._h
    start = time.perf_counter()
    for i in range(writes):
        write(handle, 0, i & 0xFF)
    return (time.perf_counter() - start) / writes * 1e9


for claim in ("held", "shared"):
    with lpttest.Port.virtual(claim=claim) as port:
        spent = {setter: [], call: []}
        for r in range(rounds):
            for way in (setter, call) if r % 2 == 0 else (call, setter):
                spent[way].append(way(port))
        print(
            "claim %s: port.data = x %.0f ns a write; the ctypes call of lpt_write alone %.0f ns"
            % (claim, statistics.median(spent[setter]), statistics.median(spent[call]))
        )
