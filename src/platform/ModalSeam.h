#pragma once

// Every modal box of the program goes through this one seam, so that tests can answer
// boxes without a person: with answers queued (or auto-answer on), nothing is shown and the
// next answer is returned; every request is recorded.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

struct ModalRequest
{
    QString kind;    // "msg" (the program's box), "system" (the platform's box), "input", dialog class name...
    QString caption;
    QString text;
    int buttons = 0;
    QPointer<QWidget> form{}; // the form or menu shown, when it is one of ours
};

// Answers the requests of one kind; showForReal shows the box as the program would.
using ModalHandler = std::function<int(const ModalRequest &request, const std::function<int()> &showForReal)>;

namespace ModalSeam {

// Runs a modal box: when tests answer, returns their answer; otherwise calls showForReal.
// A handler set for the request's kind answers first, then the queue, then auto-answer.
int run(const ModalRequest &request, const std::function<int()> &showForReal);

// Test side.
void queueAnswer(int answer);
void setAutoAnswer(bool on, int answer = 0); // answer every box with this once the queue is empty
void setHandler(const QString &kind, ModalHandler handler); // an empty handler removes it
bool answering();                            // queue not empty or auto-answer on
QList<ModalRequest> history();
void reset();                                // empties queue, history, handlers and auto-answer

} // namespace ModalSeam

// The platform's own message box with an OK button (1) or Yes/No (4); returns 1 OK/Yes, 2 No.
int SystemMsgBox(const QString &text, const QString &caption, int buttons = 1, QWidget *parent = nullptr);
