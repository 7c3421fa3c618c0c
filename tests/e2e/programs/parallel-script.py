"""One script for pyparallel and for lpttest.parallel, run in the guest on
its emulated port: each set* call and ioctl-named write, each followed by
every reading. The two runs must read the same and, in QEMU's trace, write
the same.
    python3 parallel-script.py pyparallel|lpttest"""

import sys

if sys.argv[1] == "pyparallel":
    from parallel import Parallel
else:
    from lpttest.parallel import Parallel

port = Parallel(0)


def look(what):
    print(
        "%-16s data %02X status %02X control %X in %d%d%d%d%d"
        % (
            what,
            port.getData(),
            port.PPRSTATUS(),
            port.PPRCONTROL(),
            port.getInError(),
            port.getInSelected(),
            port.getInPaperOut(),
            port.getInAcknowledge(),
            port.getInBusy(),
        )
    )


look("open")
for level in (0, 1):
    for call in ("setAutoFeed", "setInitOut", "setSelect", "setDataStrobe"):
        getattr(port, call)(level)
        look("%s(%d)" % (call, level))
for value in (0x55, 0xAA, 0x0F, 0x00):
    port.setData(value)
    look("setData(%02X)" % value)
port.PPWCONTROL(0x0A)
look("PPWCONTROL(0A)")
port.PPFCONTROL(0x03, 0x01)
look("PPFCONTROL(3,1)")
port.PPWDATA(0x33)
look("PPWDATA(33)")
port.setDataDir(0)
look("setDataDir(0)")
port.setDataDir(1)
look("setDataDir(1)")
port.PPWCONTROL(0x04)
port.setData(0)
look("end")
print("dataDir", port.dataDir())
del port
