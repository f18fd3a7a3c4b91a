#pragma once

// Small text, path and file routines used everywhere, and a few lookups beside them (a price,
// the address folders, a file by its id). The message box and the dialog helpers: ShowMsg.h.
// Folder texts use "/" as separator; a stored folder text ends with "/"; a text is absolute
// when it starts with "/".

#include "data/NodeKey.h"
#include "platform/db/Recordset.h"

#include <QDate>
#include <QString>
#include <QTime>

QString RightText(const QString &text, int n);
QString LeftText(const QString &text, int n);
// The number a text begins with, "." as decimal point: blanks, tabs and line feeds are skipped
// anywhere in it, then an optional sign, digits, a fraction and an exponent ("E" or "D") are
// read up to the first other character. No number gives 0; one too large for a double gives
// infinity with its sign.
double Val(const QString &text);
// Whether a typed text is a number as the C locale reads it, blanks around allowed, and finite.
bool IsNumericText(const QString &text);
QString StripAlbumDir(const QString &path);
QString SqlQuote(const QString &text);
QString ReplaceChar(const QString &text, const QString &character, const QString &replacement);
QString FileNameOf(const QString &path);
QString FileExtOf(const QString &name);   // upper-case extension of the file name part
QString FileBaseOf(const QString &name);  // upper-case base of the file name part
void GetFileDateTime(const QString &path, QDate &date, QTime &time);
// The date and time a new row of the file takes: for a picture, when it was taken as its
// metadata records it; otherwise (or when it records none) GetFileDateTime's. True when the
// metadata gave them.
bool GetTakenDateTime(const QString &path, QDate &date, QTime &time);
bool FileExists(const QString &path);
bool FolderExists(const QString &path);
QString MakeRelativeToAlbumDir(const QString &folder);
// The price of the photo cursor's row as "$0.00": SalesPrice, or UnitPrice when SalesPrice is
// 0; "" when SalesPrice is Null or the price is not above 0. Lets a missing column's error
// through. PriceOf: the same for the two values.
QString PriceText(const RecordsetPtr &photos);
QString PriceOf(const QVariant &salesPrice, const QVariant &unitPrice);
QString AbsFromAlbumDir(const QString &path);

// The address folders ("SELECT distinct FolderName, FolderID ... Order by 1"); the caller owns
// the rows. AddFolderName adds a folder row of that name.
void OpenFolderNames(qint16 &ErrNo, RecordsetPtr &result, QString &ErrMsg);
void AddFolderName(qint16 &ErrNo, const QString &name, QString &ErrMsg);

