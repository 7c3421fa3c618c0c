#include "Trigger.h"

#include "Signals.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

namespace lpt::capi {

namespace {

// Slept up to this much before the edge is due, the rest waited out on the
// clock, as an edge schedule does.
constexpr std::int64_t kSpin = 200'000;

void SetIdle(int fd, bool idle) {
    std::uint64_t count = 1;
    if (idle) {
        while (write(fd, &count, sizeof count) < 0 && errno == EINTR) {
        }
    } else {
        while (read(fd, &count, sizeof count) < 0 && errno == EINTR) {
        }
    }
}

} // namespace

TrailingEdges::TrailingEdges() {
    idle_ = eventfd(1, EFD_CLOEXEC);
    if (idle_ < 0)
        throw std::system_error(errno, std::generic_category(), "making a trigger's event");
    // The thread is born with every signal blocked.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        close(idle_);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TrailingEdges::~TrailingEdges() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
    close(idle_);
}

void TrailingEdges::start(Job job) {
    SetIdle(idle_, false);
    {
        std::lock_guard lock(mutex_);
        job_.emplace(std::move(job));
        busy_ = true;
    }
    wake_.notify_all();
}

bool TrailingEdges::busy() {
    std::lock_guard lock(mutex_);
    return busy_;
}

std::optional<TriggerTiming> TrailingEdges::last() {
    std::lock_guard lock(mutex_);
    return last_;
}

std::exception_ptr TrailingEdges::takeError() {
    std::lock_guard lock(mutex_);
    return std::exchange(error_, nullptr);
}

namespace {

// Real-time priority as lptport --realtime asks for it; false where the user
// may not have it.
bool Schedule(bool realtime) {
    sched_param param{};
    param.sched_priority = realtime ? sched_get_priority_min(SCHED_FIFO) + 49 : 0;
    return pthread_setschedparam(pthread_self(), realtime ? SCHED_FIFO : SCHED_OTHER, &param) == 0;
}

} // namespace

void TrailingEdges::run() {
    // Asked for at once, so that the first trailing edge does not wait for it.
    realtime_ = Schedule(true);
    for (;;) {
        std::optional<Job> taken;
        {
            std::unique_lock lock(mutex_);
            // The last job is taken only when done: quitting waits for it.
            wake_.wait(lock, [this] { return job_.has_value() || quit_; });
            if (!job_)
                return;
            taken.emplace(std::move(*job_));
            job_.reset();
        }
        Job& job = *taken;
        if (job.realtime != realtime_ && Schedule(job.realtime))
            realtime_ = job.realtime;
        const std::int64_t due = job.leadingEnd + job.width;
        const timespec until{static_cast<time_t>((due - kSpin) / 1'000'000'000),
                             static_cast<long>((due - kSpin) % 1'000'000'000)};
        while (Now() < due - kSpin &&
               clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
        while (Now() < due) {
        }
        std::exception_ptr error;
        try {
            job.backend->writeData(job.port, job.restore);
        } catch (...) {
            error = std::current_exception();
        }
        finish(job, Now(), error);
    }
}

void TrailingEdges::finish(Job& job, std::int64_t trailingEnd, std::exception_ptr error) {
    try {
        job.claim.reset();
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        last_ = TriggerTiming{job.leadingLate, trailingEnd - (job.leadingEnd + job.width),
                              trailingEnd - job.leadingEnd, realtime_};
        error_ = error;
        busy_ = false;
    }
    SetIdle(idle_, true);
}

} // namespace lpt::capi
