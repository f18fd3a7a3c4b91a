/*
 * Moves a file into a trash folder by rename and can undo that move. moveToTrash picks the home
 * trash when it shares the file's device; otherwise topOfDisk and topTrash find one on the file's
 * own disk, and ownFolder prepares the folders. writeInfo then claims a free name by creating the
 * record, and the file is renamed to that name under files/. A failed rename deletes the record
 * again. putBack goes the other way: file first, then record.
 */
#include "platform/base/Trash.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Trash {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool lstatOf(const QString &path, struct stat &st)
{
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// A folder of ours: made with mode 0700 when missing; false when something else (a link, a
// file) is in its place.
bool ownFolder(const QString &path, QString &error)
{
    struct stat st {};
    if (!lstatOf(path, st)) {
        // Only a missing entry leads to mkdir. EEXIST after it means another process made the
        // entry in between, so the second lstat decides whether it will do.
        if (errno != ENOENT || ::mkdir(QFile::encodeName(path).constData(), 0700) != 0) {
            if (errno != EEXIST) {
                error = QStringLiteral("%1 cannot be made (%2)").arg(path, errnoText(errno));
                return false;
            }
        }
        if (!lstatOf(path, st)) {
            error = QStringLiteral("%1 cannot be read (%2)").arg(path, errnoText(errno));
            return false;
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        error = QStringLiteral("%1 is not a folder").arg(path);
        return false;
    }
    return true;
}

// The folder the disk holding `folder` is mounted at: the highest parent on the same device.
QString topOfDisk(const QString &folder, dev_t device)
{
    QString top = QDir::cleanPath(folder);
    // Climbs while the parent is on the same device: for /media/usb/a/b with /media on another
    // disk, it stops at /media/usb.
    while (top != QLatin1String("/")) {
        const QString parent = QFileInfo(top).path();
        struct stat st {};
        if (::stat(QFile::encodeName(parent).constData(), &st) != 0 || st.st_dev != device)
            break;
        top = parent;
    }
    return top;
}

// The trash of a disk's top folder, made when needed; empty with the reason when the disk has
// none that may be used.
QString topTrash(const QString &top, dev_t device, QString &error)
{
    const QString uid = QString::number(::getuid());
    const QString shared = QDir(top).filePath(QStringLiteral(".Trash"));
    struct stat st {};
    // lstat keeps a link named .Trash from counting as the shared folder. If the user's folder in
    // it cannot be had, that reason is dropped and .Trash-uid is tried.
    if (lstatOf(shared, st) && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QString mine = QDir(shared).filePath(uid);
        QString unused;
        if (ownFolder(mine, unused))
            return mine;
    }
    const QString own = QDir(top).filePath(QStringLiteral(".Trash-") + uid);
    if (!ownFolder(own, error))
        return QString();
    // ownFolder also accepts a folder that was already there, so owner and device are checked
    // here; the device must match because rename cannot cross file systems.
    if (!lstatOf(own, st) || st.st_uid != ::getuid() || st.st_dev != device) {
        error = QStringLiteral("%1 is not the user's own trash").arg(own);
        return QString();
    }
    return own;
}

QByteArray infoText(const QString &recorded)
{
    QByteArray text("[Trash Info]\nPath=");
    // Slashes stay as they are while a blank, for one, is escaped: "/a b/c.jpg" is recorded as
    // "/a%20b/c.jpg".
    text += QUrl::toPercentEncoding(recorded, "/");
    text += "\nDeletionDate=";
    text += QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
    text += '\n';
    return text;
}

// Writes the record under a name no other record has; the name in `name`.
bool writeInfo(const QString &trash, const QString &fileName, const QByteArray &text, QString &name, QString &error)
{
    const QFileInfo info(fileName);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // The number goes before the last suffix: a second "a.tar.gz" becomes "a.tar.2.gz". A name
    // such as ".profile" has an empty stem, so it becomes ".profile.2".
    for (int n = 1; n < 100000; ++n) {
        name = n == 1 ? fileName
                      : (stem.isEmpty() ? fileName + QLatin1Char('.') + QString::number(n)
                                        : stem + QLatin1Char('.') + QString::number(n) + suffix);
        struct stat st {};
        // A file may sit in files/ without a record; its name is skipped too, since the later
        // rename would replace it silently.
        if (lstatOf(QDir(trash).filePath(QStringLiteral("files/") + name), st))
            continue;
        const QByteArray infoPath = QFile::encodeName(QDir(trash).filePath(QStringLiteral("info/") + name + QStringLiteral(".trashinfo")));
        // O_EXCL makes the check and the creation one step, so two processes cannot claim the same
        // record name; the loser gets EEXIST and tries the next number.
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            error = QStringLiteral("the trash record cannot be written (%1)").arg(errnoText(errno));
            return false;
        }
        const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size() && ::fsync(fd) == 0;
        const int writeError = errno;
        ::close(fd);
        if (!written) {
            ::unlink(infoPath.constData());
            error = QStringLiteral("the trash record cannot be written (%1)").arg(errnoText(writeError));
            return false;
        }
        return true;
    }
    error = QStringLiteral("the trash holds too many files of that name");
    return false;
}

} // namespace

