#include "installer/Installer.h"

#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "installer/HelpTopics.h"
#include "installer/Installation.h"
#include "platform/db/Database.h"
#include "platform/base/InsideFolder.h"
#include "platform/base/SafeWrite.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The help topics the album program carries, to lay a lost help database down again: a
// resource of this static library, brought in by name.
static void initHelpTopics()
{
    Q_INIT_RESOURCE(helptopics);
}

namespace {

using Kind = InsideFolder::Kind;

// The mode a file made by an ordinary program would get.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

class InstallList
{
public:
    ~InstallList()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Appending keeps the lines of an earlier run that was cut short. The list is opened in
    // the folder without following a link: a linked list would take the lines elsewhere.
    bool open(const InsideFolder &folder, const QString &name, QString &reason)
    {
        m_path = folder.pathOf(name);
        QString why;
        m_fd = folder.openFile(name, O_WRONLY | O_APPEND | O_CREAT, why);
        if (m_fd < 0) {
            reason = QStringLiteral("The install list cannot be written: %1").arg(why);
            return false;
        }
        // A list with another name elsewhere (a hard link) would take the lines into that file.
        struct stat st;
        if (::fstat(m_fd, &st) != 0 || st.st_nlink > 1) {
            ::close(m_fd);
            m_fd = -1;
            reason = QStringLiteral("The install list %1 is also another file's name (a hard link): nothing is "
                                    "written through it. Move it away and install again.")
                         .arg(m_path);
            return false;
        }
        return true;
    }

    bool add(const QString &kind, const QString &relativePath, QString &reason)
    {
        const QByteArray line = (InstallListLine(kind, relativePath) + QLatin1Char('\n')).toUtf8();
        if (!writeAll(m_fd, line)) {
            reason = QStringLiteral("The install list %1 cannot be written: %2")
                         .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        return true;
    }

private:
    int m_fd = -1;
    QString m_path;
};

class Run
{
public:
    // list: where each item laid down is added; none for items that are not listed.
    Run(const InsideFolder &root, InstallList *list)
        : m_root(root)
        , m_list(list)
    {
    }

    // The folder of a relative path, made where missing (each made folder listed), every
    // component opened without following a link.
    InsideFolder makeFolders(const QString &relativeFolder, QString &reason)
    {
        QStringList made;
        QString why;
        InsideFolder folder = m_root.folder(relativeFolder, true, why, &made);
        for (const QString &relative : std::as_const(made)) {
            if (!listed(QStringLiteral("Folder"), relative, reason))
                return {};
        }
        if (!folder.isValid())
            reason = why;
        return folder;
    }

    // Writes the file under a name of its own and gives it its name only when complete; the
    // rename never replaces a file, so a file that appeared meanwhile wins. A link in the way
    // (a folder on the way, or the name itself) is refused.
    bool placeFile(const QString &relative, const QString &source, QString &reason)
    {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) {
            reason = QStringLiteral("The shipped file %1 cannot be read").arg(source);
            return false;
        }
        return placeBytes(relative, in.readAll(), reason);
    }

    bool placeBytes(const QString &relative, const QByteArray &bytes, QString &reason)
    {
        const int slash = relative.lastIndexOf(QLatin1Char('/'));
        const QString name = relative.mid(slash + 1);
        const InsideFolder folder = makeFolders(slash > 0 ? relative.left(slash) : QString(), reason);
        if (!folder.isValid())
            return false;
        switch (folder.kindOf(name)) {
        case Kind::Missing:
            break;
        case Kind::Link:
            reason = InsideFolder::linkMessage(folder.pathOf(name));
            return false;
        default:
            return true; // someone's own file stays
        }

        QString made;
        QString why;
        const int fd = folder.makeTemporary(QStringLiteral(".Quenby-"), made, why);
        if (fd < 0) {
            reason = QStringLiteral("%1 cannot be written: %2").arg(folder.pathOf(name), why);
            return false;
        }
        // A database (the address book's template) is its user's alone, as the album's are.
        const mode_t mode = name.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive) ? 0600 : newFileMode();
        const bool written = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
        const int err = errno;
        ::close(fd);
        if (!written) {
            folder.removeFile(made);
            reason = QStringLiteral("%1 cannot be written: %2")
                         .arg(folder.pathOf(name), QString::fromLocal8Bit(std::strerror(err)));
            return false;
        }
        return placeMade(folder, folder.fd(), made, name, relative, QStringLiteral("File"), reason);
    }

