#include "platform/base/SafeWrite.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace SafeWrite {

namespace {

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// A new file of a free hidden name beside `target` (besideName), made with the permissions a new
// file gets (newMode less the umask), or the target's own when it is there. The descriptor, or
// -1 with errno.
int makeBeside(const QString &target, QString &made, mode_t newMode)
{
    const QFileInfo info(target);
    struct stat was;
    const bool replacing = ::stat(QFile::encodeName(target).constData(), &was) == 0 && S_ISREG(was.st_mode);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = besideName(target);
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newMode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        if (replacing)
            (void)::fchmod(fd, was.st_mode & 07777);
        made = candidate;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// Both names reach one directory entry: alike but for letter case, in one folder, on a file
// system that folds case. A second link of the file under the new name (a file system that
// keeps case) is another entry: the file then has more than one link and the folder lists the
// new name as it is written.
bool sameEntry(const QString &from, const QString &to, const RenameCalls &calls)
{
    struct stat was;
    struct stat there;
    if (calls.lstat(QFile::encodeName(from).constData(), &was) != 0
        || calls.lstat(QFile::encodeName(to).constData(), &there) != 0)
        return false;
    return SafeWrite::sameEntry(from, to, was, there);
}

void syncFolders(const QString &from, const QString &to)
{
    const QString a = QFileInfo(from).absolutePath();
    const QString b = QFileInfo(to).absolutePath();
    // A failure here loses nothing the rename did not already have.
    (void)syncPath(b);
    if (a != b)
        (void)syncPath(a);
}

// The file takes the free name `to` and loses `from` with no rename at all: a second link, or
// where the disk keeps no links the whole file written under it; only then the old name goes.
int moveWithoutRename(const QString &from, const QString &to, const RenameCalls &calls)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (calls.link(source.constData(), target.constData()) != 0) {
        const int err = errno;
        if (err != EPERM && err != EOPNOTSUPP && err != EMLINK && err != ENOSYS)
            return err;
        if (const int copied = copyNoReplace(from, to, calls))
            return copied;
    }
    if (calls.unlink(source.constData()) != 0) {
        const int err = errno;
        (void)calls.unlink(target.constData());
        return err;
    }
    return 0;
}

} // namespace

// The entry takes its new spelling through a free name beside it: a rename between two
// spellings of one entry may do nothing or refuse, and removing the "old" name would remove the
// file.
int renameInPlace(const QString &from, const QString &to, const RenameCalls &calls)
{
    const QFileInfo info(from);
    QString between;
    for (int n = 0; n < 1000 && between.isEmpty(); ++n) {
        const QString candidate = info.absolutePath() + QStringLiteral("/.%1.renaming%2").arg(info.fileName()).arg(n);
        struct stat st;
        if (calls.lstat(QFile::encodeName(candidate).constData(), &st) != 0 && errno == ENOENT)
            between = candidate;
    }
    if (between.isEmpty())
        return EEXIST;
    if (const int err = moveWithoutRename(from, between, calls))
        return err;
    if (const int err = moveWithoutRename(between, to, calls)) {
        (void)moveWithoutRename(between, from, calls);
        return err;
    }
    return 0;
}