QString homeTrash()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data + QStringLiteral("/Trash"));
}

bool moveToTrash(const QString &path, QString &error, QString *trashedPath, const QString &recordAs)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    const QString place = recordAs.isEmpty() ? file : QFileInfo(recordAs).absoluteFilePath();
    struct stat st {};
    // lstat looks at the link itself, so a link whose target is gone can still be trashed, and a
    // link to a folder is not refused as a folder below.
    if (!lstatOf(file, st)) {
        error = QStringLiteral("%1 cannot be found (%2)").arg(file, errnoText(errno));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = QStringLiteral("%1 is a folder").arg(file);
        return false;
    }

    // The home trash when the file is on its disk; else the trash of the file's own disk.
    QString trash = homeTrash();
    QString recorded = place;
    bool home = false;
    {
        QString unused;
        const QString parent = QFileInfo(trash).path();
        struct stat homeSt {};
        // ownFolder makes one level only, hence mkpath for the parent. A failure here just leaves
        // home false, and the file's own disk is tried.
        if (QDir().mkpath(parent) && ownFolder(trash, unused) && ::stat(QFile::encodeName(trash).constData(), &homeSt) == 0)
            home = homeSt.st_dev == st.st_dev;
    }
    if (!home) {
        const QString top = topOfDisk(QFileInfo(file).path(), st.st_dev);
        trash = topTrash(top, st.st_dev, error);
        if (trash.isEmpty()) {
            error = QStringLiteral("%1 cannot go to the trash: %2").arg(file, error);
            return false;
        }
        // Records of a disk's own trash name the file from the disk's top folder.
        recorded = QDir(top).relativeFilePath(place);
    }
    QString inner;
    if (!ownFolder(QDir(trash).filePath(QStringLiteral("files")), inner)
        || !ownFolder(QDir(trash).filePath(QStringLiteral("info")), inner)) {
        error = QStringLiteral("%1 cannot go to the trash: %2").arg(file, inner);
        return false;
    }

    QString name;
    // The trashed name comes from place, so with recordAs the file is kept under the name it is to
    // return to.
    if (!writeInfo(trash, QFileInfo(place).fileName(), infoText(recorded), name, inner)) {
        error = QStringLiteral("%1 cannot go to the trash: %2").arg(file, inner);
        return false;
    }
    const QString target = QDir(trash).filePath(QStringLiteral("files/") + name);
    if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(target).constData()) != 0) {
        const int renameError = errno;
        ::unlink(QFile::encodeName(QDir(trash).filePath(QStringLiteral("info/") + name + QStringLiteral(".trashinfo"))).constData());
        error = QStringLiteral("%1 cannot go to the trash (%2)").arg(file, errnoText(renameError));
        return false;
    }
    // Flushes the folder entry made by the rename to disk. The move already stands, so a failure
    // here is not reported.
    if (const int dir = ::open(QFile::encodeName(QDir(trash).filePath(QStringLiteral("files"))).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    if (trashedPath)
        *trashedPath = target;
    return true;
}

bool putBack(const QString &trashedPath, const QString &path, QString &error)
{
    const QByteArray from = QFile::encodeName(trashedPath);
    const QByteArray to = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    struct stat st {};
    // rename would silently replace a file that has since appeared at path, so anything found
    // there, even a dangling link, ends the attempt.
    if (::lstat(to.constData(), &st) == 0) {
        error = QStringLiteral("%1 is there again").arg(path);
        return false;
    }
    if (::rename(from.constData(), to.constData()) != 0) {
        error = QStringLiteral("%1 cannot be put back (%2)").arg(path, errnoText(errno));
        return false;
    }
    // The record is found from the trashed name: Trash/files/a.2.jpg leads to
    // Trash/info/a.2.jpg.trashinfo. Its removal is not checked, as the file is already back.
    const QFileInfo trashed(trashedPath);
    const QString info = QDir(trashed.path() + QStringLiteral("/../info")).filePath(trashed.fileName() + QStringLiteral(".trashinfo"));
    ::unlink(QFile::encodeName(QDir::cleanPath(info)).constData());
    return true;
}

} // namespace Trash
