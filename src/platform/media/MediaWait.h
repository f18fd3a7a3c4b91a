#pragma once

// A bounded wait for a player to settle: runs the event loop until a condition holds or a
// deadline passes. The condition is asked at once (no wait when it holds already), then again
// on every signal named through wakeOn, and every tenth of a second besides (a condition may
// turn on what no signal reports, such as a newer load having taken over).

#include <QEventLoop>
#include <QObject>

#include <functional>
#include <vector>

class MediaWait
{
public:
    explicit MediaWait(std::function<bool()> settled);

    // Asks the condition again whenever sender emits signal during the wait.
    template <typename Sender, typename Signal>
    void wakeOn(const Sender *sender, Signal signal)
    {
        m_wakers.push_back([sender, signal](QEventLoop &loop, const std::function<void()> &check) {
            return QObject::connect(sender, signal, &loop, check);
        });
    }

    // Waits at most timeoutMs, processing events; true when the condition came to hold.
    bool run(int timeoutMs);

private:
    using Waker = std::function<QMetaObject::Connection(QEventLoop &, const std::function<void()> &)>;

    std::function<bool()> m_settled;
    std::vector<Waker> m_wakers;
};
