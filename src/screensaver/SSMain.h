#pragma once

// The screen-saver program's start: finds the album, opens its databases read-only and, by the
// command line's switch, shows the full-screen show ("/S"), the show settings ("/C") or the
// screen-saver password ("/A"). The program then runs while that window is open.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The start procedure, with the program's arguments (without the program's own name).
void ScreenSaverMain(const QStringList &arguments);

namespace SSMain {

// The login name as the system gives it (empty when it gives none); tests replace it.
extern std::function<QString()> loginName;

// The window the start showed, while it is open.
QWidget *startedWindow();

// Where the one-instance lock lies: in the user's runtime folder.
QString instanceLockPath();

// Lets go of the instance lock and the window (the program's end; tests between cases).
void releaseInstance();

// The program's end, once its event loop has returned: deletes what the closed windows left to
// the event loop to delete (the windows, the players they retired) and every window still
// open, so that no player outlives the program's main routine.
void deleteWindows();

} // namespace SSMain
