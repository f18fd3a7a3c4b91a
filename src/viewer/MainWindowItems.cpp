/*
 * Forwards the album page's requests to the main window, which is looked up anew on each call, so
 * no pointer is kept here that could outlive it.
 */
#include "viewer/MainWindowItems.h"

#include "runtime/Global.h"
#include "platform/forms/MenuItems.h"
#include "platform/base/Units.h"

#include <QAction>
#include <QWidget>

namespace MainWindowItems {

void setTicked(MainWindow::Item which, bool ticked)
{
    if (QAction *action = MainMenuItem(which))
        SetTicked(action, ticked);
}

void setTicked(MainWindow::ItemArray which, int index, bool ticked)
{
    if (QAction *action = MainMenuItem(which, index))
        SetTicked(action, ticked);
}

QToolBar *toolbar()
{
    const MainWindow *main = TheMainWindow();
    return main ? main->toolbar() : nullptr;
}

bool firstTimeMDI()
{
    const MainWindow *main = TheMainWindow();
    return main && main->firstTimeMDI();
}

QSize clientSize()
{
    const MainWindow *main = TheMainWindow();
    return main ? main->clientSize() : QSize();
}

float heightTwips()
{
    // The frame height takes in the title bar and borders, unlike clientSize, and is converted
    // from pixels before it becomes a float.
    return MainForm ? float(pixelsToTwips(MainForm->frameGeometry().height())) : 0.0f;
}

} // namespace MainWindowItems
