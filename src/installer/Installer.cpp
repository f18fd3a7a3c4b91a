#include "installer/Installer.h"

#include "data/AccessCommon.h"
#include "installer/HelpTopics.h"
#include "installer/Installation.h"
#include "platform/db/Database.h"
#include "platform/base/SafeWrite.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// True for anything at the path, a dangling link included: such a name is someone's and
// is never taken over.
bool present(const QString &path)
{
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

// The mode a file made by an ordinary program would get.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

class InstallList
{
public:
    bool open(const QString &path, QString &reason)
    {
        m_file.setFileName(path);
        // Appending keeps the lines of an earlier run that was cut short.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            reason = QStringLiteral("The install list %1 cannot be written: %2").arg(path, m_file.errorString());
            return false;
        }
        return true;
    }

    bool add(const QString &kind, const QString &relativePath, QString &reason)
    {
        const QByteArray line = (InstallListLine(kind, relativePath) + QLatin1Char('\n')).toUtf8();
        if (m_file.write(line) != line.size() || !m_file.flush()) {
            reason = QStringLiteral("The install list %1 cannot be written: %2")
                         .arg(m_file.fileName(), m_file.errorString());
            return false;
        }
        return true;
    }

private:
    QFile m_file;
};

class Run
{
public:
    Run(const QString &dir, InstallList &list)
        : m_dir(dir)
        , m_list(list)
    {
    }

    bool makeFolders(const QString &relativeFolder, QString &reason)
    {
        QString relative;
        for (const QString &part : relativeFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            relative = relative.isEmpty() ? part : relative + QLatin1Char('/') + part;
            const QString path = m_dir + QLatin1Char('/') + relative;
            if (present(path)) {
                if (!QFileInfo(path).isDir()) {
                    reason = QStringLiteral("%1 is in the way of a folder").arg(path);
                    return false;
                }
                continue;
            }
            if (!QDir().mkdir(path)) {
                if (QFileInfo(path).isDir())
                    continue; // made meanwhile by someone else
                reason = QStringLiteral("The folder %1 cannot be made").arg(path);
                return false;
            }
            if (!m_list.add(QStringLiteral("Folder"), relative, reason))
                return false;
        }
        return true;
    }

    // Writes the file under a name of its own and gives it its name only when complete; the
    // rename never replaces a file, so a file that appeared meanwhile wins.
    bool placeFile(const QString &relative, const QString &source, QString &reason)
    {
        const QString target = m_dir + QLatin1Char('/') + relative;
        if (present(target))
            return true;
        const int slash = relative.lastIndexOf(QLatin1Char('/'));
        if (slash > 0 && !makeFolders(relative.left(slash), reason))
            return false;

        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) {
            reason = QStringLiteral("The shipped file %1 cannot be read").arg(source);
            return false;
        }
        const QByteArray bytes = in.readAll();
        QTemporaryFile tmp(QFileInfo(target).absolutePath() + QStringLiteral("/.Quenby-XXXXXX"));
        if (!tmp.open() || tmp.write(bytes) != bytes.size() || !tmp.flush()
            || ::fchmod(tmp.handle(), newFileMode()) != 0 || ::fsync(tmp.handle()) != 0) {
            reason = QStringLiteral("%1 cannot be written: %2").arg(target, tmp.errorString());
            return false;
        }
        tmp.close();
        return placeMade(tmp.fileName(), relative, QStringLiteral("File"), reason);
    }

    // Moves a finished file into place under its name, unless that name is taken by now.
    bool placeMade(const QString &made, const QString &relative, const QString &kind, QString &reason)
    {
        const QString target = m_dir + QLatin1Char('/') + relative;
        const QString unsynced = SafeWrite::syncPath(made);
        const int err = unsynced.isEmpty() ? SafeWrite::renameNoReplace(made, target) : 0;
        if (!unsynced.isEmpty() || err != 0) {
            if (err == EEXIST || present(target))
                return true;
            reason = QStringLiteral("%1 cannot be put in place").arg(target);
            return false;
        }
        return m_list.add(kind, relative, reason);
    }

private:
    QString m_dir;
    InstallList &m_list;
};

