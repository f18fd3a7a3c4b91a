#pragma once

// The longest stretch the window's thread went without a turn of its event loop, measured by a
// timer ticking every 5 ms from begin() to end() (the stretch up to end() included).

#include <QElapsedTimer>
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
        m_clock.start();
        m_timer.start();
    }
    void begin()
    {
        m_last = m_clock.elapsed();
        m_longest = 0;
    }
    qint64 end()
    {
        mark();
        return m_longest;
    }

private:
    void mark()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};
