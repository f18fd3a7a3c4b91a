/*
 * Works on files and folders relative to an open folder descriptor instead of by full path, so a
 * folder renamed or swapped during the work does not redirect it. An InsideFolder owns its
 * descriptor and passes it on by move; its stored path is used for messages. Subfolders are
 * reached one component at a time, each opened from the descriptor of the one before. When an open
 * fails, the name is looked at again without following a link, so that the message can tell a link
 * from other causes. Files are opened, created, renamed and removed against the same descriptor,
 * and a successful rename is followed by a sync of the folder.
 */
#include "platform/base/InsideFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QByteArray encoded(const QString &name)
{
    return QFile::encodeName(name);
}

// Empty parts are dropped, so "a//b/" gives "a" and "b", and an empty text gives no components at
// all.
QStringList componentsOf(const QString &relative)
{
    return relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Returns -1 with errno set for the caller, also when the name is a link or no folder. A call
// interrupted by a signal is repeated.
int openFolderAt(int dirFd, const QByteArray &name)
{
    int fd;
    do {
        fd = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Every failed look counts as Missing, not only an absent name. The link test works because
// fstatat() is told to report on the link itself.
InsideFolder::Kind kindAt(int dirFd, const QByteArray &name)
{
    struct stat st;
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return InsideFolder::Kind::Missing;
    if (S_ISLNK(st.st_mode))
        return InsideFolder::Kind::Link;
    if (S_ISDIR(st.st_mode))
        return InsideFolder::Kind::Folder;
    if (S_ISREG(st.st_mode))
        return InsideFolder::Kind::File;
    return InsideFolder::Kind::Other;
}

} // namespace

InsideFolder::InsideFolder(int fd, QString path)
    : m_fd(fd)
    , m_path(std::move(path))
{
}

// A default-made or moved-from object holds -1 and closes nothing.
InsideFolder::~InsideFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

InsideFolder::InsideFolder(InsideFolder &&other) noexcept
    : m_fd(other.m_fd)
    , m_path(std::move(other.m_path))
{
    // The descriptor has one owner: without this both destructors would close it, and the second
    // close could hit an unrelated file that got the same number.
    other.m_fd = -1;
}

InsideFolder &InsideFolder::operator=(InsideFolder &&other) noexcept
{
    if (this != &other) {
        // The folder held so far is closed before the new one is taken over. The self-assignment
        // test above keeps this from closing the very descriptor that is to be kept.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

InsideFolder InsideFolder::open(const QString &path, bool make, QString &why)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (make && !QDir().mkpath(clean)) {
        why = QStringLiteral("The folder %1 cannot be made").arg(clean);
        return {};
    }
    // No O_NOFOLLOW here, unlike in openFolderAt: the chosen folder may itself be a link.
    const int fd = ::open(encoded(clean).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why = QStringLiteral("The folder %1 cannot be opened: %2").arg(clean, systemError(errno));
        return {};
    }
    return InsideFolder(fd, clean);
}

QString InsideFolder::pathOf(const QString &relative) const
{
    return relative.isEmpty() ? m_path : m_path + QLatin1Char('/') + relative;
}

InsideFolder::Kind InsideFolder::kindOf(const QString &name) const
{
    return kindAt(m_fd, encoded(name));
}

// Walks down on a copy of the descriptor, so m_fd stays open whatever happens. With "a/b/c.txt"
// where b is a link, "a" is opened, "b" is recognised and the path ending in "a/b" is returned;
// c.txt is not looked at.
QString InsideFolder::firstLink(const QString &relative) const
{
    if (m_fd < 0)
        return QString();
    const QStringList parts = componentsOf(relative);
    int dirFd = ::dup(m_fd);
    QString walked;
    QString found;
    for (int i = 0; i < parts.size() && dirFd >= 0; ++i) {
        const QByteArray name = encoded(parts[i]);
        walked = walked.isEmpty() ? parts[i] : walked + QLatin1Char('/') + parts[i];
        const Kind kind = kindAt(dirFd, name);
        if (kind == Kind::Link) {
            found = pathOf(walked);
            break;
        }
        // Only a folder with more components after it is entered. A file, a missing name or the
        // last component ends the walk with nothing found.
        if (kind != Kind::Folder || i + 1 == parts.size())
            break;
        const int next = openFolderAt(dirFd, name);
        ::close(dirFd);
        // When the open failed this is -1, which ends the loop and skips the close after it.
        dirFd = next;
    }
    if (dirFd >= 0)
        ::close(dirFd);
    return found;
}

QString InsideFolder::linkOnTheWay(const QString &relative) const
{
    const QString link = firstLink(relative);
    return link.isEmpty() ? QString() : linkMessage(link);
}

// Each step replaces current by the subfolder just opened, which closes the one before. An empty
// relative text runs no step and returns a second descriptor for this same folder. Folders made
// before a later component fails are left in place and stay listed in made.
InsideFolder InsideFolder::folder(const QString &relative, bool make, QString &why, QStringList *made) const
{
    if (m_fd < 0) {
        why = QStringLiteral("No folder is open");
        return {};
    }
    InsideFolder current(::dup(m_fd), m_path);
    if (!current.isValid()) {
        why = QStringLiteral("The folder %1 cannot be opened: %2").arg(m_path, systemError(errno));
        return {};
    }
    QString walked;
    for (const QString &part : componentsOf(relative)) {
        const QByteArray name = encoded(part);
        walked = walked.isEmpty() ? part : walked + QLatin1Char('/') + part;
        const QString shown = pathOf(walked);
        int fd = openFolderAt(current.m_fd, name);
        // Only a missing name leads to mkdirat(); a link or a file in the way goes on to the
        // message below.
        if (fd < 0 && errno == ENOENT && make) {
            if (::mkdirat(current.m_fd, name.constData(), 0777) == 0) {
                // Only folders that this call made are listed. On EEXIST someone else made the
                // name in the meantime, so it goes unlisted and is simply opened below.
                if (made)
                    *made << walked;
            } else if (errno != EEXIST) {
                why = QStringLiteral("The folder %1 cannot be made: %2").arg(shown, systemError(errno));
                return {};
            }
            // Opened with the same link refusal as before, since the name may have been taken by
            // something else after the first try.
            fd = openFolderAt(current.m_fd, name);
        }
        if (fd < 0) {
            // Saved before kindAt, whose own system call may change errno. The kind picks the
            // message, because the error number alone does not tell a link from a file in the way.
            const int err = errno;
            switch (kindAt(current.m_fd, name)) {
            case Kind::Link:
                why = linkMessage(shown);
                break;
            case Kind::Missing:
                why = QStringLiteral("The folder %1 is not there").arg(shown);
                break;
            case Kind::Folder:
                why = QStringLiteral("The folder %1 cannot be opened: %2").arg(shown, systemError(err));
                break;
            default:
                why = QStringLiteral("%1 is in the way of a folder").arg(shown);
                break;
            }
            return {};
        }
        current = InsideFolder(fd, shown);
    }
    return current;
}

// The open refuses a link, and the fstat() afterwards checks the object really opened, not the
// name, which could have changed since. The caller owns the returned descriptor and must close it.
int InsideFolder::openFile(const QString &name, int flags, QString &why, mode_t mode) const
{
    const QByteArray encodedName = encoded(name);
    const QString shown = pathOf(name);
    int fd;
    do {
        fd = ::openat(m_fd, encodedName.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        // Asked before the error number is judged, so that a link is named with its target. ENXIO
        // comes, for example, from opening a pipe only for writing when nobody reads it.
        if (kindAt(m_fd, encodedName) == Kind::Link)
            why = linkMessage(shown);
        else if (err == EISDIR || err == ENXIO)
            why = QStringLiteral("%1 is not a regular file (it is a folder, a device or a pipe)").arg(shown);
        else
            why = QStringLiteral("%1 cannot be opened: %2").arg(shown, systemError(err));
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = QStringLiteral("%1 is not a regular file (it is a folder, a device or a pipe)").arg(shown);
        return -1;
    }
    // Reads and writes of a regular file wait as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Adds eight hex digits to the prefix, padded with zeros: the number 42 gives "0000002a". O_EXCL
// makes the kernel refuse a name in use, which leads to another draw, up to 100; any other error
// ends at once. The file starts readable and writable by its owner alone, and the caller closes
// the descriptor.
int InsideFolder::makeTemporary(const QString &prefix, QString &name, QString &why) const
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate =
            prefix + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const int fd = ::openat(m_fd, encoded(candidate).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST) {
            why = QStringLiteral("No file can be made in %1: %2").arg(m_path, systemError(errno));
            return -1;
        }
    }
    why = QStringLiteral("No free name for a new file in %1").arg(m_path);
    return -1;
}

// Tries three ways, from the strictest to the most widely supported, and goes on to the next only
// when the error can mean that the file system or kernel lacks the current one. Other errors, such
// as EEXIST or ENOENT, are returned at once as the real answer.
int InsideFolder::renameHereNoReplace(int fromFd, const QString &from, const QString &name) const
{
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(name);
    int err = 0;
    if (::renameat2(fromFd, source.constData(), m_fd, target.constData(), RENAME_NOREPLACE) == 0) {
        sync();
        return 0;
    }
    err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP)
        return err;
    // No no-replace renames on this file system: a second name first (which never replaces
    // anything), then the old name goes.
    if (::linkat(fromFd, source.constData(), m_fd, target.constData(), 0) == 0) {
        (void)::unlinkat(fromFd, source.constData(), 0);
        sync();
        return 0;
    }
    err = errno;
    // These mean that no hard link can be made here; EEXIST is not among them, so a taken name
    // never reaches the plain rename below.
    if (err != EPERM && err != EOPNOTSUPP && err != EMLINK && err != ENOSYS)
        return err;
    // No second names either (a FAT stick): look, then rename.
    if (kindAt(m_fd, target) != Kind::Missing)
        return EEXIST;
    if (::renameat(fromFd, source.constData(), m_fd, target.constData()) != 0)
        return errno;
    sync();
    return 0;
}

void InsideFolder::removeFile(const QString &name) const
{
    (void)::unlinkat(m_fd, encoded(name).constData(), 0);
}

// False for an invalid folder as well as for a failed fsync().
bool InsideFolder::sync() const
{
    return m_fd >= 0 && ::fsync(m_fd) == 0;
}

QString InsideFolder::linkMessage(const QString &path)
{
    const QString target = QFileInfo(path).symLinkTarget();
    // exists() follows the link, so it is false when the target is gone, though the link itself is
    // there.
    const bool there = QFileInfo::exists(path);
    const QString to = target.isEmpty() ? QString() : QStringLiteral(" to %1").arg(target);
    // All three texts go into one arg() call, so a "%2" inside a path is not taken for a place to
    // fill.
    return QStringLiteral("%1 is a link%2%3. Nothing is written through a link: move the link away and try again.")
        .arg(path, to, there ? QString() : QStringLiteral(", which does not exist"));
}
