"""From SIGINT to KeyboardInterrupt in the caller, while a wait (and then a
pulse train) sleeps in the library on the virtual port: the goal is well
under 100 ms. Medians and the longest of ROUNDS.
    LPTTEST_LIBRARY=build/capi/liblpttest.so.1 PYTHONPATH=python \\
        python3 bench/python-interrupt.py [ROUNDS]"""

import signal
import statistics
import sys
import threading
import time

import lpttest

rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 20
main = threading.main_thread().ident


def asleep(thread_id):
    try:
        with open("/proc/self/task/%d/stat" % thread_id) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        with open("/proc/self/task/%d/syscall" % thread_id) as f:
            call = f.read().split()[0]
    except OSError:
        return False
    return state == "S" and call not in ("202", "running")


def latency(block):
    sent = []
    native = threading.get_native_id()

    def send():
        while not asleep(native):
            time.sleep(0.002)
        time.sleep(0.02)
        if not asleep(native):
            return  # the block ended by itself: nothing to time
        sent.append(time.perf_counter())
        signal.pthread_kill(main, signal.SIGINT)

    thread = threading.Thread(target=send)
    thread.start()
    try:
        block()
        raise SystemExit("the block ended without the signal")
    except KeyboardInterrupt:
        caught = time.perf_counter()
    thread.join()
    return (caught - sent[0]) * 1e3


# Nothing fitted: Select (pin 13) floats high, so a wait for it low sleeps.
with lpttest.Port.virtual() as port:
    for name, block in (
        ("wait", lambda: port.wait(13, "low", timeout=600)),
        ("pulse train", lambda: port.pulse(2, "1s", count=600)),
    ):
        ms = [latency(block) for _ in range(rounds)]
        print(
            "%s: SIGINT to KeyboardInterrupt median %.2f ms, longest %.2f ms (%d rounds)"
            % (name, statistics.median(ms), max(ms), rounds)
        )
