/*
 * Walks one folder tree on a worker thread and passes each finished folder, with its admitted
 * files, through a bounded queue. run() records the album folder and the root's file system, then
 * walk() recurses and push() queues a folder once its sub-folders are done. The mutex guards the
 * queue, its file count, the stop and finished flags and the note; the visited set and album
 * identity belong to the worker. Whoever consumes the queue must keep calling take() or call
 * stop(), or a full queue holds the worker for good.
 */
#include "organise/ScanWalker.h"

#include "data/FileKinds.h"
#include "data/TextsAndPaths.h"
#include "platform/metadata/PictureMetadata.h"
#include "platform/devices/Volumes.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <new>

#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the folder on every way out.
struct DirHandle
{
    // Null when the folder could not be opened; walk() tests it before reading.
    DIR *dir = nullptr;
    explicit DirHandle(const QByteArray &path) : dir(opendir(path.constData())) {}
    ~DirHandle()
    {
        if (dir)
            closedir(dir);
    }
    // A copy would close the same handle twice.
    DirHandle(const DirHandle &) = delete;
    DirHandle &operator=(const DirHandle &) = delete;
};

QByteArray childPath(const QByteArray &folder, const char *name)
{
    QByteArray path = folder;
    // Only the root "/" already ends in a slash; a doubled one would upset the path comparisons in
    // walk().
    if (!path.endsWith('/'))
        path += '/';
    path += name;
    return path;
}

bool lessIgnoringCase(const QString &a, const QString &b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    // Names that differ only in case, such as "a.jpg" and "A.jpg", fall back to the exact
    // comparison, so their order is always the same.
    return c != 0 ? c < 0 : a < b;
}

} // namespace

ScanWalker::ScanWalker(Options options, std::function<void()> ready)
    : m_options(std::move(options)), m_ready(std::move(ready))
{
}

ScanWalker::~ScanWalker()
{
    // Stop must come before the join: the worker may be asleep in push() on a full queue.
    stop();
    if (m_thread.joinable())
        m_thread.join();
}

void ScanWalker::start()
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
}

void ScanWalker::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_room.notify_all();
}

void ScanWalker::waitFinished()
{
    if (m_thread.joinable())
        m_thread.join();
}

void ScanWalker::take(QList<ScanFolderBatch> &out, qsizetype maxFiles)
{
    {
        std::lock_guard lock(m_mutex);
        qsizetype files = 0;
        qsizetype n = 0;
        // The first folder is taken whatever its size, so a huge one cannot block the queue. With
        // maxFiles 100 and folders of 80 and 30 files, only the first goes; folders without files
        // cost nothing.
        while (n < m_queue.size() && (n == 0 || files + m_queue.at(n).Files.size() <= maxFiles)) {
            files += m_queue.at(n).Files.size();
            ++n;
        }
        for (qsizetype i = 0; i < n; ++i)
            out.append(std::move(m_queue[i]));
        m_queue.remove(0, n);
        m_queuedFiles -= files;
    }
    m_room.notify_all();
}

bool ScanWalker::hasQueued() const
{
    std::lock_guard lock(m_mutex);
    return !m_queue.isEmpty();
}

bool ScanWalker::finished() const
{
    // This can be true while folders are still queued, so a caller that wants them all must also
    // empty the queue.
    std::lock_guard lock(m_mutex);
    return m_finished;
}

QString ScanWalker::note() const
{
    std::lock_guard lock(m_mutex);
    return m_note;
}

bool ScanWalker::push(ScanFolderBatch &&batch)
{
    std::unique_lock lock(m_mutex);
    // A window that falls behind holds the walk back instead of letting the queue grow.
    m_room.wait(lock, [this] { return m_stop || m_queuedFiles < m_options.MaxQueuedFiles; });
    if (m_stop)
        return false;
    // The limit is tested before the folder is added, so one folder may overshoot it: 19999 queued
    // files plus 500 makes 20499.
    m_queuedFiles += batch.Files.size();
    m_queue.append(std::move(batch));
    // The callback runs without the lock, since it may call take() or hasQueued(), which lock the
    // same mutex.
    lock.unlock();
    m_ready();
    return true;
}

