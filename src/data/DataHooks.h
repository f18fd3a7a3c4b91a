#pragma once

// What the data routines ask of the windows above them. The data layer includes no window: the
// window layer fills these in (WindowHooks names the first three as its own, so windows and
// tests set them there); until it does, each has a stand-in that needs no window.

#include <QString>
#include <QtGlobal>

#include <QPointer>

#include <functional>

class QObject;
class QWidget;

namespace DataHooks {

// Shows the album password dialog modal; returns its RetCode (0 = accepted, else cancelled).
// The dialog marks the matching entry of the passwords of the run given (RunPasswords()).
extern std::function<int()> showPasswordDialog;

// Lays the album page out for AlbumView.Pos.VwStyleIdx (does nothing without the page window).
extern std::function<void()> applyDisplaySize;

// Closes the voice-note player of PhotoForm when it holds the file at path (before a rename).
extern std::function<void(const QString &path)> releaseVoicePlayer;

// Plain pointers, set while statics start (before any routine runs): the program's message box
// (ShowMsg), the platform's own message box (SystemMsgBox under the program's name), the main
// window, the album page window, and that window again as a widget (the data routines hold
// windows without knowing what one is). Null where no window layer is linked.
extern int (*showMessage)(const QString &text, qint16 buttons, QWidget *owner);
extern int (*showSystemMessage)(const QString &text, qint16 buttons, QWidget *owner);
extern QWidget *(*mainWindow)();
extern QObject *(*pageWindow)();
extern QWidget *(*pageWidget)();
// The passwords of the run were read again or one was set: the windows let go of what they
// keep of protected albums' pictures (with newProtection, of every picture: the newly
// protected album's were kept as open ones). Null where no window layer is linked.
extern void (*passwordsChanged)(bool newProtection);

// The main window, the album page window: nullptr while there is none.
QWidget *MainWindow();
QObject *PageWindow();

// A message to the user through the program's message box (buttons as ShowMsg's); without
// the window layer, the platform's own box.
int Message(const QString &text, qint16 buttons, QWidget *owner);
// The same, owned by the album page window (no owner while there is none).
int MessageOnPage(const QString &text, qint16 buttons);

// Tells the windows that the passwords of the run changed (passwordsChanged).
void PasswordsChanged(bool newProtection);

// A message through the platform's own box (1 OK, 4 Yes/No; returns 1 OK/Yes, 2 No). Without
// the window layer nobody can answer: OK, or No to a question.
int SystemMessage(const QString &text, qint16 buttons, QWidget *owner = nullptr);

} // namespace DataHooks
