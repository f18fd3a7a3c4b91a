#include "platform/picture/DecodedCache.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <optional>

#include <atomic>
#include <future>
#include <list>
#include <memory>

#include <sys/stat.h>

namespace DecodedCache {

namespace {

constexpr qint64 kDefaultLimit = 128LL * 1024 * 1024;

struct Entry
{
    QString key;
    QImage image;
    qint64 bytes = 0;
    bool isPrivate = false; // of a protected album: dropped by forgetPrivate()
    bool scaled = false;    // the early picture scaled to the entry's size, not decoded at it
};

// The picture decoded early, and the file as it was when its decode began (its entry name
// without a size).
struct EarlyPicture
{
    QImage image;
    QString file;
};

struct Early
{
    QString path;
    int page = 0;
    QSize box;
    std::shared_future<EarlyPicture> picture;
    std::function<void()> taken; // run once a decode() not private took it
};

struct Cache
{
    QMutex lock;
    std::optional<Early> early;
    std::list<Entry> order; // the most recently used first
    QHash<QString, std::list<Entry>::iterator> index;
    QSet<QString> queued; // decodes ahead not yet done, by what they were asked for
    // Decodes under way, by entry name: a second asker of the same picture takes that one's.
    QHash<QString, std::shared_future<QImage>> underway;
    qint64 held = 0;
    qint64 limit = kDefaultLimit;
    // Bumped by forgetPrivate(): a private picture whose decode began before is not kept.
    quint64 privateEpoch = 0;
    // The picture decoded early that a decode() took as it was made (not scaled), by its key.
    qint64 earlyTaken = 0;
    std::atomic<int> decodes{0};
    QThreadPool ahead;
    QThreadPool now; // the page on its way to the screen: every core
    QThreadPool earlyWorker; // of its own: a decode waiting for it never holds up its start

    Cache()
    {
        // The next page's pictures, a few at once, behind the page on show (low priority).
        ahead.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
        ahead.setThreadPriority(QThread::LowPriority);
        now.setMaxThreadCount(std::max(QThread::idealThreadCount(), 1));
        earlyWorker.setMaxThreadCount(1);
    }
    ~Cache()
    {
        now.clear();
        now.waitForDone();
        ahead.clear();
        ahead.waitForDone();
        earlyWorker.waitForDone();
    }

