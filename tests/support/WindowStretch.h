#pragma once

// The longest stretch the window's thread went without a turn of its event loop, measured by a
// timer ticking every 5 ms from begin() to end() (the stretch up to end() included). A stretch
// is counted in the thread's own time (ThreadClock.h): what it did and what it waited on
// itself, never the time it sat runnable without a processor on a busy machine. Make it on the
// window's thread.

#include "ThreadClock.h"

#include <QObject>
#include <QTimer>

#include <algorithm>

class WindowStretch
{
public:
    WindowStretch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { mark(); });
        m_last = ThreadClock::ownNs();
        m_timer.start();
    }
    void begin()
    {
        m_last = ThreadClock::ownNs();
        m_longest = 0;
    }
    // The longest stretch since begin(), in milliseconds.
    qint64 end()
    {
        mark();
        return m_longest / 1000000;
    }

private:
    void mark()
    {
        const qint64 now = ThreadClock::ownNs();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};
