#pragma once

// Every window of the album program, by name, made as the program makes it: for the tests that
// walk over all of them (captions, access keys, labels, the fit on the screen). The windows the
// program registers by name are known once it has started (RunMain).

#include <QString>
#include <QStringList>

class QWidget;

// The main window, the album page, every registered window and the windows made by their class.
QStringList ProgramWindowNames();

// The window of that name made over the main window, not shown yet; own says the caller made it
// (and deletes it). The main window and the album page are the program's own.
QWidget *MakeProgramWindow(const QString &name, bool &own);
