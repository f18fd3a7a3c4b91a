/*
 * Holds the scan's decisions as plain functions: whether a file is admitted, whether a folder is
 * entered, what subject name a folder gets, which date a camera name carries and where a drive box
 * sits. They work from their arguments and constant lists and never touch the disk; only
 * DateFromCameraName also reads the clock. The walk calls the admit, enter and camera-date rules
 * from its worker thread, so they must stay free of shared changing state.
 */
#include "organise/ScanRules.h"

#include "data/FileKinds.h"
#include "platform/base/DateSerial.h"
#include "platform/base/Rounding.h"

#include <QStringList>

namespace {

// Only ASCII digits pass, and an empty text fails, so toInt() on an accepted part always has a
// number to read.
bool allDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

bool ScanAdmits(const QString &fileName, const ScanKinds &kinds)
{
    // "a.jpg" has five characters and passes; ".jpg" alone has four and is refused.
    if (!fileName.contains(QLatin1Char('.')) || fileName.size() <= 4)
        return false;
    QString ext = fileName.right(4).toUpper();
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    static const QStringList pictures{"FPX", "PCD", "EPS", "TGA", "FMF", "RLE", "DIB",
                                      "PNG", "DXF", "IMG", "PCX", "WPG", "TIF", "JPG"};
    static const QStringList icons{"WMF", "BMP", "GIF", "ICO"};
    static const QStringList office{"PPS", "PPT", "XLS", "DOC"};
    const bool admitted = pictures.contains(ext) || (kinds.Ico && icons.contains(ext))
                          || (IsMovieFile(ext) && (ext != QLatin1String("DAT") || kinds.Dat))
                          || (kinds.Sound && IsSoundFile(ext));
    // Office extensions are in neither list above, so MsOff can only hold back what the movie or
    // sound test let in; it never admits anything itself.
    if (admitted && office.contains(ext) && !kinds.MsOff)
        return false;
    return admitted;
}

bool ScanEntersFolder(const QString &folder, const ScanFolderRules &rules)
{
    if (rules.IncludeSystem)
        return true;
    const QString name = folder.section(QLatin1Char('/'), -1);
    if (name.startsWith(QLatin1Char('.')))
        return false;
    // The closing "/" keeps a root of "/mnt/a" from also matching "/mnt/ab".
    QString root = rules.VolumeRoot.isEmpty() ? QStringLiteral("/") : rules.VolumeRoot;
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    if (!folder.startsWith(root))
        return true;
    const QString top = folder.mid(root.size()).section(QLatin1Char('/'), 0, 0);
    static const QStringList system{"usr", "etc", "var", "opt", "boot", "srv", "snap", "bin", "sbin"};
    if (system.contains(top) || top.startsWith(QLatin1String("lib")))
        return false;
    if (rules.TestMode) {
        const QString upper = top.toUpper();
        for (const char *own : {"VANTREL", "LANGUAGE SAMPLES", "BRELLIC'S WORK", "PROJECT", "ALBUM"}) {
            if (upper.startsWith(QLatin1String(own)))
                return false;
        }
    }
    return true;
}

QString ScanSubjectName(const QString &folder, ScanNaming naming, const QString &chosenDir, qint32 lastPathID)
{
    QString name;
    const qsizetype last = folder.lastIndexOf(QLatin1Char('/'));
    switch (naming) {
    case ScanNaming::LastPath:
        name = folder == QLatin1String("/") ? folder : folder.mid(last + 1);
        break;
    case ScanNaming::Last2Paths: {
        // Without the last > 0 test, a from of -1 would search from the end again. "/a/b/c" gives
        // "b/c"; "/c" has no second slash and stays whole.
        const qsizetype secondLast = last > 0 ? folder.lastIndexOf(QLatin1Char('/'), last - 1) : -1;
        name = secondLast < 0 ? folder : folder.mid(secondLast + 1);
        break;
    }
    case ScanNaming::SubDir: {
        // With "/pics/" chosen, "/pics/2001/may" gives "2001/may", later "2001_may".
        const qsizetype at = folder.indexOf(chosenDir, 0, Qt::CaseInsensitive);
        // The chosen folder's own files take its last component.
        name = at < 0 || chosenDir.isEmpty() ? folder.mid(last + 1) : folder.mid(at + chosenDir.size());
        if (name.isEmpty())
            name = folder;
        break;
    }
    case ScanNaming::FullPath:
        name = folder;
        break;
    }
    if (name.size() > 64)
        name = name.left(58) + QLatin1Char('_') + QString::number(lastPathID);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

void DateFromCameraName(const QString &fileName, QDate &date, QTime &time)
{
    const QDate today = QDate::currentDate();
    const QTime now = QTime::currentTime();
    date = today;
    time = QTime(now.hour(), now.minute(), now.second());
    const QString trimmed = fileName.trimmed();
    // Today and now are set already, so every early return leaves them standing.
    if (trimmed.size() != 12)
        return;
    const QString n = trimmed.left(8).toUpper();
    const auto part = [&n](int from, int count) { return n.mid(from - 1, count); };

    // "P9907X15.JPG" gives 15 July 1999; the time stays now. part() counts characters from 1, at()
    // from 0.
    if (n.at(0) == QLatin1Char('P') && n.at(5) == QLatin1Char('X') && allDigits(part(2, 2)) && allDigits(part(4, 2))
        && allDigits(part(7, 2))) {
        const QDate d = DateSerial(1900 + part(2, 2).toInt(), part(4, 2).toInt(), part(7, 2).toInt());
        if (d.isValid())
            date = d;
        return;
    }
    if (!allDigits(part(3, 6)))
        return;
    const int day = part(3, 2).toInt();
    const int hour = part(5, 2).toInt();
    if (day > 31 || hour > 24)
        return;
    const QChar m = n.at(1);
    int month = 0;
    if (m >= QLatin1Char('1') && m <= QLatin1Char('9')) {
        // An all-digit name such as "12051430" is taken as a plain number, not a date.
        if (n.at(0).isDigit())
            return;
        month = m.unicode() - '0';
    } else if (m >= QLatin1Char('A') && m <= QLatin1Char('C')) {
        month = 10 + (m.unicode() - 'A');
    } else {
        return;
    }
    // J stands for 1996, so "K5071432.JPG" is 7 May 1997, 14:32.
    const int year = n.at(0).unicode() - 'J' + 1996;
    const QDate d = DateSerial(year, month, day);
    if (!d.isValid())
        return;
    int minute = part(7, 2).toInt();
    int second = 0;
    if (minute > 59) {
        minute = 59;
        second = 1;
    }
    // Hour 24 is taken as midnight's hour; the date stays the one the name gives (only the time
    // of day is kept, so nothing carries into the next day).
    date = d;
    time = QTime(hour % 24, minute, second);
}

int DriveBoxesPerRow(qint32 formWidth, const TwipRect &first)
{
    const int perRow = CInt(double(formWidth - first.Left) / double(first.Width + 100));
    // Never below 1, because DriveBoxRect divides by it.
    return perRow < 1 ? 1 : perRow;
}

TwipRect DriveBoxRect(int index, int perRow, const TwipRect &first)
{
    // index counts from 0: with four per row, index 5 lands in the second column of the second
    // row.
    TwipRect r = first;
    r.Left = first.Left + (index % perRow) * (first.Width + 100);
    r.Top = first.Top + (index / perRow) * (first.Height + 200);
    return r;
}
