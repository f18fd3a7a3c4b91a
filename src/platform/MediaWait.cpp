/*
 * Blocks the caller in a nested event loop until a condition holds or the time limit passes,
 * testing it again on player status changes, errors and the added wakers.
 */
#include "platform/MediaWait.h"

#include <QMediaPlayer>
#include <QTimer>

#include <vector>

MediaWait::MediaWait(QMediaPlayer *player, std::function<bool()> settled)
    : m_player(player)
    , m_settled(std::move(settled))
{
}

void MediaWait::run(int timeoutMs)
{
    // A condition already met may bring no further signal, so entering the loop would wait out the
    // whole timeout.
    if (m_settled())
        return;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A wake-up that finds the condition unmet leaves the loop running.
    const std::function<void()> check = [&] {
        if (m_settled())
            loop.quit();
    };
    std::vector<QMetaObject::Connection> connections;
    connections.push_back(QObject::connect(m_player, &QMediaPlayer::mediaStatusChanged, &loop, check));
    connections.push_back(QObject::connect(m_player, &QMediaPlayer::errorOccurred, &loop, check));
    for (const Waker &wake : m_wakers)
        connections.push_back(wake(loop, check));
    deadline.start(timeoutMs);
    loop.exec();
    // The slots hold references to this call's locals, so they are cut before those go.
    for (const QMetaObject::Connection &c : connections)
        QObject::disconnect(c);
}
