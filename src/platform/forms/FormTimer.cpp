#include "platform/forms/FormTimer.h"

#include "platform/forms/ModalSeam.h"

FormTimer::FormTimer(QObject *parent, const QString &name, int interval, bool enabled)
    : QObject(parent), m_enabled(enabled), m_interval(interval)
{
    setObjectName(name);
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &FormTimer::timeout);
    rearm();
}

void FormTimer::setEnabled(bool enabled)
{
    // Enabling a running timer changes nothing; the count is not restarted.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    rearm();
}

void FormTimer::setInterval(int interval)
{
    m_interval = interval;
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
    if (m_heldWhileBoxOpen && ModalSeam::isOpen())
        m_timer.stop();
    else if (m_enabled && m_interval > 0)
        m_timer.start(m_interval);
    else
        m_timer.stop();
}