    // Moves a finished file (from, in the folder fromFd, or a path when that is AT_FDCWD)
    // into folder under its name, unless that name is taken by now.
    bool placeMade(const InsideFolder &folder, int fromFd, const QString &from, const QString &name,
                   const QString &relative, const QString &kind, QString &reason)
    {
        const int err = folder.renameHereNoReplace(fromFd, from, name);
        if (err != 0) {
            if (fromFd == AT_FDCWD)
                QFile::remove(from);
            else
                ::unlinkat(fromFd, QFile::encodeName(from).constData(), 0);
            if (err == EEXIST) {
                if (folder.kindOf(name) != Kind::Link)
                    return true;
                reason = InsideFolder::linkMessage(folder.pathOf(name));
                return false;
            }
            reason = QStringLiteral("%1 cannot be put in place: %2")
                         .arg(folder.pathOf(name), QString::fromLocal8Bit(std::strerror(err)));
            return false;
        }
        return listed(kind, relative, reason);
    }

private:
    bool listed(const QString &kind, const QString &relative, QString &reason)
    {
        return !m_list || m_list->add(kind, relative, reason);
    }

    const InsideFolder &m_root;
    InstallList *m_list;
};

std::function<void()> &afterLinkScan()
{
    static std::function<void()> hook;
    return hook;
}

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
        // The installer lays down the sample album's rows.
        const ChangePermit permit = PermitForOwnWork(GateWork::NewAlbum);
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

bool RestoreHelpDatabase(const QString &albumFolder, QString &reason)
{
    initHelpTopics();
    const QString name = QLatin1String(Installation::HelpDatabaseName);
    const QString dir = QDir(albumFolder).absolutePath();
    const QString target = dir + QLatin1Char('/') + name;
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return QFileInfo(target).isFile();
    QFile topicsIn(QStringLiteral(":/helptopics/Help.topics"));
    QList<HelpTopic> topics;
    QString why;
    if (!topicsIn.open(QIODevice::ReadOnly) || !ParseHelpTopics(QString::fromUtf8(topicsIn.readAll()), topics, why)) {
        reason = QStringLiteral("The help topics the program carries cannot be read %1").arg(why);
        return false;
    }
    QTemporaryDir staging(dir + QStringLiteral("/.Quenby-XXXXXX"));
    if (!staging.isValid()) {
        reason = QStringLiteral("No working folder can be made in %1: %2").arg(dir, staging.errorString());
        return false;
    }
    if (!LayDownDatabases(staging.path(), why)) {
        reason = QStringLiteral("The help database cannot be made: %1").arg(why);
        return false;
    }
    const QString made = staging.filePath(name);
    if (!fillHelp(made, topics, reason))
        return false;
    const int err = SafeWrite::syncPath(made).isEmpty() ? SafeWrite::renameNoReplace(made, target) : EIO;
    if (err != 0 && err != EEXIST) {
        reason = QStringLiteral("%1 cannot be put in place: %2").arg(target, QString::fromLocal8Bit(std::strerror(err)));
        return false;
    }
    return QFileInfo(target).isFile();
}

