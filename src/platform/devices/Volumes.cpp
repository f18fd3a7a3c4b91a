/*
 * Finds volumes by listing the sub-folders of a few root folders and dropping those that cannot be
 * listed, are not mount points or belong to a kernel interface. The roots come from one list
 * shared by the whole process; while it is empty, the search without arguments works out the
 * defaults afresh. No result is kept between calls, so a card put in or taken out shows at the
 * next search.
 */
#include "platform/devices/Volumes.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <dirent.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// Built on first use and handed out by reference, so setRoots() and readyVolumes() work on the
// same list.
QStringList &rootsSet()
{
    static QStringList roots;
    return roots;
}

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

// QStorageInfo finds the file system that holds path, whatever its depth. An empty /mnt/card on
// the system disk reports the root "/", which differs from the path, so it is refused. Canonical
// paths keep symbolic links from spoiling the comparison.
bool isMountPoint(const QString &path)
{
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
    if (!user.isEmpty()) {
        roots << QStringLiteral("/media/") + user << QStringLiteral("/run/media/") + user;
    }
    roots << QStringLiteral("/mnt");
    return roots;
}

void setRoots(const QStringList &roots)
{
    rootsSet() = roots;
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
            if (isPseudoFileSystem(path))
                continue;
            result.append(path);
        }
    }
    return result;
}

QStringList readyVolumes()
{
    return readyVolumes(rootsSet().isEmpty() ? defaultRoots() : rootsSet(), true);
}

QString cameraFolder(const QString &volume)
{
    const QDir dir(volume);
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // File names on Linux are case-sensitive, so "DCIM" and "dcim" can stand side by side; the
    // first in the listing's order wins.
    for (const QString &name : names) {
        if (name.compare(QLatin1String("DCIM"), Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(name);
    }
    return QString();
}

FileSystemKind fileSystemKind(const QString &path)
{
    struct statfs fs {};
    // A path that cannot be queried counts as a volume, so isPseudoFileSystem() is false for it.
    if (statfs(QFile::encodeName(path).constData(), &fs) != 0)
        return FileSystemKind::Volume;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case HUGETLBFS_MAGIC:
    case 0x19800202: // mqueue
    case BINFMTFS_MAGIC:
    case NSFS_MAGIC:
    case EFIVARFS_MAGIC:
    case AUTOFS_SUPER_MAGIC:
    case 0x62656570: // configfs
    case 0x65735543: // fusectl
        return FileSystemKind::KernelInterface;
    default:
        return FileSystemKind::Volume;
    }
}

bool isPseudoFileSystem(const QString &path)
{
    return fileSystemKind(path) == FileSystemKind::KernelInterface;
}

} // namespace Volumes