bool fillHelp(const QString &path, const QList<HelpTopic> &topics, QString &reason)
{
    try {
        DatabasePtr db = Database::open(path, false, false);
        Transaction tx(*db);
        for (const HelpTopic &t : topics) {
            db->execute(QStringLiteral("INSERT INTO Help (HelpNo, HelpTopic, HelpText) VALUES (?, ?, ?)"),
                        {t.number, t.title, t.text});
        }
        tx.commit();
        db->close();
    } catch (const DbError &e) {
        reason = QStringLiteral("The help topics cannot be written: %1").arg(e.description());
        return false;
    }
    return true;
}

bool fillSampleAlbum(const QString &path, const QString &script, QString &reason)
{
    QFile in(script);
    if (!in.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("The sample album %1 cannot be read").arg(script);
        return false;
    }
    try {
        DatabasePtr db = Database::open(path, false, false);
        Transaction tx(*db);
        db->executeScript(QString::fromUtf8(in.readAll()));
        tx.commit();
        db->close();
    } catch (const DbError &e) {
        reason = QStringLiteral("The sample album cannot be written: %1").arg(e.description());
        return false;
    }
    return true;
}

} // namespace

QString InstallListLine(const QString &kind, const QString &relativePath)
{
    return QStringLiteral("ACTION: ") + (kind + QLatin1Char(':')).leftJustified(11, QLatin1Char(' '))
        + relativePath;
}

bool InstallInto(const QString &albumFolder, const QString &filesRoot, const QString &topicsFile,
                 QString &reason, const QString &sampleAlbum)
{
    using namespace Installation;
    if (albumFolder.isEmpty()) {
        reason = QStringLiteral("No album folder was given");
        return false;
    }
    const QString dir = QDir::cleanPath(QDir(albumFolder).absolutePath());
    if (!QDir().mkpath(dir)) {
        reason = QStringLiteral("The album folder %1 cannot be made").arg(dir);
        return false;
    }

    QFile topicsIn(topicsFile);
    if (!topicsIn.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("The help topics %1 cannot be read").arg(topicsFile);
        return false;
    }
    QList<HelpTopic> topics;
    QString why;
    if (!ParseHelpTopics(QString::fromUtf8(topicsIn.readAll()), topics, why)) {
        reason = QStringLiteral("The help topics %1 are damaged: %2").arg(topicsFile, why);
        return false;
    }

    const QString root = QDir::cleanPath(filesRoot);
    QStringList shipped;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        shipped << it.next().mid(root.size() + 1);
    if (shipped.isEmpty()) {
        reason = QStringLiteral("No shipped files were found in %1").arg(filesRoot);
        return false;
    }
    shipped.sort();

    InstallList list;
    if (!list.open(dir + QLatin1Char('/') + QLatin1String(InstallListName), reason))
        return false;
    Run run(dir, list);
    for (const QString &relative : shipped) {
        if (!run.placeFile(relative, root + QLatin1Char('/') + relative, reason))
            return false;
    }

    const QString helpName = QLatin1String(HelpDatabaseName);
    const QString albumName = QLatin1String(AlbumDatabaseName);
    const bool needHelp = !present(dir + QLatin1Char('/') + helpName);
    const bool needAlbum = !present(dir + QLatin1Char('/') + albumName);
    if (!needHelp && !needAlbum)
        return true;

    // Both databases are made complete in a folder of their own and then moved in.
    QTemporaryDir staging(dir + QStringLiteral("/.Quenby-XXXXXX"));
    if (!staging.isValid()) {
        reason = QStringLiteral("No working folder can be made in %1: %2").arg(dir, staging.errorString());
        return false;
    }
    if (!LayDownDatabases(staging.path(), why)) {
        reason = QStringLiteral("The databases cannot be made: %1").arg(why);
        return false;
    }
    if (needHelp) {
        const QString made = staging.filePath(helpName);
        if (!fillHelp(made, topics, reason) || !run.placeMade(made, helpName, QStringLiteral("Database"), reason))
            return false;
    }
    // The album database comes last: its presence marks the installation as complete.
    if (needAlbum && !sampleAlbum.isEmpty() && !fillSampleAlbum(staging.filePath(albumName), sampleAlbum, reason))
        return false;
    if (needAlbum && !run.placeMade(staging.filePath(albumName), albumName, QStringLiteral("Database"), reason))
        return false;
    return true;
}