void SetAfterLinkScan(std::function<void()> hook)
{
    afterLinkScan() = std::move(hook);
}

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
    QString why;
    const InsideFolder root = InsideFolder::open(albumFolder, true, why);
    if (!root.isValid()) {
        reason = why;
        return false;
    }
    const QString dir = root.path();

    QFile topicsIn(topicsFile);
    if (!topicsIn.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("The help topics %1 cannot be read").arg(topicsFile);
        return false;
    }
    QList<HelpTopic> topics;
    if (!ParseHelpTopics(QString::fromUtf8(topicsIn.readAll()), topics, why)) {
        reason = QStringLiteral("The help topics %1 are damaged: %2").arg(topicsFile, why);
        return false;
    }

    const QString filesFolder = QDir::cleanPath(filesRoot);
    QStringList shipped;
    QDirIterator it(filesFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        shipped << it.next().mid(filesFolder.size() + 1);
    if (shipped.isEmpty()) {
        reason = QStringLiteral("No shipped files were found in %1").arg(filesRoot);
        return false;
    }
    shipped.sort();

    const QString listName = QLatin1String(InstallListName);
    const QString helpName = QLatin1String(HelpDatabaseName);
    const QString albumName = QLatin1String(AlbumDatabaseName);
    // Nothing is written while a link stands anywhere on the way of an item: the first one
    // met is named and the folder stays as it was.
    for (const QString &relative : shipped + QStringList{listName, helpName, albumName}) {
        const QString link = root.linkOnTheWay(relative);
        if (!link.isEmpty()) {
            reason = link;
            return false;
        }
    }
    // A database's place taken by anything but a file (a folder, a pipe) leaves the album
    // without its database: said, and nothing is laid down.
    for (const QString &name : {helpName, albumName}) {
        const Kind kind = root.kindOf(name);
        if (kind != Kind::Missing && kind != Kind::File) {
            reason = QStringLiteral("%1 is in the way of the database %2 (it is %3, not a file): nothing was installed. "
                                    "Move it away and install again.")
                         .arg(root.pathOf(name), name,
                              kind == Kind::Folder ? QStringLiteral("a folder") : QStringLiteral("a pipe or device"));
            return false;
        }
    }
    // A link put in the way from here on is met where each item is opened: nothing is opened
    // through one.
    if (afterLinkScan())
        afterLinkScan()();

    InstallList list;
    if (!list.open(root, listName, reason))
        return false;
    Run run(root, &list);
    for (const QString &relative : std::as_const(shipped)) {
        if (!run.placeFile(relative, filesFolder + QLatin1Char('/') + relative, reason))
            return false;
    }

    const bool needHelp = root.kindOf(helpName) == Kind::Missing;
    const bool needAlbum = root.kindOf(albumName) == Kind::Missing;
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
        if (!fillHelp(made, topics, reason)
            || !run.placeMade(root, AT_FDCWD, made, helpName, helpName, QStringLiteral("Database"), reason))
            return false;
    }
    // The album database comes last: its presence marks the installation as complete.
    if (needAlbum && !sampleAlbum.isEmpty() && !fillSampleAlbum(staging.filePath(albumName), sampleAlbum, reason))
        return false;
    if (needAlbum
        && !run.placeMade(root, AT_FDCWD, staging.filePath(albumName), albumName, albumName,
                          QStringLiteral("Database"), reason))
        return false;
    return true;
}

bool PlaceNewFile(const QString &folder, const QString &relative, const QByteArray &content, QString &reason)
{
    QString why;
    const InsideFolder root = InsideFolder::open(folder, true, why);
    if (!root.isValid()) {
        reason = why;
        return false;
    }
    const QString link = root.linkOnTheWay(relative);
    if (!link.isEmpty()) {
        reason = link;
        return false;
    }
    Run run(root, nullptr);
    return run.placeBytes(relative, content, reason);
}

QString LinkOnTheWay(const QString &folder, const QString &relative)
{
    QString why;
    const InsideFolder root = InsideFolder::open(folder, false, why);
    return root.isValid() ? root.linkOnTheWay(relative) : QString();
}
