#pragma once

// A form timer: Enabled and Interval are plain properties that
// keep what was stored in them. The timer fires every Interval milliseconds while it is
// enabled; an Interval of 0 (or less) never fires, yet stays readable, so a poster may park a
// state or a command code in it. Setting Interval, or enabling, starts the count anew.
// Windows reach a timer by its objectName (the control's name, e.g. "Timer4").

#include <QObject>
#include <QTimer>

class FormTimer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(int Interval READ interval WRITE setInterval)

public:
    explicit FormTimer(QObject *parent = nullptr, const QString &name = QString(), int interval = 0,
                       bool enabled = false);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int interval() const { return m_interval; }
    void setInterval(int interval);
    // A timer that moves what the user looks at (the page step, the cell loader) stands still
    // while a box of ours is open and goes on when the last one closes; Enabled and Interval
    // keep what they hold meanwhile.
    void setHeldWhileBoxOpen(bool held);
    // Whether its count runs now (enabled, an Interval above 0, and not held).
    bool isCounting() const { return m_timer.isActive(); }

signals:
    // The timer event: its handler usually disables the timer first.
    void timeout();

private:
    void rearm();

    QTimer m_timer;
    bool m_enabled = false;
    int m_interval = 0;
    bool m_heldWhileBoxOpen = false;
    bool m_watching = false;
};