    void evict()
    {
        while (held > limit && !order.empty()) {
            held -= order.back().bytes;
            index.remove(order.back().key);
            order.pop_back();
        }
    }
};

Cache &cache()
{
    static Cache c;
    return c;
}

// The entry's name: what was asked for and the file as info tells it is (its size, modification
// and status change times, device and inode).
QString keyOf(const QString &path, int page, QSize target, const struct stat &info)
{
    return path + QLatin1Char('\n')
        + QStringLiteral("%1 %2x%3 %4 %5.%6")
              .arg(page)
              .arg(target.width())
              .arg(target.height())
              .arg(qint64(info.st_size))
              .arg(qint64(info.st_mtim.tv_sec))
              .arg(qint64(info.st_mtim.tv_nsec))
        + QStringLiteral(" %1.%2 %3:%4")
              .arg(qint64(info.st_ctim.tv_sec))
              .arg(qint64(info.st_ctim.tv_nsec))
              .arg(quint64(info.st_dev))
              .arg(quint64(info.st_ino));
}

// The same for the file as it is now; empty where it cannot be read as a regular file (nothing
// is kept then).
QString keyOf(const QString &path, int page, QSize target)
{
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return QString();
    return keyOf(path, page, target, info);
}

QImage lookup(const QString &key, bool isPrivate)
{
    Cache &c = cache();
    QMutexLocker hold(&c.lock);
    const auto it = c.index.constFind(key);
    if (it == c.index.cend())
        return QImage();
    c.order.splice(c.order.begin(), c.order, it.value());
    if (isPrivate)
        it.value()->isPrivate = true;
    return it.value()->image;
}

quint64 privateEpoch()
{
    QMutexLocker hold(&cache().lock);
    return cache().privateEpoch;
}

// The moment the work running on this thread was asked for (runAhead, runNow), as
// privateEpoch() counted it then: a decode() it makes counts from there, not from its start.
thread_local std::optional<quint64> workAskedAt;

// Runs work as asked for at askedAt.
void runAskedAt(quint64 askedAt, const std::function<void()> &work)
{
    workAskedAt = askedAt;
    const auto reset = qScopeGuard([] { workAskedAt.reset(); });
    work();
}

// Keeps the picture; a private one only when nothing forgot the private pictures since its
// decode began (epoch).
void keep(const QString &key, const QImage &image, bool isPrivate, quint64 epoch, bool scaled = false)
{
    if (key.isEmpty() || image.isNull())
        return;
    Cache &c = cache();
    const qint64 bytes = image.sizeInBytes();
    QMutexLocker hold(&c.lock);
    if (bytes > c.limit || (isPrivate && epoch != c.privateEpoch))
        return;
    const auto it = c.index.constFind(key);
    if (it != c.index.cend()) {
        c.held -= it.value()->bytes;
        c.order.erase(it.value());
        c.index.erase(it);
    }
    c.order.push_front(Entry{key, image, bytes, isPrivate, scaled});
    c.index.insert(key, c.order.begin());
    c.held += bytes;
    c.evict();
}

// The early picture of path, scaled to target (then scaled is set), when it is of the file as
// it is now and at least that large; it is handed out once. Waits while it is being made, unless
// target is larger than it may be (then it is dropped).
QImage fromEarly(const QString &path, int page, QSize target, bool &scaled, bool isPrivate)
{
    Cache &c = cache();
    std::shared_future<EarlyPicture> picture;
    std::function<void()> taken;
    {
        QMutexLocker hold(&c.lock);
        if (!c.early || c.early->path != path || c.early->page != page)
            return QImage();
        if (target.width() > c.early->box.width() || target.height() > c.early->box.height()) {
            c.early.reset();
            return QImage();
        }
        picture = c.early->picture;
        taken = c.early->taken;
    }
    const EarlyPicture &made = picture.get();
    {
        QMutexLocker hold(&c.lock);
        if (c.early && c.early->path == path && c.early->page == page)
            c.early.reset();
    }
    if (made.image.isNull() || made.image.width() < target.width() || made.image.height() < target.height()
        || made.file.isEmpty() || made.file != keyOf(path, page, QSize()))
        return QImage();
    if (taken && !isPrivate)
        runAhead(QStringLiteral("early picture taken"), std::move(taken));
    scaled = made.image.size() != target;
    if (scaled)
        return made.image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QMutexLocker hold(&c.lock);
    c.earlyTaken = made.image.cacheKey();
    return made.image;
}

// askedAt: when the picture was asked for (privateAsk()); a private picture asked for before a
// forgetPrivate() is not kept, however late its decode began.
QImage decodeKept(const QString &key, const std::function<QImage()> &decoder, bool isPrivate, quint64 askedAt,
                  const QString &path = QString(), int page = 0, QSize target = QSize())
{
    const quint64 epoch = askedAt;
    if (!key.isEmpty()) {
        const QImage held = lookup(key, isPrivate);
        if (!held.isNull())
            return held;
        if (!path.isEmpty()) {
            bool scaled = false;
            const QImage early = fromEarly(path, page, target, scaled, isPrivate);
            if (!early.isNull()) {
                keep(key, early, isPrivate, epoch, scaled);
                return early;
            }
        }
    }
    // One decode of a picture at a time: a view asking for the picture being decoded ahead for
    // it waits for that decode instead of reading the file a second time beside it.
    std::promise<QImage> made;
    bool mine = false;
    if (!key.isEmpty()) {
        std::shared_future<QImage> theirs;
        {
            Cache &c = cache();
            QMutexLocker hold(&c.lock);
            const auto it = c.underway.constFind(key);
            if (it != c.underway.cend()) {
                theirs = it.value();
            } else {
                c.underway.insert(key, made.get_future().share());
                mine = true;
            }
        }
        if (theirs.valid()) {
            const QImage image = theirs.get();
            if (!image.isNull()) {
                if (isPrivate)
                    keep(key, image, true, epoch);
                return image;
            }
            // That decode was stopped before it gave a picture: this one reads the file itself.
        }
    }
    const auto finish = [&](const QImage &image) {
        if (!mine)
            return;
        {
            Cache &c = cache();
            QMutexLocker hold(&c.lock);
            c.underway.remove(key);
        }
        made.set_value(image);
    };
    QImage image;
    try {
        image = decoder();
    } catch (...) {
        finish(QImage());
        throw;
    }
    // A decode stopped for a newer one (a view resized on its way to the screen) gave nothing.
    if (!image.isNull())
        ++cache().decodes;
    keep(key, image, isPrivate, epoch);
    finish(image);
    return image;
}

} // namespace

quint64 privateAsk()
{
    return workAskedAt ? *workAskedAt : privateEpoch();
}

QImage decode(const QString &path, int page, QSize target, const std::function<QImage()> &decoder, bool privateFile,
              std::optional<quint64> askedAt)
{
    return decodeKept(keyOf(path, page, target), decoder, privateFile, askedAt ? *askedAt : privateAsk(), path, page,
                      target);
}

void decodeEarly(const QString &path, int page, QSize box, const std::function<QImage()> &decoder,
                 std::function<void()> taken)
{
    if (path.isEmpty() || box.isEmpty() || !decoder)
        return;
    auto task = std::make_shared<std::packaged_task<EarlyPicture()>>([path, page, decoder] {
        EarlyPicture made;
        made.file = keyOf(path, page, QSize());
        if (!made.file.isEmpty())
            made.image = decoder();
        if (!made.image.isNull())
            ++cache().decodes;
        return made;
    });
    Cache &c = cache();
    {
        QMutexLocker hold(&c.lock);
        c.early = Early{path, page, box, task->get_future().share(), std::move(taken)};
    }
    c.earlyWorker.start([task] { (*task)(); });
}

void dropEarly()
{
    Cache &c = cache();
    QMutexLocker hold(&c.lock);
    c.early.reset();
}

bool decodingEarly(const QString &path, int page)
{
    Cache &c = cache();
    QMutexLocker hold(&c.lock);
    return c.early && c.early->path == path && c.early->page == page;
}

void decodeAhead(const QString &path, int page, QSize target, const std::function<QImage()> &decoder,
                 bool privateFile)
{
    if (path.isEmpty() || target.isEmpty())
        return;
    Cache &c = cache();
    const QString asked = path + QLatin1Char('\n') + QStringLiteral("%1 %2x%3").arg(page).arg(target.width()).arg(target.height());
    {
        QMutexLocker hold(&c.lock);
        if (c.queued.contains(asked))
            return;
        c.queued.insert(asked);
    }
    c.ahead.start([path, page, target, decoder, asked, privateFile, askedAt = privateAsk()] {
        decodeKept(keyOf(path, page, target), decoder, privateFile, askedAt);
        Cache &c = cache();
        QMutexLocker hold(&c.lock);
        c.queued.remove(asked);
    });
}

void runAhead(const QString &name, std::function<void()> work)
{
    Cache &c = cache();
    const QString asked = QStringLiteral("run\n") + name;
    {
        QMutexLocker hold(&c.lock);
        if (c.queued.contains(asked))
            return;
        c.queued.insert(asked);
    }
    c.ahead.start([work = std::move(work), asked, askedAt = privateAsk()] {
        runAskedAt(askedAt, work);
        Cache &c = cache();
        QMutexLocker hold(&c.lock);
        c.queued.remove(asked);
    });
}

void runNow(std::function<void()> work)
{
    if (work)
        cache().now.start([work = std::move(work), askedAt = privateAsk()] { runAskedAt(askedAt, work); });
}

void dropNow()
{
    cache().now.clear();
}

void waitForAhead()
{
    cache().earlyWorker.waitForDone();
    cache().now.waitForDone();
    cache().ahead.waitForDone();
}

qint64 heldBytes()
{
    QMutexLocker hold(&cache().lock);
    return cache().held;
}

int heldPictures()
{
    QMutexLocker hold(&cache().lock);
    return int(cache().order.size());
}

void setLimit(qint64 bytes)
{
    Cache &c = cache();
    QMutexLocker hold(&c.lock);
    c.limit = std::max<qint64>(bytes, 0);
    c.evict();
}

qint64 limit()
{
    QMutexLocker hold(&cache().lock);
    return cache().limit;
}

void clear()
{
    Cache &c = cache();
    QMutexLocker hold(&c.lock);
    c.early.reset();
    c.order.clear();
    c.index.clear();
    c.held = 0;
}

void forgetPrivate()
{
    Cache &c = cache();
    QMutexLocker hold(&c.lock);
    ++c.privateEpoch;
    for (auto it = c.order.begin(); it != c.order.end();) {
        if (it->isPrivate) {
            c.held -= it->bytes;
            c.index.remove(it->key);
            it = c.order.erase(it);
        } else {
            ++it;
        }
    }
}

bool holds(const QString &path)
{
    Cache &c = cache();
    const QString prefix = path + QLatin1Char('\n');
    QMutexLocker hold(&c.lock);
    if (c.early && c.early->path == path)
        return true;
    for (const Entry &entry : c.order) {
        if (entry.key.startsWith(prefix))
            return true;
    }
    return false;
}

bool isDecodeOf(const QImage &image, const QString &path, int page, const struct stat &info)
{
    if (image.isNull() || path.isEmpty())
        return false;
    const QString key = keyOf(path, page, image.size(), info);
    Cache &c = cache();
    QMutexLocker hold(&c.lock);
    const auto it = c.index.constFind(key);
    return it != c.index.cend() && !it.value()->scaled && it.value()->image.cacheKey() == image.cacheKey();
}

bool takenEarly(const QImage &image)
{
    Cache &c = cache();
    QMutexLocker hold(&c.lock);
    return !image.isNull() && c.earlyTaken == image.cacheKey();
}

int decodes()
{
    return cache().decodes.load();
}

} // namespace DecodedCache
