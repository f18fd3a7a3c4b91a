/*
 * Finds mounted removable volumes and the picture folder on them. readyVolumes walks the
 * sub-folders of each root and keeps those that can be listed and, if asked, are mount points;
 * cameraFolder then looks inside one such volume. Nothing is cached, so each call sees the current
 * state of the disk.
 */
#include "platform/Volumes.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

namespace {

QString loginName()
{
    if (const passwd *pw = getpwuid(getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString();
}

// Listing the folder proves the medium answers; a card reader without a card fails here.
bool canList(const QString &path)
{
    DIR *dir = opendir(QFile::encodeName(path).constData());
    if (!dir)
        return false;
    closedir(dir);
    return true;
}

bool isMountPoint(const QString &path)
{
    // QStorageInfo describes the file system that contains the path, so an unmounted /mnt/card on
    // the root file system reports "/" and does not match. Canonical paths keep symbolic links
    // from spoiling the comparison.
    const QStorageInfo storage(path);
    return storage.isValid() && storage.isReady()
           && QDir(storage.rootPath()).canonicalPath() == QDir(path).canonicalPath();
}

} // namespace

namespace Volumes {

QStringList defaultRoots()
{
    const QString user = loginName();
    QStringList roots;
    // Without a name the root would be "/media/" itself, whose sub-folders would then be taken for
    // volumes.
    if (!user.isEmpty()) {
        roots << QStringLiteral("/media/") + user << QStringLiteral("/run/media/") + user;
    }
    roots << QStringLiteral("/mnt");
    return roots;
}

QStringList readyVolumes(const QStringList &roots, bool mountPointsOnly)
{
    QStringList result;
    for (const QString &root : roots) {
        const QDir dir(root);
        if (!dir.exists())
            continue;
        const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                                QDir::Name);
        for (const QString &name : names) {
            const QString path = dir.absoluteFilePath(name);
            if (!canList(path))
                continue;
            if (mountPointsOnly && !isMountPoint(path))
                continue;
            result.append(path);
        }
    }
    return result;
}

QStringList readyVolumes()
{
    return readyVolumes(defaultRoots(), true);
}

QString cameraFolder(const QString &volume)
{
    const QDir dir(volume);
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        // Comparing names finds "dcim" on a case-sensitive file system too, and the path returned
        // keeps the spelling on disk.
        if (name.compare(QLatin1String("DCIM"), Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(name);
    }
    return QString();
}

} // namespace Volumes
