/*
 * Spins a nested event loop that the deadline, the poll or a named signal can end, so the caller's
 * other slots and timers may run before run() returns.
 */
#include "platform/media/MediaWait.h"

#include <QTimer>

MediaWait::MediaWait(std::function<bool()> settled)
    : m_settled(std::move(settled))
{
}

bool MediaWait::run(int timeoutMs)
{
    if (m_settled())
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    const std::function<void()> check = [&] {
        if (m_settled())
            loop.quit();
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    std::vector<QMetaObject::Connection> connections;
    // A change between the first check and these connections wakes nothing; the poll picks it up.
    for (const Waker &wake : m_wakers)
        connections.push_back(wake(loop, check));
    deadline.start(timeoutMs);
    poll.start(100);
    loop.exec();
    for (const QMetaObject::Connection &c : connections)
        QObject::disconnect(c);
    // Asked afresh because the deadline ends the loop too: a condition that holds by then still
    // counts.
    return m_settled();
}
