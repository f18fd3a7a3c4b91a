#pragma once

// Every modal box of the program goes through this one seam, so that tests can answer
// boxes without a person: with answers queued (or auto-answer on), nothing is shown and the
// next answer is returned; every request is recorded.

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

struct ModalRequest
{
    QString kind;    // "msg" (the program's box), "system" (the platform's box), "input", dialog class name...
    QString caption;
    QString text;
    int buttons = 0;
    QPointer<QWidget> form{}; // the form or menu shown, when it is one of ours
    QVariant value{};         // what a box that gives a value starts with (default text, colour, font)
};

// The outcome of a box that gives back a value besides its button: an input box's text, a
// colour or a font. answer 1 is OK, 0 Cancel.
struct ModalValue
{
    int answer = 0;
    QVariant value;
};

// Answers the requests of one kind; showForReal shows the box as the program would.
using ModalHandler = std::function<int(const ModalRequest &request, const std::function<int()> &showForReal)>;

namespace ModalSeam {

// Whether a box of ours is open now (one shown, or one a test is answering). While one is, the
// timers that move the page stand still, so a command that waits for an answer finds the page
// as the user left it.
bool isOpen();
// Calls changed(open) when the first box opens and when the last one closes, for as long as
// context lives.
void watchOpen(QObject *context, std::function<void(bool open)> changed);

// Runs a modal box: when tests answer, returns their answer; otherwise calls showForReal.
// A handler set for the request's kind answers first, then the queue, then auto-answer.
int run(const ModalRequest &request, const std::function<int()> &showForReal);

// A box that gives back a value. A test's answer without a value (a queued number, the
// auto-answer, a handler's result) is that button with the box's starting value, as a person
// pressing it at once would leave it; Cancel gives no value.
ModalValue runForValue(const ModalRequest &request, const std::function<ModalValue()> &showForReal);

// Test side.
void queueAnswer(int answer);
void queueValue(const QVariant &value); // the next box answers OK with this text, colour or font
void queueCancel();                     // the next box is cancelled
void setAutoAnswer(bool on, int answer = 0); // answer every box with this once the queue is empty
void setHandler(const QString &kind, ModalHandler handler); // an empty handler removes it
bool answering();                            // queue not empty or auto-answer on
QList<ModalRequest> history();
void reset();                                // empties queue, history, handlers and auto-answer

} // namespace ModalSeam

// The platform's own message box with an OK button (1) or Yes/No (4); returns 1 OK/Yes, 2 No.
int SystemMsgBox(const QString &text, const QString &caption, int buttons = 1, QWidget *parent = nullptr);
