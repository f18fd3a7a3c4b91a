/*
 * Forwards the data layer's requests to whatever the window layer installed, and settles on a
 * fixed result otherwise. The function objects start out callable, while the plain pointers start
 * null and are tested before each call.
 */
#include "data/DataHooks.h"

namespace DataHooks {

// 1 counts as cancelled, so without a dialog no password is taken as accepted.
std::function<int()> showPasswordDialog = [] { return 1; };
std::function<void()> applyDisplaySize = [] {};
std::function<void(const QString &)> releaseVoicePlayer = [](const QString &) {};

int (*showMessage)(const QString &, qint16, QWidget *) = nullptr;
int (*showSystemMessage)(const QString &, qint16, QWidget *) = nullptr;
QWidget *(*mainWindow)() = nullptr;
QObject *(*pageWindow)() = nullptr;
QWidget *(*pageWidget)() = nullptr;
void (*passwordsChanged)(bool) = nullptr;

QWidget *MainWindow()
{
    return mainWindow ? mainWindow() : nullptr;
}

QObject *PageWindow()
{
    return pageWindow ? pageWindow() : nullptr;
}

void PasswordsChanged(bool newProtection)
{
    if (passwordsChanged)
        passwordsChanged(newProtection);
}

int Message(const QString &text, qint16 buttons, QWidget *owner)
{
    // Two fallbacks follow one another: without either box, a question (buttons 4) ends as 2, No.
    if (showMessage)
        return showMessage(text, buttons, owner);
    return SystemMessage(text, buttons, owner);
}

int MessageOnPage(const QString &text, qint16 buttons)
{
    return Message(text, buttons, pageWidget ? pageWidget() : nullptr);
}

int SystemMessage(const QString &text, qint16 buttons, QWidget *owner)
{
    if (showSystemMessage)
        return showSystemMessage(text, buttons, owner);
    return buttons == 4 ? 2 : 1;
}

} // namespace DataHooks
