#include "data/DataHooks.h"

#include "platform/forms/ModalSeam.h"

#include <QCoreApplication>

namespace DataHooks {

std::function<int()> showPasswordDialog = [] { return 1; };
std::function<void()> applyDisplaySize = [] {};
std::function<void(const QString &)> releaseVoicePlayer = [](const QString &) {};

int (*showMessage)(const QString &, qint16, QWidget *) = nullptr;
QWidget *(*mainWindow)() = nullptr;
QWidget *(*pageWindow)() = nullptr;

QWidget *MainWindow()
{
    return mainWindow ? mainWindow() : nullptr;
}

QWidget *PageWindow()
{
    return pageWindow ? pageWindow() : nullptr;
}

int Message(const QString &text, qint16 buttons, QWidget *owner)
{
    if (showMessage)
        return showMessage(text, buttons, owner);
    return SystemMsgBox(text, QCoreApplication::applicationName(), buttons, owner);
}

} // namespace DataHooks
