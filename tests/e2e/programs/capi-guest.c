/* A C program built against the installed liblpttest (its header and
 * pkg-config file), run in the guest on its emulated port.
 *   capi-guest trigger      a mark (C3), then a 2 ms trigger of 3C
 *   capi-guest rate N       writes per second: the library with the claim
 *                           held, with it shared, and a bare PPWDATA loop */
#include <lpttest.h>

#include <fcntl.h>
#include <linux/ppdev.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int fail(const char *what, lpt_port *port) {
    fprintf(stderr, "capi-guest: %s: %s\n", what,
            port ? lpt_error_message(port) : lpt_open_error_message());
    return 1;
}

static int trigger(void) {
    lpt_port *port = NULL;
    if (lpt_open("/dev/parport0", LPT_CLAIM_SHARED, &port) != LPT_OK)
        return fail("open", NULL);
    double width = 0, lead = 0, trail = 0;
    int rt = 0;
    if (lpt_write(port, LPT_DATA, 0xC3) != LPT_OK)
        return fail("write", port);
    if (lpt_trigger(port, 0x3C, 0.002, LPT_TRIGGER_WAIT) != LPT_OK)
        return fail("trigger", port);
    if (lpt_trigger_timing(port, &lead, &trail, &width, &rt) != LPT_OK)
        return fail("timing", port);
    printf("trigger width %.6f s, leading edge %.6f s late, trailing %.6f s late\n", width, lead,
           trail);
    return lpt_close(port) == LPT_OK ? 0 : 1;
}

/* Writes per second over n writes through the library. */
static double library_rate(int flags, long n) {
    lpt_port *port = NULL;
    if (lpt_open("/dev/parport0", flags, &port) != LPT_OK)
        exit(fail("open", NULL));
    double start = now();
    for (long i = 0; i < n; ++i)
        if (lpt_write(port, LPT_DATA, (unsigned)(i & 0xFF)) != LPT_OK)
            exit(fail("write", port));
    double spent = now() - start;
    lpt_close(port);
    return (double)n / spent;
}

static double bare_rate(long n) {
    int fd = open("/dev/parport0", O_RDWR | O_CLOEXEC);
    if (fd < 0 || ioctl(fd, PPCLAIM) != 0) {
        perror("capi-guest: /dev/parport0");
        exit(1);
    }
    double start = now();
    for (long i = 0; i < n; ++i) {
        unsigned char v = (unsigned char)(i & 0xFF);
        if (ioctl(fd, PPWDATA, &v) != 0) {
            perror("capi-guest: PPWDATA");
            exit(1);
        }
    }
    double spent = now() - start;
    ioctl(fd, PPRELEASE);
    close(fd);
    return (double)n / spent;
}

static int by_value(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

/* Rounds alternate their order, so that drift in the emulated machine's
 * speed falls on all three alike; medians are the figures. */
static int rate(long n) {
    enum { ROUNDS = 9 };
    double held[ROUNDS], shared[ROUNDS], bare[ROUNDS], ratio[ROUNDS];
    for (int r = 0; r < ROUNDS; ++r) {
        if (r % 2 == 0) {
            bare[r] = bare_rate(n);
            held[r] = library_rate(LPT_CLAIM_HELD, n);
            shared[r] = library_rate(LPT_CLAIM_SHARED, n);
        } else {
            shared[r] = library_rate(LPT_CLAIM_SHARED, n);
            held[r] = library_rate(LPT_CLAIM_HELD, n);
            bare[r] = bare_rate(n);
        }
        ratio[r] = held[r] / bare[r];
    }
    qsort(held, ROUNDS, sizeof(double), by_value);
    qsort(shared, ROUNDS, sizeof(double), by_value);
    qsort(bare, ROUNDS, sizeof(double), by_value);
    qsort(ratio, ROUNDS, sizeof(double), by_value);
    printf("held %.0f shared %.0f bare %.0f ratio %.3f\n", held[ROUNDS / 2], shared[ROUNDS / 2],
           bare[ROUNDS / 2], ratio[ROUNDS / 2]);
    return 0;
}

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "trigger") == 0)
        return trigger();
    if (argc == 3 && strcmp(argv[1], "rate") == 0)
        return rate(atol(argv[2]));
    fprintf(stderr, "usage: capi-guest trigger | capi-guest rate N\n");
    return 2;
}
