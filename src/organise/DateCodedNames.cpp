/*
 * Packs a moment into nine characters, reads them back from a file name, and settles the extension
 * a picture is saved under. Encoder and decoder mirror each other, so a change to one side needs
 * its counterpart in the other.
 */
#include "organise/DateCodedNames.h"

#include "platform/base/DateSerial.h"

namespace {

QChar yearChar(int year)
{
    const int offset = std::clamp(year, 2000, 2051) - 2000;
    return offset < 26 ? QChar(u'A' + offset) : QChar(u'a' + offset - 26);
}

// -1 for a character that is no year.
int yearOf(QChar c)
{
    if (c >= u'A' && c <= u'Z')
        return 2000 + (c.unicode() - u'A');
    if (c >= u'a' && c <= u'z')
        return 2026 + (c.unicode() - u'a');
    return -1;
}

bool allDigits(const QString &text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return !text.isEmpty();
}

} // namespace

QString DateCodedName(const QDateTime &moment)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    const int month = d.month();
    const QChar monthChar = month < 10 ? QChar(u'0' + month) : QChar(u'A' + month - 10);
    // 5 March 2024, 14:10:07 gives "Y305O0607": year offset 24, hour offset 14, and 10 * 60 + 7 =
    // 607 padded to four digits.
    return QString(yearChar(d.year())) + monthChar + QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'))
           + QChar(u'A' + t.hour()) + QStringLiteral("%1").arg(t.minute() * 60 + t.second(), 4, 10, QLatin1Char('0'));
}

QString MakeFileName()
{
    return DateCodedName(QDateTime::currentDateTime());
}

bool DecodeDateCodedName(const QString &name, QDate &date, QTime &time)
{
    if (name.size() != 13)
        return false;
    const QString code = name.left(9);
    // Case is kept here because it separates 2000 ("A") from 2026 ("a"); month and hour are
    // accepted in either case.
    const int year = yearOf(code[0]);
    const QChar month = code[1].toUpper();
    const QString day = code.mid(2, 2);
    const QChar hour = code[4].toUpper();
    const QString seconds = code.mid(5, 4);
    if (year < 0 || !allDigits(seconds) || !allDigits(day) || day.toInt() > 31 || day.toInt() == 0)
        return false;
    int monthNo = 0;
    if (month >= u'1' && month <= u'9')
        monthNo = month.unicode() - u'0';
    else if (month >= u'A' && month <= u'C')
        monthNo = 10 + (month.unicode() - u'A');
    else
        return false;
    // The bound of 3600 keeps the minute computed below within 0 to 59.
    if (hour < u'A' || hour > u'X' || seconds.toInt() >= 3600)
        return false;
    const int minute = seconds.toInt() / 60;
    // The outputs are written only after the last check, so a rejected name leaves the caller's
    // values alone.
    date = DateSerial(year, monthNo, day.toInt());
    time = QTime(hour.unicode() - u'A', minute, seconds.toInt() - minute * 60);
    return true;
}

bool IsSaveExtension(const QString &lastFour)
{
    static const QStringList accepted{QStringLiteral(".JPG"), QStringLiteral(".BMP"), QStringLiteral(".TIF"),
                                      QStringLiteral(".PCX"), QStringLiteral(".PNG")};
    return accepted.contains(lastFour.toUpper());
}

QString WithSaveExtension(const QString &name, const QString &pattern)
{
    const QString extension = pattern.right(4);
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return name + extension;
    if (IsSaveExtension(name.right(4)))
        return name;
    // The cut is at the first dot: with the pattern "*.jpg", "a.b.gif" becomes "a.jpg", and
    // "photo.jpeg" becomes "photo.jpg" because its last four characters, "jpeg", lack the dot.
    return name.left(dot) + extension;
}
