#pragma once

// Small text, path and file routines used everywhere, and the message box and dialog helpers.
// Folder texts use "/" as separator; a stored folder text ends with "/"; a text is absolute
// when it starts with "/".

#include <QDate>
#include <QString>
#include <QTime>

class QComboBox;
class QWidget;

QString RightText(const QString &text, int n);
QString LeftText(const QString &text, int n);
QString StripAlbumDir(const QString &path);
QString SqlQuote(const QString &text);
QString ReplaceChar(const QString &text, const QString &character, const QString &replacement);
QString FileNameOf(const QString &path);
QString FileExtOf(const QString &name);   // upper-case extension of the file name part
QString FileBaseOf(const QString &name);  // upper-case base of the file name part
void GetFileDateTime(const QString &path, QDate &date, QTime &time);
bool FileExists(const QString &path);
bool FolderExists(const QString &path);
QString MakeRelativeToAlbumDir(const QString &folder);
QString AbsFromAlbumDir(const QString &path);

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
bool IsExplorerOpen();
bool SelectComboItem(QComboBox *combo, const QString &label, QWidget *owner);
qint16 FindComboItem(QComboBox *combo);
bool IsWindowTitleOpen(QWidget *form, const QString &text);
