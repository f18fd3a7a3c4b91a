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

// Message box: buttons 1 OK, 4 Yes/No, others Yes/No recording no answer.
// Returns the answer of this box (1 Yes/OK, 2 No; 0 for none) and also writes MsgAnswer
// for Yes/No boxes.
int ShowMsg(const QString &text, qint16 buttons, QWidget *owner);
void AskSearchOff(QWidget *owner);
bool IsExplorerOpen();
bool SelectComboItem(QComboBox *combo, const QString &label, QWidget *owner);
qint16 FindComboItem(QComboBox *combo);
bool IsWindowTitleOpen(QWidget *form, const QString &text);
