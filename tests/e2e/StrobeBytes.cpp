// strobe_bytes [-r READY] DELAY_MS GAP_MS BYTE...
//
// Strobes bytes out of the port at $378 by writing its registers directly,
// as a program on the port's other side would, while lptport watches or
// records it: the test's way to make nAck pulse and the port interrupt
// while another program holds it. The interrupt-enable bit that the
// holder's claim set is kept. Root only (ioperm); x86 only.
//
// -r READY: before each strobe, waits (up to 10 s) until the data register
// reads READY, which the answering program writes once it is ready for the
// next: strobes keep pace with the answers however slow the machine.

#include <sys/io.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    long ready = -1;
    if (argc > 2 && std::strcmp(argv[1], "-r") == 0) {
        ready = std::strtol(argv[2], nullptr, 0);
        argc -= 2;
        argv += 2;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: strobe_bytes [-r READY] DELAY_MS GAP_MS BYTE...\n");
        return 2;
    }
    constexpr unsigned short kBase = 0x378;
    if (ioperm(kBase, 3, 1) != 0) {
        std::perror("strobe_bytes: ioperm");
        return 1;
    }
    const long delay = std::strtol(argv[1], nullptr, 0);
    const long gap = std::strtol(argv[2], nullptr, 0);
    usleep(static_cast<useconds_t>(delay * 1000));
    for (int i = 3; i < argc; ++i) {
        for (int wait = 0; ready >= 0 && wait < 10'000 && inb(kBase) != ready; ++wait)
            usleep(1000);
        // Data lines out, nInit high, nSelectIn low as the printer needs it;
        // bit 4 as the holder's claim left it.
        const auto idle = static_cast<unsigned char>((inb(kBase + 2) & 0x10) | 0x0C);
        outb(static_cast<unsigned char>(std::strtol(argv[i], nullptr, 0)), kBase);
        outb(idle | 0x01, kBase + 2);
        outb(idle, kBase + 2);
        usleep(static_cast<useconds_t>(gap * 1000));
    }
    return 0;
}
