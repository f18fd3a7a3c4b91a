/*
 * Posts commands by leaving them in shared state or in the timer itself and then enabling a timer
 * of the target window, so the work waits for a tick and does not run inside the caller. The
 * command is stored before the timer is enabled, so the tick finds it.
 */
#include "runtime/Posting.h"

#include "runtime/CommandWindow.h"
#include "data/AlbumPageModel.h"
#include "runtime/Global.h"
#include "data/PhotoPage.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"

void PostViewerCommand(qint16 code, QWidget *form, const QString &node)
{
    // The form decides only whose timer is enabled; the command goes into the same PageModel()
    // either way.
    PhotoPage *page = form ? PageOf(form) : AlbumPage();
    if (!page)
        return;
    // Queued with the page's current item: none overwrites another, each acts on what it named.
    PageModel().post(code, node);
    page->pageTimer(PhotoPage::Timer::Commands)->setEnabled(true);
}

bool StartCommandTimer(QWidget *window)
{
    CommandWindow *receiver = CommandWindowOf(window);
    if (!receiver)
        return false;
    receiver->commandTimer()->setEnabled(true);
    return true;
}

void PostMainAction(qint16 action, bool soon)
{
    // One variable, not a queue: a second post before the tick replaces the first.
    PendingMainAction = action;
    if (!soon) {
        StartCommandTimer(MainForm);
        return;
    }
    if (CommandWindow *receiver = CommandWindowOf(MainForm))
        receiver->commandTimer()->tickSoon();
}

void PostAdrCommand(qint16 command, QWidget *addressBook)
{
    CommandWindow *book = CommandWindowOf(addressBook ? addressBook : FindForm(QStringLiteral("frmAddress")));
    if (!book)
        return;
    // The command number travels as the timer's interval: command 5 sets an interval of 5.
    book->commandTimer()->setInterval(command);
    book->commandTimer()->setEnabled(true);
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
