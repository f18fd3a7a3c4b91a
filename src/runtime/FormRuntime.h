#pragma once

// The forms runtime bound to the shared globals: modal forms and popup menus keep DialogOpen,
// and every window handler that may meet an engine error runs through one guard.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QPoint;

// Shows form modal over owner: centred on it and kept on the screen, through the modal seam
// with the form's name as the request kind, DialogOpen set while it is open. Returns the
// dialog's result (or the seam's answer); the form's results come back in the shared globals.
int ShowModal(QWidget *form, QWidget *owner);

// Shows a popup menu at a screen point in twips, DialogOpen set while it is up; the chosen
// item's handler runs after the menu has closed. Returns the chosen item, or nullptr.
QAction *ShowPopupMenu(QMenu *menu, qint32 xTwips, qint32 yTwips);
// The same at a screen point in pixels.
QAction *ShowPopupMenuAtPixels(QMenu *menu, const QPoint &screenPixels);

// Runs one window handler (a timer tick, a menu item, an event). An engine error (DbError) or
// any other error it lets out ends the handler there and is shown once, as the program shows
// an engine error: its description in the program's message box over owner, OK only. Nothing
// reaches Qt's event loop and the program runs on. Returns false when the handler failed.
bool RunGuarded(QWidget *owner, const std::function<void()> &handler);

// The same; when the handler fails, failed runs before the failure is shown (the box lets
// events run, timers among them).
bool RunGuarded(QWidget *owner, const std::function<void()> &handler, const std::function<void()> &failed);

// A handler wrapped in the guard, for connect():
//   connect(timer1, &FormTimer::timeout, this, Guarded(this, [this] { Timer1_Timer(); }));
template <typename Handler>
auto Guarded(QWidget *owner, Handler handler)
{
    return [owner = QPointer<QWidget>(owner), handler = std::move(handler)]() {
        RunGuarded(owner, handler);
    };
}

// A timer's tick wrapped in the guard, for connect(). A tick that fails stops its timer before
// the failure is shown, so that it is said once and not again at every tick; failed (when
// given) then ends what the timer drove (a page half loaded, auto play). The timer runs again
// when something starts it anew.
//   connect(timer2, &FormTimer::timeout, this, GuardedTick(this, timer2, [this] { Timer2_Timer(); }));
template <typename Timer, typename Handler>
auto GuardedTick(QWidget *owner, Timer *timer, Handler handler, std::function<void()> failed = {})
{
    return [owner = QPointer<QWidget>(owner), timer = QPointer<Timer>(timer), handler = std::move(handler),
            failed = std::move(failed)]() {
        RunGuarded(owner, handler, [timer, failed] {
            if (timer)
                timer->setEnabled(false);
            if (failed)
                failed();
        });
    };
}