void ScanWalker::run()
{
    tzset();
    const QByteArray root = QFile::encodeName(m_options.Root);
    struct stat st {};
    if (!m_options.AlbumDir.isEmpty()) {
        m_albumPath = QFile::encodeName(m_options.AlbumDir);
        // Trailing slashes go, because walk() appends one of its own when it looks for folders
        // below the album.
        while (m_albumPath.size() > 1 && m_albumPath.endsWith('/'))
            m_albumPath.chop(1);
        if (stat(m_albumPath.constData(), &st) == 0) {
            m_haveAlbum = true;
            m_albumDevice = st.st_dev;
            m_albumInode = st.st_ino;
        }
    }
    // Kernel interfaces are never walked, even when named.
    if (lstat(root.constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && Volumes::fileSystemKind(m_options.Root) != Volumes::FileSystemKind::KernelInterface) {
        m_rootDevice = st.st_dev;
        m_visited.insert(DirId{static_cast<unsigned long>(st.st_dev), static_cast<unsigned long>(st.st_ino)});
        if (walk(root) == Step::Abandon) {
            std::lock_guard lock(m_mutex);
            m_note = QStringLiteral("Abandoning search...");
        }
    }
    {
        // The flag is set before the last callback, so whoever it wakes already sees the end.
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_ready();
}

// Depth first, with the folder itself queued last. Stop and Abandon pass up through every level at
// once; Continue also covers a folder that could not be opened.
ScanWalker::Step ScanWalker::walk(const QByteArray &folder)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stop)
            return Step::Stop;
    }
    try {
        QStringList subfolders;
        QList<ScanFile> files;
        {
            // This block closes the folder before the recursion below, so a deep tree does not
            // hold one open descriptor per level.
            DirHandle dir(folder);
            if (!dir.dir)
                return Step::Continue; // unreadable: passed over
            const int fd = dirfd(dir.dir);
            while (const dirent *entry = readdir(dir.dir)) {
                const char *name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                unsigned char type = entry->d_type;
                struct stat st {};
                bool haveStat = false;
                // Some file systems do not report the type in the entry. Whatever is neither
                // folder nor regular file is then labelled a link, since all such entries are
                // passed over alike.
                if (type == DT_UNKNOWN) {
                    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                        continue;
                    haveStat = true;
                    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
                }
                if (type == DT_DIR) {
                    subfolders.append(QFile::decodeName(name));
                } else if (type == DT_REG) {
                    // Hidden files stay out, as in the file list.
                    if (name[0] == '.')
                        continue;
                    const QString fileName = QFile::decodeName(name);
                    // The name is tested first, so refused files cost no stat and no metadata
                    // read.
                    if (!ScanAdmits(fileName, m_options.Kinds))
                        continue;
                    ScanFile file{fileName, {}, {}};
                    if (m_options.ReadDates) {
                        if (!haveStat && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                            continue;
                        // A picture is dated when it was taken, where it records that; a copy's
                        // time stamp is the copy's.
                        const QDateTime taken = FileKindOf(FileExtOf(fileName)) == KindPicture
                                                    ? PictureMetadata::takenAt(QFile::decodeName(childPath(folder, name)))
                                                    : QDateTime();
                        if (taken.isValid()) {
                            file.Date = taken.date();
                            file.Time = taken.time();
                            files.append(std::move(file));
                            continue;
                        }
                        // The time zone was read once when the walk began.
                        struct tm local {};
                        const time_t stamp = st.st_mtim.tv_sec;
                        if (localtime_r(&stamp, &local)) {
                            file.Date = QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
                            // tm_sec may be 60 in a leap second, which QTime would reject.
                            file.Time = QTime(local.tm_hour, local.tm_min, qMin(local.tm_sec, 59));
                        } else {
                            // A stamp beyond the calendar: the file is dated today.
                            const QDateTime now = QDateTime::currentDateTime();
                            file.Date = now.date();
                            file.Time = QTime(now.time().hour(), now.time().minute(), now.time().second());
                        }
                    } else {
                        DateFromCameraName(fileName, file.Date, file.Time);
                    }
                    files.append(std::move(file));
                }
                // Links, pipes, sockets and devices are passed over.
            }
        }
        std::sort(subfolders.begin(), subfolders.end(), lessIgnoringCase);
        std::sort(files.begin(), files.end(),
                  [](const ScanFile &a, const ScanFile &b) { return lessIgnoringCase(a.Name, b.Name); });

        for (qsizetype n = subfolders.size(); n > 0; --n) {
            {
                std::lock_guard lock(m_mutex);
                if (m_stop)
                    return Step::Stop;
            }
            const QByteArray sub = childPath(folder, QFile::encodeName(subfolders.at(n - 1)).constData());
            if (!ScanEntersFolder(QFile::decodeName(sub), m_options.Rules))
                continue;
            struct stat st {};
            // Looked at afresh, because the entry may have gone or become a link since the folder
            // was read.
            if (lstat(sub.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
                continue;
            if (static_cast<unsigned long>(st.st_dev) != m_rootDevice)
                continue; // another file system: it has a box of its own, or is no volume
            // The album folder is passed over; the walk goes on with the level.
            if (m_haveAlbum && static_cast<unsigned long>(st.st_dev) == m_albumDevice
                && static_cast<unsigned long>(st.st_ino) == m_albumInode)
                continue;
            // The path test still holds when the album could not be read above. The added "/"
            // keeps a neighbour such as "/albums" in the walk when the album is "/album".
            if (!m_albumPath.isEmpty() && (sub == m_albumPath || sub.startsWith(m_albumPath + '/')))
                continue;
            // insert() reports false for a folder already seen, which ends any loop or second
            // route to it.
            if (!m_visited.insert(DirId{static_cast<unsigned long>(st.st_dev), static_cast<unsigned long>(st.st_ino)})
                     .second)
                continue;
            const Step step = walk(sub);
            if (step != Step::Continue)
                return step;
        }

        ScanFolderBatch batch;
        batch.Folder = QFile::decodeName(folder);
        if (batch.Folder.size() > 1 && batch.Folder.endsWith(QLatin1Char('/')))
            batch.Folder.chop(1);
        batch.Files = std::move(files);
        // A folder without admitted files is queued too; a refused push means stop() was called.
        return push(std::move(batch)) ? Step::Continue : Step::Stop;
    } catch (const std::bad_alloc &) {
        return Step::Abandon;
    }
}
