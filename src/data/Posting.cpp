/*
 * Hands commands to windows by storing a code in shared state and then enabling a timer of the
 * window concerned, so the work starts from the timer and not inside the caller. The code is
 * stored before the timer is enabled. Each store holds one value, so a second post before the tick
 * replaces the first.
 */
#include "data/Posting.h"

#include "data/Global.h"
#include "data/PhotoPage.h"
#include "platform/FormTimer.h"
#include "platform/Forms.h"

namespace {

void enableTimer(QWidget *form, const char *timerName)
{
    if (form)
        Control<FormTimer>(form, QLatin1String(timerName))->setEnabled(true);
}

} // namespace

void PostViewerCommand(qint16 code, QWidget *form)
{
    CmdCode = code;
    // The album page's command timer through its page; another owner's by its name.
    if (PhotoPage *page = form ? PageOf(form) : AlbumPage())
        page->pageTimer(PhotoPage::Timer::Commands)->setEnabled(true);
    else
        enableTimer(form, "Timer4");
}

void PostMainAction(qint16 action)
{
    PendingMainAction = action;
    enableTimer(MainForm, "Timer1");
}

void PostExplorerCommand(qint16 code, QWidget *explorer)
{
    CmdCode = code;
    enableTimer(explorer ? explorer : FindForm(QStringLiteral("frmSelect")), "Timer1");
}

void PostAdrCommand(qint16 command, QWidget *addressBook)
{
    QWidget *form = addressBook ? addressBook : FindForm(QStringLiteral("frmAddress"));
    if (!form)
        return;
    auto *timer = Control<FormTimer>(form, QStringLiteral("Timer1"));
    // The command travels as the timer's interval, not in CmdCode: command 3 sets an interval of
    // 3.
    timer->setInterval(command);
    timer->setEnabled(true);
}

void PostPageCommand(qint16 command)
{
    AlbumView.Pos.PageCmd = command;
    if (PhotoPage *page = AlbumPage())
        page->pageTimer(PhotoPage::Timer::PageStep)->setEnabled(true);
}

void RequestRelayout()
{
    AlbumView.Pos.RelayoutNeeded = true;
    PostPageCommand(PageRedisplay);
}
