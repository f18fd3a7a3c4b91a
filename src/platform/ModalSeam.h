#pragma once

// Every modal box of the program goes through this one seam, so that tests can answer
// boxes without a person: with answers queued (or auto-answer on), nothing is shown and the
// next answer is returned; every request is recorded.

#include <QList>
#include <QString>

#include <functional>

class QWidget;

struct ModalRequest
{
    QString kind;    // "msg" (the program's box), "system" (the platform's box), "input", dialog class name...
    QString caption;
    QString text;
    int buttons = 0;
};

namespace ModalSeam {

// Runs a modal box: when tests answer, returns their answer; otherwise calls showForReal.
int run(const ModalRequest &request, const std::function<int()> &showForReal);

// Test side.
void queueAnswer(int answer);
void setAutoAnswer(bool on, int answer = 0); // answer every box with this once the queue is empty
bool answering();                            // queue not empty or auto-answer on
QList<ModalRequest> history();
void reset();                                // empties queue, history and auto-answer

} // namespace ModalSeam

// The platform's own message box with an OK button (1) or Yes/No (4); returns 1 OK/Yes, 2 No.
int SystemMsgBox(const QString &text, const QString &caption, int buttons = 1, QWidget *parent = nullptr);
