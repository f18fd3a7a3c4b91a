#pragma once

// A window that runs commands posted to it on the next tick of its command timer (Timer1): the
// main window, the explorer dialog and the address book. The posters and the tree popup reach
// the timer through this part of the window, so a timer of another kind is a compile error.

class FormTimer;
class QObject;

class CommandWindow
{
public:
    virtual FormTimer *commandTimer() const = 0;

protected:
    ~CommandWindow() = default;
};

// The command part of a window, or nullptr when the window is none or runs no posted commands.
CommandWindow *CommandWindowOf(const QObject *window);
