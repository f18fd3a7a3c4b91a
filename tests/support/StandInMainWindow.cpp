/*
 * Builds the few parts of a main window that other windows ask for; both menuItem overloads draw
 * on one map, filled on demand.
 */
#include "StandInMainWindow.h"

#include "platform/forms/CommonDialog.h"
#include "platform/forms/FormTimer.h"

#include <QAction>
#include <QToolBar>

namespace {

// One key per item and array member: arrays after the single items, 100 members each.
constexpr int ArrayBase = 1000;

} // namespace

StandInMainWindow::StandInMainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    m_toolbar = addToolBar(QStringLiteral("Toolbar1"));
    m_commonDialog = new CommonDialog(this);
    m_timer = new FormTimer(this, QStringLiteral("Timer1"), 100, false);
}

QAction *StandInMainWindow::menuItem(Item which) const
{
    return made(int(which));
}

QAction *StandInMainWindow::menuItem(ItemArray which, int index) const
{
    // Array 2, member 5 gives key 1000 + 200 + 5 = 1205; an index of 100 would run into the next
    // array's keys.
    return made(ArrayBase + int(which) * 100 + index);
}

QAction *StandInMainWindow::made(int key) const
{
    // An unknown key is inserted with a null action, and the reference stores the new action in
    // that same slot.
    QAction *&item = m_items[key];
    if (!item) {
        item = new QAction(const_cast<StandInMainWindow *>(this));
        item->setCheckable(true);
    }
    return item;
}
