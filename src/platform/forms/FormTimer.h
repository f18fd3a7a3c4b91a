#pragma once

// A form timer: Enabled and Interval are plain properties that
// keep what was stored in them. The timer fires every Interval milliseconds while it is
// enabled; an Interval of 0 (or less) never fires, yet stays readable, so a poster may park a
// state or a command code in it. Setting Interval, or enabling, starts the count anew.
// Windows reach a timer by its objectName (the control's name, e.g. "Timer4").

#include <QObject>
#include <QTimer>

#include <functional>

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
    // Enables the timer with its next tick at the next turn of the event loop rather than a whole
    // Interval later (the ticks after it come every Interval): work whose first step nothing
    // needs to wait for. Setting Interval or Enabled before that tick counts anew as ever.
    void tickSoon();

    // While one lives, every form timer stands still (Enabled and Interval keep what they hold)
    // and counts anew once the last one ends: no command a timer runs starts in the middle of a
    // wait of another. Window's thread only.
    class Hold
    {
    public:
        Hold();
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
    };
    ~FormTimer() override;

signals:
    // The timer event: its handler usually disables the timer first.
    void timeout();

private:
    void rearm();

    QTimer m_timer;
    bool m_enabled = false;
    int m_interval = 0;
    bool m_heldWhileBoxOpen = false;
    bool m_soon = false; // the next tick at the next turn of the event loop
    bool m_watching = false;
};

// Waits on the window's thread until done() holds, checking every few milliseconds: the window
// paints and workers' results come in meanwhile, the user's input waits and every form timer
// stands still (FormTimer::Hold), so no command starts in the middle of the one waiting. For a
// wait that is short but too long to block the window (a write waiting for the album check).
// Never past limitMs: true when done() holds, false when the limit passed first (the caller
// then gives up what it waited for, and says so).
bool WaitKeepingWindow(const std::function<bool()> &done, int limitMs);
