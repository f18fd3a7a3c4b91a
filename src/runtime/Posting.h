#pragma once

// One poster per deferred-command channel: each stores the channel's code and enables the
// receiving form's timer, whose handler disables itself and runs the code. Posting to a form
// that is not loaded stores the code only; the album page's commands, whose one channel is the
// page model's queue, are dropped when no album page is loaded. An explorer's commands are
// posted to that explorer (frmSelect::postCommand), from the tree popup opened in it.

#include <QString>
#include <QtGlobal>

class QWidget;

// A ViewerCommand for the album page window: the command queued in the page model with the
// page's current item (and the tree node a popup named), then the command timer (Timer4) of form
// (PhotoForm when none is given; a tree popup gives the window it was opened for). This is the only way a command
// reaches the page. An owner that is no album page runs no viewer commands: nothing is queued.
void PostViewerCommand(qint16 code, QWidget *form = nullptr, const QString &node = QString());

// The command timer (Timer1) of a window that runs posted commands started; false when window
// is none or runs none.
bool StartCommandTimer(QWidget *window);

// A PendingMainAction for the main window: PendingMainAction, then Timer1 of MainForm. Soon: the
// timer ticks at the next turn of the event loop instead of a whole Interval later (a step of the
// start, which the user waits for).
void PostMainAction(qint16 action, bool soon = false);

// An AdrCommand for the address book: the Interval of its Timer1 (also the delay before it
// runs), then Timer1 enabled; addressBook defaults to the loaded "frmAddress".
void PostAdrCommand(qint16 command, QWidget *addressBook = nullptr);

// A PageCommand for the album page window: the view position's PageCmd, then Timer1 of
// PhotoForm.
void PostPageCommand(qint16 command);

// The relayout request: RelayoutNeeded set, then PageCmd 6 (redisplay) posted as above.
void RequestRelayout();
