#include "shell/PrivateAlbum.h"

#include "installer/Installation.h"
#include "platform/base/SafeWrite.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes the group's and others' permissions from the open file or folder when it is the user's
// own and of the kind wanted.
void keepToUser(int fd, bool folder)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid())
        return;
    if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
        return;
    const mode_t own = info.st_mode & 07700;
    if (own != (info.st_mode & 07777))
        (void)::fchmod(fd, own);
}

} // namespace

QStringList AlbumDatabaseFiles()
{
    QStringList names;
    for (const char *database : {Installation::AlbumDatabaseName, Installation::HelpDatabaseName}) {
        for (const char *companion : {"", "-journal", "-wal", "-shm"})
            names << QLatin1String(database) + QLatin1String(companion);
    }
    names << QLatin1String(Installation::AlbumDatabaseName) + QStringLiteral("-wal.kept");
    names << QStringLiteral("Address.mdb") << QStringLiteral("Address.mdb-journal");
    return names;
}

bool KeepAlbumFolderPrivate(const QString &folder)
{
    if (!SafeWrite::makePrivateFolder(folder))
        return false;
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return true; // a link to a folder: someone else's arrangement, left as it is
    struct stat info = {};
    if (::fstat(dir, &info) == 0 && info.st_uid == ::geteuid()) {
        keepToUser(dir, true);
        // The kept logs after the first are numbered.
        const QStringList numberedLogs = QDir(folder).entryList(
            {QLatin1String(Installation::AlbumDatabaseName) + QStringLiteral("-wal.kept-*")}, QDir::Files | QDir::Hidden);
        for (const QString &name : AlbumDatabaseFiles() + numberedLogs) {
            const int fd = ::openat(dir, QFile::encodeName(name).constData(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            keepToUser(fd, false);
            ::close(fd);
        }
    }
    ::close(dir);
    return true;
}
