/*
 * Takes a whole-file flock() in three stages: open the lock file, check that it is a regular file,
 * then try the lock without blocking until the wait is used up. A lock counts only if the path
 * still names the locked inode; otherwise the whole sequence starts again. The descriptor then
 * belongs to the returned FileLock, whose destructor ends the lock, while a failure closes it
 * before returning. RemoveLockFileIfFree relies on that inode check when it unlinks a name others
 * may be waiting on.
 */
#include "platform/base/FileLock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int RetryMs = 20;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString notAFile(const QString &path)
{
    return QStringLiteral("The lock file %1 is not a regular file (it is a folder, a link, a device or a pipe).")
        .arg(path);
}

} // namespace

std::unique_ptr<FileLock> FileLock::take(const QString &path, Mode mode, int waitMs, bool create,
                                         Outcome &outcome, QString &error)
{
    const QByteArray name = QFile::encodeName(path);
    // No link followed (a link to a device or a pipe) and no wait in open() (a pipe).
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(name.constData(), flags | (create ? O_CREAT : 0), 0644);
    // flock() needs no write access, so a lock file that can only be read still serves. A folder
    // opens this way too and is turned down by the fstat() check below.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EISDIR))
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // Kept at once, since the lstat() below may overwrite errno.
        const int failure = errno;
        struct stat there;
        if (::lstat(name.constData(), &there) == 0 && !S_ISREG(there.st_mode)) {
            outcome = Outcome::NotAFile;
            error = notAFile(path);
            return nullptr;
        }
        outcome = Outcome::Unavailable;
        error = QStringLiteral("The lock file %1 cannot be opened: %2").arg(path, systemError(failure));
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        outcome = Outcome::NotAFile;
        error = notAFile(path);
        return nullptr;
    }

    const int operation = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (::flock(fd, operation) == 0) {
            // A lock file removed while this waited for it (RemoveLockFileIfFree) guards
            // nothing any more: the lock is taken again on the file now under its name.
            struct stat now;
            if (::lstat(name.constData(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
                ::close(fd);
                // The retry gets only what is left of the wait: of 500 ms with 180 used, 320
                // remain. At 0 it still tries once.
                const int left = std::max(0, waitMs - int(waited.elapsed()));
                return take(path, mode, left, create, outcome, error);
            }
            outcome = Outcome::Taken;
            error.clear();
            return std::unique_ptr<FileLock>(new FileLock(path, fd));
        }
        const int failure = errno;
        if (failure == EINTR)
            continue;
        if (failure != EWOULDBLOCK) {
            ::close(fd);
            outcome = Outcome::Unavailable;
            error = QStringLiteral("The lock file %1 cannot be locked: %2").arg(path, systemError(failure));
            return nullptr;
        }
        // Checked after a failed try, so waitMs 0 means one try without sleeping. With 50 the
        // tries come at about 0, 20, 40 and 60 ms, the last one past the limit.
        if (waited.elapsed() >= waitMs)
            break;
        QThread::msleep(RetryMs);
    }
    ::close(fd);
    outcome = Outcome::Busy;
    error = QStringLiteral("Another program holds %1.").arg(path);
    return nullptr;
}

FileLock::~FileLock()
{
    // Closing the file ends the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}

void RemoveLockFileIfFree(const QString &path)
{
    FileLock::Outcome outcome = FileLock::Outcome::Busy;
    QString error;
    // A missing file is not created just to be removed. The lock is held until after the unlink,
    // so a waiter that gets it next finds the name gone or changed and starts over.
    const std::unique_ptr<FileLock> held = FileLock::take(path, FileLock::Mode::Exclusive, 0, false, outcome, error);
    if (held)
        ::unlink(QFile::encodeName(path).constData());
}

QString DatabaseLockPath(const QString &databasePath)
{
    return databasePath + QStringLiteral("-lock");
}