namespace {

int renameOnce(const QString &from, const QString &to, const RenameCalls &calls, bool inPlaceAllowed)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (calls.renameNoReplace(source.constData(), target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    int err = errno;
    if (err == EEXIST)
        return inPlaceAllowed && sameEntry(from, to, calls) ? renameInPlace(from, to, calls) : EEXIST;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP)
        return err;

    // No no-replace renames on this file system: the file takes the new name as a second link
    // (which never replaces a file), then the old name goes. The link is a new entry, so the
    // old name is never the file's last.
    if (calls.link(source.constData(), target.constData()) == 0) {
        if (calls.unlink(source.constData()) != 0) {
            err = errno;
            (void)calls.unlink(target.constData());
            return err;
        }
        return 0;
    }
    err = errno;
    if (err == EEXIST)
        return inPlaceAllowed && sameEntry(from, to, calls) ? renameInPlace(from, to, calls) : EEXIST;
    if (err != EPERM && err != EOPNOTSUPP && err != EMLINK && err != ENOSYS)
        return err;

    // No links either (a FAT stick): the whole file under the new name, then the old name goes.
    // A plain rename there may drop the entry and still fail, losing the file.
    struct stat st;
    if (calls.lstat(target.constData(), &st) == 0)
        return inPlaceAllowed && sameEntry(from, to, calls) ? renameInPlace(from, to, calls) : EEXIST;
    if (errno != ENOENT)
        return errno;
    if (const int copied = copyNoReplace(from, to, calls))
        return copied;
    if (calls.unlink(source.constData()) != 0) {
        err = errno;
        (void)calls.unlink(target.constData());
        return err;
    }
    return 0;
}

bool writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

bool sameEntry(const QString &from, const QString &to, const struct stat &was, const struct stat &there)
{
    const QFileInfo a(from);
    const QFileInfo b(to);
    if (a.absolutePath() != b.absolutePath() || a.fileName().compare(b.fileName(), Qt::CaseInsensitive) != 0)
        return false;
    const QStringList listed = QDir(b.absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    if (was.st_dev == there.st_dev && was.st_ino == there.st_ino)
        return was.st_nlink <= 1 || !listed.contains(b.fileName());
    // A disk that folds case may give each spelling an inode number of its own (a FUSE mount
    // of a camera card does): the names decide. The folder lists the old spelling and not the
    // new one, and both reach a file of the same kind and size.
    return (was.st_mode & S_IFMT) == (there.st_mode & S_IFMT) && was.st_size == there.st_size
        && listed.contains(a.fileName()) && !listed.contains(b.fileName());
}

// ---- replacing a file ---------------------------------------------------------------------

File::File(const QString &target)
    : m_target(target)
{
}

File::~File()
{
    cancel();
}

bool File::open(mode_t newMode)
{
    cancel();
    m_errno = 0;
    QString made;
    const int fd = makeBeside(m_target, made, newMode);
    if (fd < 0) {
        m_errno = errno;
        m_error = systemError(m_errno);
        return false;
    }
    m_made = true;
    m_tempPath = made;
    m_file.setFileName(made);
    if (!m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        m_error = m_file.errorString();
        cancel();
        return false;
    }
    m_error.clear();
    return true;
}

bool File::commit(Place place)
{
    m_existed = false;
    m_errno = 0;
    if (!m_made) {
        m_error = QStringLiteral("no file was written");
        return false;
    }
    const QString made = tempPath();
    QString problem;
    if (m_file.isOpen()) {
        // Buffered writes meet a full disk here: its errno is kept for the caller to word.
        errno = 0;
        if (!m_file.flush() || m_file.error() != QFileDevice::NoError) {
            m_errno = errno;
            problem = m_file.errorString();
        } else if (::fsync(m_file.handle()) != 0) {
            m_errno = errno;
            problem = systemError(m_errno);
        }
        m_file.close();
    }
    if (problem.isEmpty() && place == Place::Replace) {
        problem = replaceWith(made, m_target);
    } else if (problem.isEmpty()) {
        problem = syncPath(made);
        const int err = problem.isEmpty() ? renameNoReplace(made, m_target) : 0;
        if (err == EEXIST) {
            m_existed = true;
            cancel();
            return false;
        }
        if (err != 0)
            problem = systemError(err);
    }
    if (!problem.isEmpty()) {
        if (m_errno == 0)
            m_errno = errno;
        m_error = problem;
        cancel();
        return false;
    }
    m_made = false;
    return true;
}

void File::cancel()
{
    if (m_file.isOpen())
        m_file.close();
    if (m_made)
        (void)::unlink(QFile::encodeName(m_tempPath).constData());
    m_made = false;
}

QString writeWhole(const QString &target, const QByteArray &content, Place place, mode_t newMode)
{
    File file(target);
    if (!file.open(newMode))
        return file.errorString();
    if (file.device().write(content) != content.size()) {
        const QString why = file.device().errorString();
        file.cancel();
        return why;
    }
    if (file.commit(place) || file.existed())
        return QString();
    return file.errorString();
}

CopyResult copyFile(const QString &source, const QString &target, const WriteCall &write, QString *why)
{
    const auto failed = [why](CopyResult result, const QString &reason) {
        if (why)
            *why = reason;
        return result;
    };
    const auto full = [](int error, const QFileDevice &file) {
        return error == ENOSPC || file.error() == QFileDevice::ResourceError;
    };
    // The source is opened without waiting (a pipe with no writer would keep open() waiting)
    // and copied only when it is a regular file: a device (a link to /dev/zero) would be read
    // without end. A link is followed: the copy holds the file's contents, never the link.
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failed(CopyResult::Failed, systemError(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failed(CopyResult::Failed, QStringLiteral("not a regular file"));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile in;
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failed(CopyResult::Failed, in.errorString());
    }
    File out(target);
    if (!out.open())
        return failed(full(errno, out.device()) ? CopyResult::DiskFull : CopyResult::Failed, out.errorString());
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            return failed(CopyResult::Failed, in.errorString()); // the temporary file goes with `out`
        if (n == 0)
            break;
        int error = 0;
        errno = 0;
        const bool written = write ? write(out.device(), buffer, n, error) : out.device().write(buffer, n) == n;
        if (!written && !write)
            error = errno;
        if (!written) {
            const CopyResult result = full(error, out.device()) ? CopyResult::DiskFull : CopyResult::Failed;
            const QString reason = error != 0 ? systemError(error) : out.device().errorString();
            out.cancel();
            return failed(result, reason);
        }
    }
    if (out.commit())
        return CopyResult::Copied;
    return failed(full(out.errorNumber(), out.device()) ? CopyResult::DiskFull : CopyResult::Failed, out.errorString());
}

QString replaceWith(const QString &made, const QString &target)
{
    if (const QString why = syncPath(made); !why.isEmpty())
        return why;
    if (std::rename(QFile::encodeName(made).constData(), QFile::encodeName(target).constData()) != 0)
        return systemError(errno);
    // The rename reaches the disk with the folder; a failure here loses nothing already there.
    (void)syncFolderOf(target);
    return QString();
}

QString syncPath(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return systemError(errno);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    return rc == 0 ? QString() : systemError(err);
}

QString syncFolderOf(const QString &path)
{
    return syncPath(QFileInfo(path).absolutePath());
}

bool makePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::stat(native.constData(), &info) == 0)
        return S_ISDIR(info.st_mode);
    const QString parent = QFileInfo(path).path();
    if (parent != path && !makePrivateFolder(parent))
        return false;
    return ::mkdir(native.constData(), 0700) == 0 || errno == EEXIST;
}

