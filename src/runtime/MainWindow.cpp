/*
 * Finds the main window's interface behind the plain widget pointer MainForm and answers menu
 * questions through it, with nullptr or false when there is none.
 */
#include "runtime/MainWindow.h"

#include "runtime/Global.h"
#include "platform/forms/MenuItems.h"

#include <QObject>

CommandWindow *CommandWindowOf(const QObject *window)
{
    // A cross cast: it succeeds only for an object whose class also derives from CommandWindow,
    // and a null window gives nullptr. dynamic_cast cannot drop const, hence the const_cast.
    return dynamic_cast<CommandWindow *>(const_cast<QObject *>(window));
}

MainWindow *TheMainWindow()
{
    return dynamic_cast<MainWindow *>(MainForm.data());
}

QAction *MainMenuItem(MainWindow::Item which)
{
    const MainWindow *main = TheMainWindow();
    return main ? main->menuItem(which) : nullptr;
}

QAction *MainMenuItem(MainWindow::ItemArray which, int index)
{
    const MainWindow *main = TheMainWindow();
    return main ? main->menuItem(which, index) : nullptr;
}

bool MainMenuItemTicked(MainWindow::Item which)
{
    const QAction *item = MainMenuItem(which);
    return item && IsTicked(item);
}

bool MainMenuItemTicked(MainWindow::ItemArray which, int index)
{
    const QAction *item = MainMenuItem(which, index);
    return item && IsTicked(item);
}
