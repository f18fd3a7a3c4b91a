#pragma once

// Measuring aids shared by the benchmark programs.

#include "BusyCores.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

// Waits until done() holds or `ms` pass, asleep in an event loop between looks (one a
// millisecond) as the program's own loop is between events: a loop of processEvents calls would
// keep a core busy and slow the work it waits for. Whether done() held. lookMs: the time between
// two looks (longer where the window thread's own time is measured: each look is the bench's).
inline bool waitUntil(const std::function<bool()> &done, int ms, int lookMs = 1)
{
    if (done())
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    look.setInterval(lookMs);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= ms)
            loop.quit();
    });
    look.start();
    loop.exec();
    return done();
}

// The longest stretch between two turns of the event loop while it runs, measured by a timer:
// a zero timer by default; a timer of a millisecond or two leaves the window's thread asleep
// between turns, as it is in use, where a zero timer makes it one more busy thread beside the
// work it watches (the stretch is then measured to within that interval).
class TurnWatch
{
public:
    explicit TurnWatch(int intervalMs = 0)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { turn(); });
    }
    void start()
    {
        m_longest = 0;
        m_turns = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // Call after work done outside the loop, as the loop would see it.
    void turn()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
        ++m_turns;
    }
    // Stops watching; the longest stretch in nanoseconds.
    qint64 stop()
    {
        turn();
        m_timer.stop();
        return m_longest;
    }
    qint64 longestMs() const { return m_longest / 1000000; }
    qint64 turns() const { return m_turns; }
    // Nanoseconds since start().
    qint64 elapsed() const { return m_clock.nsecsElapsed(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_turns = 0;
};

// A value of this process's status in kB ("VmRSS:", "VmHWM:"), -1 when it cannot be read.
// A line of a process's status file (/proc/<pid>/status, "VmRSS:", "VmHWM:", "Threads:") as a
// number (kB for sizes); -1 when there is none. pid 0: this process.
inline qint64 statusKbOf(qint64 pid, const QByteArray &key)
{
    QFile status(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

inline qint64 statusKb(const QByteArray &key)
{
    return statusKbOf(0, key);
}

