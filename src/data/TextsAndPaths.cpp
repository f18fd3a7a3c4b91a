// Text, path and file routines. The message box and dialog helpers live in SubDialogs.cpp.
#include "data/TextsAndPaths.h"

#include <QLocale>

#include <QtNumeric>

#include <cstdlib>

#include "data/FileKinds.h"
#include "data/AlbumState.h"
#include "platform/base/PathRules.h"
#include "platform/metadata/PictureMetadata.h"

#include <QDateTime>
#include <QFileInfo>

using PathRules::Sep;

namespace {

// AlbumDir followed by the separator; empty while no album folder is known, so that no
// absolute text is mistaken for one inside it.
QString albumPrefix()
{
    return AlbumDir.isEmpty() ? QString() : AlbumDir + Sep;
}

} // namespace

double Val(const QString &text)
{
    QByteArray number;
    bool digits = false;    // a digit read in the mantissa
    bool point = false;     // the decimal point read
    bool exponent = false;  // the exponent letter read
    bool expDigits = false; // a digit read in the exponent
    for (const QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        const char a = c.toLatin1();
        const bool sign = a == '+' || a == '-';
        if (a >= '0' && a <= '9') {
            number += a;
            (exponent ? expDigits : digits) = true;
        } else if (sign && number.isEmpty()) {
            number += a;
        } else if (sign && exponent && number.endsWith('E')) {
            number += a;
        } else if (a == '.' && !point && !exponent) {
            number += a;
            point = true;
        } else if ((a == 'e' || a == 'E' || a == 'd' || a == 'D') && digits && !exponent) {
            number += 'E';
            exponent = true;
        } else {
            break;
        }
    }
    if (!digits)
        return 0.0;
    if (exponent && !expDigits) // "12E" or "12E-": the letter and its sign are not part of it
        number.truncate(number.indexOf('E'));
    return std::strtod(number.constData(), nullptr);
}

bool IsNumericText(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok); // always the C locale
    return ok && qIsFinite(value);
}

QString RightText(const QString &text, int n)
{
    if (text.isEmpty() || n <= 0)
        return QString();
    return text.right(n);
}

QString LeftText(const QString &text, int n)
{
    if (text.isEmpty() || n <= 0)
        return QString();
    return text.left(n);
}

QString StripAlbumDir(const QString &path)
{
    const QString prefix = albumPrefix();
    if (prefix.isEmpty())
        return path;
    if (path == AlbumDir || path == prefix)
        return QString();
    if (path.startsWith(prefix))
        return path.mid(prefix.size());
    return path;
}

QString SqlQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return quoted;
}

QString ReplaceChar(const QString &text, const QString &character, const QString &replacement)
{
    if (character.size() != 1)
        return text;
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == character.at(0))
            result += replacement;
        else
            result += c;
    }
    return result;
}

QString FileNameOf(const QString &path)
{
    return PathRules::fileNamePart(path);
}

// Only the file name part is searched for the dot: a dot in a folder name is no extension.
QString FileExtOf(const QString &name)
{
    const QString fileName = PathRules::fileNamePart(name);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    return fileName.mid(dot + 1).toUpper();
}

// The folder part is kept as written (upper-casing it would name another folder here); the
// file name before its last dot is upper-cased. Empty when the file name has no dot.
QString FileBaseOf(const QString &name)
{
    const QString folder = PathRules::folderPart(name);
    const QString fileName = PathRules::fileNamePart(name);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    return folder + fileName.left(dot).toUpper();
}

void GetFileDateTime(const QString &path, QDate &date, QTime &time)
{
    const QFileInfo info(path);
    QDateTime stamp;
    if (!path.isEmpty() && info.exists())
        stamp = info.lastModified();
    if (!stamp.isValid())
        stamp = QDateTime::currentDateTime();
    date = stamp.date();
    const QTime t = stamp.time();
    time = QTime(t.hour(), t.minute(), t.second());
}

bool GetTakenDateTime(const QString &path, QDate &date, QTime &time)
{
    if (FileKindOf(FileExtOf(path)) == KindPicture) {
        const QDateTime taken = PictureMetadata::takenAt(path);
        if (taken.isValid()) {
            date = taken.date();
            time = taken.time();
            return true;
        }
    }
    GetFileDateTime(path, date, time);
    return false;
}

bool FileExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // Hidden files counted as absent where the album comes from; here that is a dot-file.
    return info.isFile() && !info.isHidden();
}

bool FolderExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    return QFileInfo(path).isDir();
}

QString MakeRelativeToAlbumDir(const QString &folder)
{
    QString text = folder.trimmed();
    if (!text.endsWith(Sep))
        text += Sep;
    const QString prefix = albumPrefix();
    if (!prefix.isEmpty() && text.startsWith(prefix))
        text.remove(0, prefix.size());
    return text;
}

QString AbsFromAlbumDir(const QString &path)
{
    if (PathRules::isAbsolute(path))
        return path;
    return AlbumDir + Sep + path;
}

QString PriceText(const RecordsetPtr &photos)
{
    const QVariant sales = photos->field(QStringLiteral("SalesPrice"));
    if (sales.isNull())
        return QString();
    return PriceOf(sales, photos->field(QStringLiteral("UnitPrice")));
}

QString PriceOf(const QVariant &salesPrice, const QVariant &unitPrice)
{
    if (salesPrice.isNull())
        return QString();
    double price = salesPrice.toDouble();
    if (price == 0)
        price = unitPrice.toDouble();
    if (price > 0)
        return QLatin1Char('$') + QLocale::c().toString(price, 'f', 2);
    return QString();
}
