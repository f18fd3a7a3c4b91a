/*
 * Keeps each form timer's QTimer in step with its stored state through one method, rearm(), which
 * the setters, the holds and the box watch call after a change. The holds are one count shared by
 * all timers, and the set of living timers lets the first and last hold reach each of them.
 * WaitKeepingWindow runs a nested event loop under such a hold.
 */
#include "platform/forms/FormTimer.h"

#include "platform/forms/ModalSeam.h"

#include <QEventLoop>
#include <QSet>

#include <algorithm>

namespace {

int g_holds = 0;

QSet<FormTimer *> &allTimers()
{
    static QSet<FormTimer *> timers;
    return timers;
}

} // namespace

FormTimer::Hold::Hold()
{
    // The count goes up before the walk because rearm() reads it; a nested hold finds it above 0
    // and touches no timer.
    if (g_holds++ == 0) {
        for (FormTimer *timer : std::as_const(allTimers()))
            timer->rearm();
    }
}

FormTimer::Hold::~Hold()
{
    if (--g_holds == 0) {
        for (FormTimer *timer : std::as_const(allTimers()))
            timer->rearm();
    }
}

FormTimer::~FormTimer()
{
    allTimers().remove(this);
}

bool WaitKeepingWindow(const std::function<bool()> &done, int limitMs)
{
    if (done())
        return true;
    // Taken only after the first check, since ending a hold restarts every running count.
    const FormTimer::Hold hold;
    QEventLoop loop;
    QTimer look;
    look.setInterval(2);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer); // never before the limit
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    look.start();
    limit.start(std::max(limitMs, 1));
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Asked once more, so work finished just as the limit passed still counts as done.
    return done();
}

FormTimer::FormTimer(QObject *parent, const QString &name, int interval, bool enabled)
    : QObject(parent), m_enabled(enabled), m_interval(interval)
{
    allTimers().insert(this);
    setObjectName(name);
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Back to the full Interval before the signal, so that what a handler sets stands. With
        // 500, tickSoon() ticks at 0 ms, then every 500.
        if (m_soon) {
            m_soon = false;
            rearm();
        }
        emit timeout();
    });
    rearm();
}

void FormTimer::tickSoon()
{
    m_enabled = true;
    m_soon = true;
    rearm();
}

void FormTimer::setEnabled(bool enabled)
{
    // Enabling a running timer changes nothing; the count is not restarted.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_soon = false;
    rearm();
}

void FormTimer::setInterval(int interval)
{
    m_interval = interval;
    m_soon = false;
    rearm();
}

void FormTimer::setHeldWhileBoxOpen(bool held)
{
    m_heldWhileBoxOpen = held;
    if (held && !m_watching) {
        m_watching = true;
        // Closing the last box starts the count anew, as enabling would.
        ModalSeam::watchOpen(this, [this](bool) { rearm(); });
    }
    rearm();
}

void FormTimer::rearm()
{
    // Starting a running QTimer restarts its count. An Interval of 0 must stop it, as QTimer would
    // fire at every turn of the loop.
    if (g_holds > 0 || (m_heldWhileBoxOpen && ModalSeam::isOpen()))
        m_timer.stop();
    else if (m_enabled && m_interval > 0)
        m_timer.start(m_soon ? 0 : m_interval);
    else
        m_timer.stop();
}
