/*
 * Compares the reading taken at each timer tick with the one before and counts the ticks without
 * change. restart() arms the timer, look() keeps the count, and stop() disarms it once the count
 * is full. A change in position or arrivals clears the count.
 */
#include "platform/media/ProgressWatch.h"

#include "platform/forms/FormTimer.h"

ProgressWatch::ProgressWatch(QObject *parent, std::function<Reading()> read)
    : QObject(parent)
    , m_read(std::move(read))
{
    m_timer = new FormTimer(parent, QStringLiteral("ProgressWatch"), CheckMs, false);
    connect(m_timer, &FormTimer::timeout, this, &ProgressWatch::look);
}

void ProgressWatch::restart()
{
    m_still = 0;
    m_fresh = true;
    m_moved = false;
    // Where it starts from: a file that has moved on from here before it stands has started.
    m_startPosition = m_read().position;
    m_timer->setEnabled(true);
}

void ProgressWatch::stop()
{
    m_still = 0;
    m_timer->setEnabled(false);
}

void ProgressWatch::look()
{
    const Reading now = m_read();
    if (!now.playing) {
        // Paused: the count starts again when it plays on.
        m_fresh = true;
        m_still = 0;
        return;
    }
    if (m_fresh) {
        m_fresh = false;
        if (now.position != m_startPosition)
            m_moved = true;
        m_lastPosition = now.position;
        m_lastArrivals = now.arrivals;
        // The first look counts as one, so a file that never moves is told at the tenth look;
        // after progress, ten further looks are needed.
        m_still = 1;
        return;
    }
    if (now.position != m_lastPosition || now.arrivals != m_lastArrivals) {
        if (now.position != m_startPosition)
            m_moved = true;
        m_lastPosition = now.position;
        m_lastArrivals = now.arrivals;
        m_still = 0;
        return;
    }
    if (++m_still == DoubtChecks)
        emit doubted();
    if (m_still < StillChecks)
        return;
    // Stopped before the signal, so that a slot calling restart() keeps its new count.
    stop();
    emit stood(StoodStillReason(m_moved, now.position));
}

QString StoodStillReason(bool moved, qint64 positionMs)
{
    if (!moved)
        return QStringLiteral("the player did not start");
    // 65000 ms gives 65 s, shown as 1:05.
    const qint64 seconds = positionMs / 1000;
    return QStringLiteral("the player stopped at %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
