/*
 * Thin wrappers that pass the shared DialogOpen flag to the forms runtime, and a guard that turns
 * an exception from a handler into a message box and a false result.
 */
#include "runtime/FormRuntime.h"

#include "runtime/Global.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "platform/forms/Forms.h"

#include <exception>

int ShowModal(QWidget *form, QWidget *owner)
{
    return RunModal(form, owner, DialogOpen);
}

QAction *ShowPopupMenu(QMenu *menu, qint32 xTwips, qint32 yTwips)
{
    return RunPopupMenu(menu, QPoint(xTwips, yTwips), DialogOpen);
}

QAction *ShowPopupMenuAtPixels(QMenu *menu, const QPoint &screenPixels)
{
    return RunPopupMenuAtPixels(menu, screenPixels, DialogOpen);
}

bool RunGuarded(QWidget *owner, const std::function<void()> &handler)
{
    // The empty function tests false in the other overload, so no failure step runs before the
    // box.
    return RunGuarded(owner, handler, {});
}

bool RunGuarded(QWidget *owner, const std::function<void()> &handler, const std::function<void()> &failed)
{
    // Holds a copy of the error text, because the exception is gone once its catch block ends.
    QString message;
    try {
        handler();
        return true;
    } catch (const DbError &error) {
        message = error.text();
    } catch (const std::exception &error) {
        message = QString::fromUtf8(error.what());
    }
    if (failed)
        failed();
    // Shown outside the catch: the box runs an event loop of its own.
    ShowMsg(message, MsgOkOnly, owner);
    return false;
}
