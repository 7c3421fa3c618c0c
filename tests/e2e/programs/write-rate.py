"""port.data = x in a Python loop, writes per second.
    python3 write-rate.py DEVICE WRITES held|shared"""

import sys
import time

import lpttest

device, writes, claim = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with lpttest.Port(device, claim=claim) as port:
    start = time.perf_counter()
    for i in range(writes):
        port.data = i & 0xFF
    spent = time.perf_counter() - start
    port.data = 0
print("%.0f" % (writes / spent))
