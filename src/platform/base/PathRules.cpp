/*
 * Path rules worked out mostly on the text alone, with a few functions that look at the disk. The
 * folder part keeps its trailing separator and is empty for a bare name, so folder part plus file
 * name always gives the path back. Companion files are found in two steps: one function builds the
 * expected name, then findBeside looks for it in the media file's folder, ignoring case if need
 * be. The functions that open a file first check that it is a regular one.
 */
#include "platform/base/PathRules.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QFileInfo>

namespace PathRules {

bool isAbsolute(const QString &path)
{
    return path.startsWith(Sep);
}

// Several separators at the end become one: "/a//" gives "/a/". An empty folder stays empty, since
// a separator added to it would mean the root.
QString withTrailingSep(const QString &folder)
{
    if (folder.isEmpty())
        return folder;
    const QString text = withoutTrailingSep(folder);
    return text.endsWith(Sep) ? text : text + Sep;
}

QString withoutTrailingSep(const QString &folder)
{
    QString text = folder;
    // Stops at one character, so "/" and "//" both give "/" and the root is never lost.
    while (text.size() > 1 && text.endsWith(Sep))
        text.chop(1);
    return text;
}

QString join(const QString &folder, const QString &name)
{
    QString rest = name;
    while (rest.startsWith(Sep))
        rest.remove(0, 1);
    // Without a folder the name comes back untouched, its leading separators included; otherwise
    // "/a" and "//b" give "/a/b".
    if (folder.isEmpty())
        return name;
    return withTrailingSep(folder) + rest;
}

QString fileNamePart(const QString &path)
{
    // Without a separator lastIndexOf() gives -1, so this starts at 0 and returns the whole text;
    // folderPart then takes 0 characters.
    return path.mid(path.lastIndexOf(Sep) + 1);
}

QString folderPart(const QString &path)
{
    return path.left(path.lastIndexOf(Sep) + 1);
}

// An exact match wins over one that differs in case. Otherwise the first fitting entry is
// returned, spelled as it is on the disk; the iterator promises no order when several fit.
QString findBeside(const QString &path, const QString &name)
{
    if (name.isEmpty())
        return QString();
    const QString folder = folderPart(path);
    const QString exact = folder + name;
    if (QFileInfo(exact).isFile())
        return exact;
    // An empty folder part means the current folder. It is searched as ".", but the result is
    // returned without that prefix.
    QDirIterator it(folder.isEmpty() ? QStringLiteral(".") : folder,
                    QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QString entry = it.fileName();
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder + entry;
    }
    return QString();
}

namespace {

// The file name without the part from its last "." on (the whole name when it has none).
QString nameBeforeLastDot(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

} // namespace

// Cuts at the last dot: "/a/b.c.jpg" gives "/a/b.c.WAV".
QString voiceNotePath(const QString &mediaPath)
{
    return folderPart(mediaPath) + nameBeforeLastDot(fileNamePart(mediaPath)) + QStringLiteral(".WAV");
}

// Only the name is put in capitals, not the folder or the ending: "/a/b.c.jpg" gives
// "/a/B.C.@@jpg".
QString coverPicturePath(const QString &mediaPath)
{
    return folderPart(mediaPath) + nameBeforeLastDot(fileNamePart(mediaPath)).toUpper()
        + QStringLiteral(".@@jpg");
}

QString videoCompanionPath(const QString &mediaPath)
{
    // Cut at the first dot, unlike the two above: "/a/b.c.jpg" gives "/a/b.@@wmv".
    const QString name = fileNamePart(mediaPath);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return folderPart(mediaPath) + (dot < 0 ? name : name.left(dot)) + QStringLiteral(".@@wmv");
}

QString findVoiceNote(const QString &mediaPath)
{
    return findBeside(mediaPath, fileNamePart(voiceNotePath(mediaPath)));
}

QString findCoverPicture(const QString &mediaPath)
{
    return findBeside(mediaPath, fileNamePart(coverPicturePath(mediaPath)));
}

QString findVideoCompanion(const QString &mediaPath)
{
    return findBeside(mediaPath, fileNamePart(videoCompanionPath(mediaPath)));
}

bool nameTooLong(const QString &name)
{
    // Counted in encoded bytes, not characters: in UTF-8 a name of accented letters reaches the
    // limit with about half as many.
    return QFile::encodeName(name).size() > NameLimitBytes;
}

QString nameTooLongText(const QString &name)
{
    constexpr int Shown = 40;
    return QStringLiteral("The name \"%1...\" is too long: a file name may hold at most %2 bytes (this one has %3).")
        .arg(name.left(Shown))
        .arg(NameLimitBytes)
        .arg(QFile::encodeName(name).size());
}

// Accepts a single path component: no separator or backslash, no control character, not "." or
// "..", and within the byte limit.
bool isSafeName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || nameTooLong(name))
        return false;
    for (const QChar c : name) {
        if (c == Sep || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool isInside(const QString &parent, const QString &path)
{
    // The separator at the end keeps "/a/bc" from counting as inside "/a/b". Both paths are
    // cleaned as text, so "x/../../c" is judged by where it ends up, but links are not resolved.
    const QString base = withTrailingSep(QDir::cleanPath(QDir(parent).absolutePath()));
    const QString target = QDir::cleanPath(QDir(parent).absoluteFilePath(path));
    // The size test matters for the root: there base and target can both be "/", and a folder is
    // not inside itself.
    return target.startsWith(base) && target.size() > base.size();
}

// An empty result means no fault, and that covers an empty path and a missing file too, so it does
// not prove that the file exists.
QString readFault(const QString &path)
{
    // Only a regular file is opened: a pipe would wait for a writer, a device be read without
    // end.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return QString();
    if (!info.isFile())
        return QStringLiteral("Not a regular file: ") + path;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        return QString();
    QString reason = file.errorString();
    // Lower case, because the reason is put in brackets in the middle of a sentence.
    if (!reason.isEmpty())
        reason[0] = reason.at(0).toLower();
    return reason.isEmpty() ? QStringLiteral("the file cannot be read")
                            : QStringLiteral("the file cannot be read (%1)").arg(reason);
}

QByteArray firstBytes(const QString &path, qint64 count)
{
    QFile file(path);
    // Unbuffered, so no more than the bytes asked for are read ahead. A shorter file gives what it
    // has, and one that cannot be opened gives an empty array, just like an empty file.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QByteArray();
    return file.read(count);
}

} // namespace PathRules
