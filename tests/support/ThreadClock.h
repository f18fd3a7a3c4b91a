#pragma once

// The time a thread's own doing takes, apart from what a busy machine does to it. A timing check
// in the tests measures this (or the thread's processor time), never the wall clock alone nor a
// count of timer ticks: beside other work a thread sits runnable without a processor for long
// stretches, which says nothing of the program.
//
// ownNs() is the wall clock less the time the calling thread waited for a processor (the
// kernel's run-queue count, /proc/thread-self/schedstat). What the thread does and what it
// waits on itself (a disk, a lock, a device, a sleep, an idle event loop) counts; waiting for a
// core does not. Where the kernel keeps no such count, own time cannot be told from the wall
// clock: a test that bounds it starts with REQUIRE_OWN_TIME(), which skips it there, saying why,
// rather than bounding the wall clock of a busy machine. Only a lower bound (the program waited
// at least its own time limit) is checked on the wall clock, which a busy machine can only
// lengthen.

#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace ThreadClock {

inline qint64 nowNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The calling thread's processor time.
inline qint64 cpuNs()
{
    return nowNs(CLOCK_THREAD_CPUTIME_ID);
}

// How long a thread of this program (the calling one by default, else by its kernel id) has
// waited runnable for a processor; -1 when not counted.
inline qint64 runQueueNs(long threadId = 0)
{
    char path[64];
    if (threadId > 0)
        std::snprintf(path, sizeof path, "/proc/self/task/%ld/schedstat", threadId);
    else
        std::snprintf(path, sizeof path, "/proc/thread-self/schedstat");
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[128];
    ssize_t got;
    do {
        got = ::read(fd, text, sizeof text - 1);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0)
        return -1;
    text[got] = 0;
    // "<on a processor> <waiting for one> <time slices>", in nanoseconds.
    char *end = nullptr;
    std::strtoll(text, &end, 10);
    if (end == text)
        return -1;
    const char *second = end;
    const long long waited = std::strtoll(second, &end, 10);
    return end == second ? -1 : qint64(waited);
}

// Whether the kernel counts this thread's run-queue waits (own time can be measured).
inline bool counted()
{
    return runQueueNs() >= 0;
}

// The calling thread's own time: the wall clock less its run-queue waits.
inline qint64 ownNs()
{
    const qint64 waited = runQueueNs();
    return nowNs(CLOCK_MONOTONIC) - (waited < 0 ? 0 : waited);
}

} // namespace ThreadClock

// In a test function that bounds a thread's own time: skips it where that cannot be measured.
#define REQUIRE_OWN_TIME()                                                                          \
    do {                                                                                            \
        if (!ThreadClock::counted())                                                                \
            QSKIP("This kernel keeps no count of a thread's waits for a processor "                 \
                  "(/proc/thread-self/schedstat): its own time cannot be measured");                \
    } while (false)

// A stopwatch of the thread that starts it, in its own time (ThreadClock::ownNs); read it on
// the same thread. wallElapsed() is the wall clock since the start, for lower bounds only.
class OwnTimer
{
public:
    OwnTimer() { start(); }
    void start()
    {
        m_start = ThreadClock::ownNs();
        m_wallStart = ThreadClock::nowNs(CLOCK_MONOTONIC);
    }
    void restart() { start(); }
    qint64 nsecsElapsed() const { return ThreadClock::ownNs() - m_start; }
    qint64 elapsed() const { return nsecsElapsed() / 1000000; }
    qint64 wallElapsed() const { return (ThreadClock::nowNs(CLOCK_MONOTONIC) - m_wallStart) / 1000000; }

private:
    qint64 m_start = 0;
    qint64 m_wallStart = 0;
};
