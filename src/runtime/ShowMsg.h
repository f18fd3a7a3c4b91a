#pragma once

// The program's message box and the small dialog routines around it.

#include <QString>
#include <QtGlobal>

class QComboBox;
class QWidget;

// Button styles of ShowMsg; any other value shows "&Yes" and "&No" and records no answer.
enum MsgButtons : qint16 {
    MsgOkOnly = 1,
    MsgYesNo = 4,
};

// Message box: buttons 1 OK, 4 Yes/No, others Yes/No recording no answer.
// Returns the button pressed in this box (1 "&Yes" or "&OK", 2 "&No"; a test's queued answer
// through ModalSeam kind "msg") and writes MsgAnswer for style 4 only. Callers that act on an
// answer use the returned value: a box opened meanwhile from a timer may rewrite MsgAnswer.
int ShowMsg(const QString &text, qint16 buttons, QWidget *owner);
void AskSearchOff(QWidget *owner);
// The search's criterion ticks stored for the next opening of the search dialog, all off: a search
// turned off leaves none of them to be combined unseen with the next one.
void ClearStoredSearchTicks();
bool IsExplorerOpen();
bool SelectComboItem(QComboBox *combo, const QString &label, QWidget *owner);
qint16 FindComboItem(QComboBox *combo);
bool IsWindowTitleOpen(QWidget *form, const QString &text);
