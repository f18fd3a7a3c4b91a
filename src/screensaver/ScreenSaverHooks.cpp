#include "screensaver/ScreenSaverHooks.h"

#include "runtime/WindowHooks.h"
#include "viewer/CellDisplay.h"

#include <QString>

void ScreenSaverStub()
{
}

void InstallScreenSaverHooks()
{
    WindowHooks::showAddPhoto = [](QWidget *) { ScreenSaverStub(); };
    WindowHooks::applyDisplaySize = [] { ScreenSaverStub(); };
    // The start-point picker previews files with the cells' own display routine.
    WindowHooks::showCellFile = [](PhotoSlot &slot) { return ShowCellFile(slot); };
    // The copy dialog as a folder picker is the one window of that name shown by name.
    WindowHooks::showForm = [shown = WindowHooks::showForm](const QString &name, QWidget *owner) {
        if (name == QLatin1String("frmCopyImages")) {
            ScreenSaverStub();
            return 0;
        }
        return shown(name, owner);
    };
}
