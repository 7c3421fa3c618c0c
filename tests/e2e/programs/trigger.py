"""Two 5 ms triggers from Python on the guest's port, the second asked
while the first is still high; QEMU's trace shows their writes.
    python3 trigger.py"""

import lpttest

with lpttest.Port("/dev/parport0") as port:
    port.data = 0xD1  # the mark the trace is read from
    port.trigger(0x41, "5ms")
    port.trigger(0x42, 0.005)
    port.trigger_wait()
    timing = port.trigger_timing()
    print("last trigger: width %.6f s, leading edge %.6f s late, trailing %.6f s late, realtime %s"
          % (timing.width, timing.leading_late, timing.trailing_late, timing.realtime))
    print("data after", hex(port.data))
