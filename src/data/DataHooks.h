#pragma once

// What the data routines ask of the windows above them. The data layer includes no window: the
// window layer fills these in (WindowHooks names the first three as its own, so windows and
// tests set them there); until it does, each has a stand-in that needs no window.

#include <QString>
#include <QtGlobal>

#include <functional>

class QWidget;

namespace DataHooks {

// Shows the album password dialog modal; returns its RetCode (0 = accepted, else cancelled).
// The dialog marks the matching entry of the passwords of the run given (SessionPasswords()).
extern std::function<int()> showPasswordDialog;

// Lays the album page out for AlbumView.Pos.VwStyleIdx (does nothing without the page window).
extern std::function<void()> applyDisplaySize;

// Closes the voice-note player of PhotoForm when it holds the file at path (before a rename).
extern std::function<void(const QString &path)> releaseVoicePlayer;

// Plain pointers, set while statics start (before any routine runs): the program's message box
// (ShowMsg), the main window and the album page window. Null where no window layer is linked.
extern int (*showMessage)(const QString &text, qint16 buttons, QWidget *owner);
extern QWidget *(*mainWindow)();
extern QWidget *(*pageWindow)();

// The main window, the album page window: nullptr while there is none.
QWidget *MainWindow();
QWidget *PageWindow();

// A message to the user through the program's message box (buttons as ShowMsg's); without
// the window layer, the platform's own box.
int Message(const QString &text, qint16 buttons, QWidget *owner);

} // namespace DataHooks