// ---- renaming without replace ---------------------------------------------------------------

RenameCalls systemRenameCalls()
{
    RenameCalls calls;
    calls.link = [](const char *from, const char *to) { return ::link(from, to); };
    calls.renameNoReplace = [](const char *from, const char *to, unsigned flags) {
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
    };
    calls.lstat = [](const char *path, struct stat *st) { return ::lstat(path, st); };
    calls.unlink = [](const char *path) { return ::unlink(path); };
    calls.open = [](const char *path, int flags, mode_t mode) { return ::open(path, flags, mode); };
    calls.rename = [](const char *from, const char *to) { return ::rename(from, to); };
    return calls;
}

QString besideName(const QString &target, const char *kind)
{
    return QFileInfo(target).absolutePath()
        + QStringLiteral("/.mnemora-%1.%2").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')).arg(QLatin1String(kind));
}

bool isLeftover(const QString &fileName)
{
    static const QRegularExpression form(QStringLiteral(
        "^\\.(mnemora-[0-9a-f]{8}\\.(part|aside)|.+\\.[0-9a-f]{8}\\.part|.+\\.replaced[0-9]+)(-journal)?$"));
    return form.match(fileName).hasMatch();
}

namespace {

QStringList leftovers(const QString &folder, bool recursive, bool remove, qint64 before = 0)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!isLeftover(it.fileName()))
            continue;
        // Only a file of that name, never one reached through a link.
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (remove && qint64(st.st_mtime) >= before)
            continue;
        if (remove && ::unlink(QFile::encodeName(path).constData()) != 0)
            continue;
        found << path;
    }
    return found;
}

} // namespace

QStringList removeLeftovers(const QString &folder, bool recursive, qint64 before)
{
    return leftovers(folder, recursive, true, before);
}

QStringList leftoversIn(const QString &folder)
{
    return leftovers(folder, false, false);
}

bool there(const QString &path, const RenameCalls &calls)
{
    struct stat st;
    return calls.lstat(QFile::encodeName(path).constData(), &st) == 0;
}

namespace {

// The whole copy `made` takes the free name `to` in one step, never over a file there: a second
// link and the temporary name dropped, else (a disk without links, a FAT card) a rename once no
// file has the name. No no-replace rename is asked for: a FAT card's driver may drop the entry
// on one and still fail. 0 or the errno value (EEXIST: taken).
int takeName(const QByteArray &made, const QByteArray &to, const RenameCalls &calls)
{
    if (calls.link(made.constData(), to.constData()) == 0) {
        (void)calls.unlink(made.constData());
        return 0;
    }
    const int err = errno;
    if (err != EPERM && err != EOPNOTSUPP && err != EMLINK && err != ENOSYS)
        return err;
    struct stat st;
    if (calls.lstat(to.constData(), &st) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return calls.rename(made.constData(), to.constData()) == 0 ? 0 : errno;
}

} // namespace

int copyNoReplace(const QString &from, const QString &to, const RenameCalls &calls)
{
    const QByteArray target = QFile::encodeName(to);
    // Only a regular file is read, and without waiting (a pipe with no writer).
    const int in = calls.open(QFile::encodeName(from).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (in < 0)
        return errno;
    struct stat st;
    const int statErr = ::fstat(in, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (statErr != 0) {
        ::close(in);
        return statErr;
    }
    if (calls.lstat(target.constData(), &st) == 0) {
        ::close(in);
        return EEXIST;
    }
    (void)::fstat(in, &st);
    // Written under a temporary name of its own beside the new name, which it takes only once
    // whole: a run killed half way leaves nothing under the new name.
    QByteArray made;
    int out = -1;
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
        made = QFile::encodeName(besideName(to));
        out = calls.open(made.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return err;
    }
    int err = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = errno;
            break;
        }
        if (n == 0)
            break;
        if (!writeAll(out, buffer, n)) {
            err = errno ? errno : EIO;
            break;
        }
    }
    if (err == 0) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        (void)::futimens(out, times);
        if (::fsync(out) != 0)
            err = errno;
    }
    if (::close(out) != 0 && err == 0)
        err = errno;
    ::close(in);
    if (err == 0)
        err = takeName(made, target, calls);
    if (err != 0)
        (void)calls.unlink(made.constData());
    return err;
}

int renameNoReplace(const QString &from, const QString &to, const RenameCalls &calls)
{
    if (from == to)
        return 0;
    const int err = renameOnce(from, to, calls, true);
    if (err == 0)
        syncFolders(from, to);
    return err;
}

} // namespace SafeWrite
