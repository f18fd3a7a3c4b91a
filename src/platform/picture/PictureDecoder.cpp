#include "platform/picture/PictureDecoder.h"

#include "platform/picture/JpegScaled.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PictureDecoder {

namespace {

std::atomic<int> g_uiDecodes{0};

QMutex g_watchLock;
std::shared_ptr<const DecodeWatch> g_watch;
std::shared_ptr<const DecodeWatch> g_headerWatch;
std::shared_ptr<const DecodeWatch> g_madeWatch;

std::atomic<int> g_timeLimitMs{10000};

QString fileNameOf(const QImageReader &reader)
{
    const QVariant path = reader.device() ? reader.device()->property("picturePath") : QVariant();
    return path.isValid() ? path.toString() : reader.fileName();
}

void tell(const std::shared_ptr<const DecodeWatch> &which, const QString &path, const QSize &size)
{
    std::shared_ptr<const DecodeWatch> watch;
    {
        QMutexLocker lock(&g_watchLock);
        watch = which;
    }
    if (watch && *watch)
        (*watch)(path, size);
}

void tellHeaderWatch(const QString &path)
{
    tell(g_headerWatch, path, QSize());
}

void tellWatch(const QImageReader &reader)
{
    tell(g_watch, fileNameOf(reader), reader.scaledSize());
}

QImage readPage(QImageReader &reader, int page)
{
    tellWatch(reader);
    if (page > 0 && !reader.jumpToImage(page)) {
        // Readers without random access (GIF) step through the frames.
        QImage frame;
        for (int i = 0; i <= page; ++i) {
            frame = reader.read();
            if (frame.isNull())
                return frame;
        }
        return frame;
    }
    return reader.read();
}

bool onUiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The workers of header reads and time-limited decodes, apart from the shared pool: a read that
// hangs keeps one of them, never a worker the rest of the program waits for.
QThreadPool &readers()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        made->setExpiryTimeout(30000);
        return made;
    }();
    return *pool;
}

} // namespace

// A regular file read unbuffered, whose reads fail once the cancel flag is set.
class PictureFile::Device : public QIODevice
{
public:
    Device(const QString &path, CancelFlag cancel)
        : m_cancel(std::move(cancel))
    {
        setProperty("picturePath", path);
    }

    // Opens the file without waiting (a pipe with no writer would keep open() waiting) and
    // keeps it only when it is a regular file.
    QString openRegular(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return QStringLiteral("File not found: ") + path;
        struct stat info = {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return QStringLiteral("Not a regular file: ") + path;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (!m_file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return QStringLiteral("File not found: ") + path;
        }
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        return QString();
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_file.size(); }
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && m_file.seek(pos); }

protected:
    qint64 readData(char *data, qint64 most) override
    {
        if (m_cancel && m_cancel->load()) {
            m_cut = true;
            return -1;
        }
        return m_file.read(data, most);
    }
    qint64 writeData(const char *, qint64) override { return -1; }

public:
    bool cut() const { return m_cut; }

private:
    CancelFlag m_cancel;
    bool m_cut = false;
    QFile m_file;
};

QByteArray formatForName(const QString &path)
{
    QString ext = QFileInfo(path).fileName();
    const qsizetype dot = ext.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QByteArray();
    ext = ext.mid(dot + 1).toLower();
    if (ext == QLatin1String("@@jpg")) // the cover picture of a sound
        return "jpeg";
    static const QHash<QString, QByteArray> kinds{
        {QStringLiteral("jpg"), "jpeg"}, {QStringLiteral("jpeg"), "jpeg"}, {QStringLiteral("jpe"), "jpeg"},
        {QStringLiteral("png"), "png"},  {QStringLiteral("gif"), "gif"},   {QStringLiteral("bmp"), "bmp"},
        {QStringLiteral("dib"), "bmp"},  {QStringLiteral("rle"), "bmp"},   {QStringLiteral("ico"), "ico"},
        {QStringLiteral("tif"), "tiff"}, {QStringLiteral("tiff"), "tiff"}, {QStringLiteral("pcx"), "pcx"},
        {QStringLiteral("dcx"), "dcx"},  {QStringLiteral("tga"), "tga"},
    };
    return kinds.value(ext);
}

PictureFile::PictureFile(const QString &path, CancelFlag cancel)
    : m_path(path)
{
    const QByteArray format = formatForName(path);
    if (format.isEmpty()) {
        m_error = QStringLiteral("Not a picture of a kind this program shows: ") + QFileInfo(path).fileName();
        return;
    }
    m_device = std::make_unique<Device>(path, std::move(cancel));
    m_error = m_device->openRegular(path);
    if (!m_error.isEmpty())
        return;
    m_reader.setDecideFormatFromContent(false);
    m_reader.setAutoDetectImageFormat(false);
    m_reader.setFormat(format);
    m_reader.setDevice(m_device.get());
}

PictureFile::~PictureFile()
{
    m_reader.setDevice(nullptr);
}

QByteArray PictureFile::head(qint64 most)
{
    if (!m_device || !m_error.isEmpty() || most <= 0)
        return QByteArray();
    QByteArray bytes = m_device->read(most);
    m_device->seek(0);
    return bytes;
}

QByteArray PictureFile::bytesAt(qint64 offset, qint64 size)
{
    if (!m_device || !m_error.isEmpty() || offset < 0 || size <= 0)
        return QByteArray();
    const qint64 at = m_device->pos();
    QByteArray bytes;
    if (offset < m_device->size() && m_device->seek(offset))
        bytes = m_device->read(std::min(size, m_device->size() - offset));
    m_device->seek(at);
    return bytes;
}

bool PictureFile::cutShort() const
{
    return m_device && m_device->cut();
}

QString PictureFile::errorString() const
{
    if (!m_error.isEmpty())
        return m_error;
    if (cutShort())
        return QStringLiteral("The picture's file was not read to its end: ") + m_path;
    return m_reader.errorString();
}

int timeLimitMs()
{
    return g_timeLimitMs.load();
}

void setTimeLimitMs(int ms)
{
    g_timeLimitMs.store(std::max(ms, 1));
}

namespace {

// How long the window's thread blocks for a read before it lets its events run: most headers
// arrive within it, so a fast read behaves as a plain call and only a slow one nests a loop.
constexpr int QuickReadMs = 8;

using Clock = std::chrono::steady_clock;

// Off the window's thread: waits for the read to begin on a reader (its turn comes once the reads
// before it end, each within the limit), then at most the limit for its end. The limit bounds
// the read itself: a read queued past it behind others on a busy machine would otherwise begin
// with its reads cut and read nothing of its file.
template <typename Shared>
void waitFromStart(Shared &shared, std::unique_lock<std::mutex> &lock, int limit)
{
    shared.done.wait(lock, [&] { return shared.started.has_value(); });
    shared.done.wait_until(lock, *shared.started + std::chrono::milliseconds(limit),
                           [&] { return shared.result.has_value(); });
}

// Set on the readers' own threads: a read asked for there waits no turn behind the others (the
// thread asking would hold a reader while it waits for one), only the limit.
thread_local bool t_onReader = false;

// The worker's side: says the read has begun.
template <typename Shared>
void tellStarted(Shared &shared)
{
    t_onReader = true;
    std::lock_guard<std::mutex> lock(shared.lock);
    shared.started = Clock::now();
    shared.done.notify_all();
}

// The time a read begun at started has left of the limit; the whole limit while it still waits
// for a reader: the limit bounds the read's own time, never its wait behind the others.
std::chrono::milliseconds leftOfLimit(const std::optional<Clock::time_point> &started)
{
    const std::chrono::milliseconds limit(timeLimitMs());
    if (!started)
        return limit;
    return std::min(limit, std::chrono::ceil<std::chrono::milliseconds>(*started + limit - Clock::now()));
}

// Lets events run on the window's thread until the read is done or its limit passes (counted
// from the read's start on a reader, as off the window's thread: a read queued behind others
// on a busy machine is waited for until its turn comes); the worker wakes the loop by a queued
// post. Objects deleted later (deleteLater) before the wait stay until control returns to their
// own loop, so the caller's window outlives the wait.
template <typename Shared>
void waitWithEventsRunning(const std::shared_ptr<Shared> &shared,
                           QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents)
{
    QEventLoop loop;
    std::chrono::milliseconds left;
    {
        std::lock_guard<std::mutex> lock(shared->lock);
        if (shared->result.has_value())
            return;
        shared->loop = &loop;
        left = leftOfLimit(shared->started);
    }
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        std::chrono::milliseconds more(0);
        {
            std::lock_guard<std::mutex> lock(shared->lock);
            if (!shared->result.has_value())
                more = leftOfLimit(shared->started);
        }
        if (more.count() > 0)
            deadline.start(int(more.count())); // still waiting for a reader, or within its time
        else
            loop.quit();
    });
    deadline.start(int(std::max<std::chrono::milliseconds::rep>(left.count(), 1)));
    loop.exec(flags);
    std::lock_guard<std::mutex> lock(shared->lock);
    shared->loop = nullptr;
}

template <typename T>
std::optional<T> runOnReader(const std::function<T(const CancelFlag &)> &job,
                             QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents)
{
    struct Shared
    {
        std::mutex lock;
        std::condition_variable done;
        std::optional<T> result;
        std::optional<Clock::time_point> started; // when a reader began the read
        QEventLoop *loop = nullptr; // the window's wait, touched under the lock
    };
    auto shared = std::make_shared<Shared>();
    auto cancel = std::make_shared<std::atomic_bool>(false);
    readers().start([shared, cancel, job] {
        tellStarted(*shared);
        // A read given up before it began is not made: no one takes its result, and every read
        // of its file would fail.
        T result = cancel->load() ? T() : job(cancel);
        std::lock_guard<std::mutex> lock(shared->lock);
        shared->result = std::move(result);
        shared->done.notify_all();
        if (shared->loop)
            QMetaObject::invokeMethod(shared->loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    const int limit = timeLimitMs();
    const bool window = onUiThread();
    {
        std::unique_lock<std::mutex> lock(shared->lock);
        if (!window && !t_onReader)
            waitFromStart(*shared, lock, limit);
        else if (shared->done.wait_for(lock, std::chrono::milliseconds(window ? std::min(QuickReadMs, limit) : limit),
                                       [&] { return shared->result.has_value(); }))
            return std::move(shared->result);
    }
    // The window's thread never waits on a decoder: its events run until the read is done.
    if (window)
        waitWithEventsRunning(shared, flags);
    std::lock_guard<std::mutex> lock(shared->lock);
    if (!shared->result.has_value()) {
        cancel->store(true);
        return std::nullopt;
    }
    return std::move(shared->result);
}

// A read whose end the window's thread does not wait for: the worker hands its result to a
// courier living on the window's thread, which calls the caller's continuation there, or calls it
// with nothing once the time limit passes first (the read is then told to stop). The courier
// calls nothing once the context it was given is gone, and goes itself after its one call.
template <typename T>
class Courier : public QObject
{
public:
    struct Shared
    {
        std::mutex lock;
        std::condition_variable done;
        std::optional<T> result;
        std::optional<Clock::time_point> started; // when a reader began the read
        Courier *courier = nullptr; // set while a late result is awaited, touched under the lock
    };

    Courier(std::shared_ptr<Shared> shared, CancelFlag cancel, QObject *context,
            std::function<void(std::optional<T>)> done, int remainingMs)
        : QObject(QCoreApplication::instance())
        , m_shared(std::move(shared))
        , m_cancel(std::move(cancel))
        , m_context(context)
        , m_done(std::move(done))
    {
        m_deadline.setSingleShot(true);
        QObject::connect(&m_deadline, &QTimer::timeout, this, [this] { deadlinePassed(); });
        m_deadline.start(std::max(remainingMs, 1));
    }

    ~Courier() override
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        if (m_shared->courier == this)
            m_shared->courier = nullptr;
    }

    // The limit counts from the read's start on a reader: a read still waiting for one, or within
    // its time, is waited for on.
    void deadlinePassed()
    {
        std::chrono::milliseconds left(0);
        {
            std::lock_guard<std::mutex> lock(m_shared->lock);
            if (!m_shared->result) {
                left = m_shared->started
                           ? std::chrono::ceil<std::chrono::milliseconds>(
                                 *m_shared->started + std::chrono::milliseconds(timeLimitMs()) - Clock::now())
                           : std::chrono::milliseconds(timeLimitMs());
            }
        }
        if (left.count() > 0) {
            m_deadline.start(int(left.count()));
            return;
        }
        deliver();
    }

    // Called on the window's thread: the result when there is one, else the limit has passed.
    void deliver()
    {
        std::optional<T> result;
        {
            std::lock_guard<std::mutex> lock(m_shared->lock);
            if (m_shared->courier != this)
                return; // delivered already
            m_shared->courier = nullptr;
            result = std::move(m_shared->result);
        }
        m_deadline.stop();
        if (!result)
            m_cancel->store(true);
        const QPointer<QObject> context = m_context;
        const std::function<void(std::optional<T>)> done = std::move(m_done);
        deleteLater();
        if (context && done)
            done(std::move(result));
    }

private:
    std::shared_ptr<Shared> m_shared;
    CancelFlag m_cancel;
    QPointer<QObject> m_context;
    std::function<void(std::optional<T>)> m_done;
    QTimer m_deadline;
};

template <typename T>
void runOnReaderThen(const std::function<T(const CancelFlag &)> &job, QObject *context,
                     std::function<void(std::optional<T>)> done)
{
    using Shared = typename Courier<T>::Shared;
    auto shared = std::make_shared<Shared>();
    auto cancel = std::make_shared<std::atomic_bool>(false);
    readers().start([shared, cancel, job] {
        tellStarted(*shared);
        // A read given up before it began is not made: no one takes its result, and every read
        // of its file would fail.
        T result = cancel->load() ? T() : job(cancel);
        std::lock_guard<std::mutex> lock(shared->lock);
        shared->result = std::move(result);
        shared->done.notify_all();
        if (Courier<T> *courier = shared->courier)
            QMetaObject::invokeMethod(courier, [courier] { courier->deliver(); }, Qt::QueuedConnection);
    });
    const int limit = timeLimitMs();
    const bool window = onUiThread();
    QElapsedTimer clock;
    clock.start();
    {
        std::unique_lock<std::mutex> lock(shared->lock);
        if (!window && !t_onReader)
            waitFromStart(*shared, lock, limit);
        if (!window
            || shared->done.wait_for(lock, std::chrono::milliseconds(window ? std::min(QuickReadMs, limit) : limit),
                                     [&] { return shared->result.has_value(); })) {
            std::optional<T> result = std::move(shared->result);
            lock.unlock();
            if (!result)
                cancel->store(true);
            done(std::move(result));
            return;
        }
        // The courier is made and registered under the lock: the worker's end either comes
        // before (and was taken above) or finds the courier to post to.
        shared->courier = new Courier<T>(shared, cancel, context, std::move(done), int(limit - clock.elapsed()));
    }
}

} // namespace

namespace {

// The pixel format the file's decoder names, or Format_Invalid: a decoder reading a damaged file
// can answer with a value that is no format at all, which must never index the format tables.
QImage::Format pixelFormatOf(QImageReader &reader)
{
    const int raw = int(reader.imageFormat());
    return raw > int(QImage::Format_Invalid) && raw < int(QImage::NImageFormats) ? QImage::Format(raw)
                                                                                  : QImage::Format_Invalid;
}

} // namespace

Header readHeader(const QString &path, int page, const CancelFlag &cancel)
{
    Header header;
    tellHeaderWatch(path);
    PictureFile file(path, cancel);
    QImageReader &reader = file.reader();
    reader.setAutoTransform(false);
    if (!file.isOpen() || !reader.canRead()) {
        header.error = QStringLiteral("Invalid picture: ") + file.errorString();
        return header;
    }
    if (page > 0)
        reader.jumpToImage(page); // readers without random access (GIF) tell the first page's
    QSize size = uprightSize(reader);
    header.format = pixelFormatOf(reader);
    if (!size.isValid()) {
        // A format that tells its size only by decoding: decoded here, on the worker, within the
        // allocation limit.
        const QImage image = readUpright(reader, page);
        if (image.isNull() || file.cutShort()) {
            header.error = QStringLiteral("Invalid picture: ") + file.errorString();
            return header;
        }
        size = image.size();
        header.format = image.format();
    }
    if (overLimit(reader, size)) {
        header.error = QStringLiteral("Cannot be shown: the picture is too big (%1 x %2 pixels).")
                           .arg(size.width())
                           .arg(size.height());
        return header;
    }
    header.size = size;
    header.ok = true;
    return header;
}

std::optional<Header> readHeaderWithinLimit(const QString &path, int page)
{
    return runOnReader<Header>([path, page](const CancelFlag &cancel) { return readHeader(path, page, cancel); });
}

void readHeaderThen(const QString &path, int page, QObject *context, std::function<void(std::optional<Header>)> done)
{
    runOnReaderThen<Header>([path, page](const CancelFlag &cancel) { return readHeader(path, page, cancel); },
                            context, std::move(done));
}

int countPages(const QString &path, const CancelFlag &cancel)
{
    PictureFile file(path, cancel);
    return std::max(file.reader().imageCount(), 1);
}

bool runWithinLimit(const std::function<void()> &read)
{
    return runOnReader<bool>(
               [read](const CancelFlag &) {
                   read();
                   return true;
               },
               QEventLoop::ExcludeUserInputEvents)
        .has_value();
}

std::optional<int> countPagesWithinLimit(const QString &path)
{
    return runOnReader<int>([path](const CancelFlag &cancel) { return countPages(path, cancel); });
}

std::optional<QImage> readUprightWithinLimit(const QString &path, int page, QString *error)
{
    auto why = std::make_shared<QString>();
    const std::optional<QImage> image = runOnReader<QImage>([path, page, why](const CancelFlag &cancel) {
        PictureFile file(path, cancel);
        QImage read = readUpright(file.reader(), page);
        if (file.cutShort())
            read = QImage();
        if (read.isNull())
            *why = file.errorString();
        return read;
    });
    if (error)
        *error = image ? *why : QString();
    return image;
}

namespace {

bool quarterTurn(QImageIOHandler::Transformations orientation)
{
    return orientation.testFlag(QImageIOHandler::TransformationRotate90);
}

} // namespace

QImage turnUpright(const QImage &stored, QImageIOHandler::Transformations orientation)
{
    if (stored.isNull() || orientation == QImageIOHandler::TransformationNone)
        return stored;
    // The tag's turns in their order: mirror and flip first, then a quarter turn clockwise.
    QImage image = stored.mirrored(orientation.testFlag(QImageIOHandler::TransformationMirror),
                                   orientation.testFlag(QImageIOHandler::TransformationFlip));
    if (quarterTurn(orientation))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

QSize uprightSize(QImageReader &reader)
{
    const QSize own = reader.size();
    return own.isValid() && quarterTurn(reader.transformation()) ? own.transposed() : own;
}

QSize uprightSize(const QString &path)
{
    PictureFile file(path);
    file.reader().setAutoTransform(false);
    return uprightSize(file.reader());
}

QImage readUpright(QImageReader &reader, int page)
{
    reader.setAutoTransform(false);
    const QImageIOHandler::Transformations orientation = reader.transformation();
    return turnUpright(readPage(reader, page), orientation);
}

void setUprightScaledSize(QImageReader &reader, const QSize &size)
{
    reader.setScaledSize(quarterTurn(reader.transformation()) ? size.transposed() : size);
}

namespace {

// What is read of a JPEG's start to find its EXIF thumbnail and its Multi-Picture index: the
// segment holding the thumbnail is at most 64 KB, after the file's own marker and at most a
// short JFIF segment, and the index's segment follows it.
constexpr qint64 PreviewHeadBytes = 136 * 1024;

// The most a large preview's data and pictures may be: a camera's are a few hundred kilobytes
// and at most a few megapixels.
constexpr qint64 LargePreviewMostBytes = 8 * 1024 * 1024;
constexpr qint64 LargePreviewMostPixels = 16 * 1024 * 1024;

quint32 tiffShort(const uchar *at, bool little)
{
    return little ? quint32(at[0]) | quint32(at[1]) << 8 : quint32(at[0]) << 8 | quint32(at[1]);
}

quint32 tiffLong(const uchar *at, bool little)
{
    return little ? tiffShort(at, true) | tiffShort(at + 2, true) << 16
                  : tiffShort(at, false) << 16 | tiffShort(at + 2, false);
}

// The thumbnail's JPEG data inside an EXIF block (a TIFF structure): IFD1's offset and length
// tags, both within the block.
QByteArray thumbnailInTiff(const QByteArray &tiff)
{
    const auto *t = reinterpret_cast<const uchar *>(tiff.constData());
    const qint64 n = tiff.size();
    if (n < 8)
        return QByteArray();
    bool little = false;
    if (t[0] == 'I' && t[1] == 'I')
        little = true;
    else if (t[0] != 'M' || t[1] != 'M')
        return QByteArray();
    if (tiffShort(t + 2, little) != 42)
        return QByteArray();
    const qint64 ifd0 = tiffLong(t + 4, little);
    if (ifd0 < 8 || ifd0 + 2 > n)
        return QByteArray();
    const qint64 nextAt = ifd0 + 2 + 12 * qint64(tiffShort(t + ifd0, little));
    if (nextAt + 4 > n)
        return QByteArray();
    const qint64 ifd1 = tiffLong(t + nextAt, little);
    if (ifd1 < 8 || ifd1 + 2 > n)
        return QByteArray();
    const qint64 entries = tiffShort(t + ifd1, little);
    if (ifd1 + 2 + 12 * entries > n)
        return QByteArray();
    qint64 offset = -1;
    qint64 length = -1;
    for (qint64 i = 0; i < entries; ++i) {
        const uchar *entry = t + ifd1 + 2 + 12 * i;
        const quint32 tag = tiffShort(entry, little);
        const quint32 type = tiffShort(entry + 2, little);
        if (tag != 0x0201 && tag != 0x0202)
            continue;
        // A LONG, or a SHORT in the value's first two bytes.
        const qint64 value = type == 3 ? tiffShort(entry + 8, little) : type == 4 ? tiffLong(entry + 8, little) : -1;
        (tag == 0x0201 ? offset : length) = value;
    }
    if (offset < 8 || length < 4 || offset > n || length > n - offset)
        return QByteArray();
    return tiff.mid(offset, length);
}

// The length of data as a whole JPEG stream: its start marker first, its end marker last
// (padding allowed after it); -1 when it is none (a damaged preview is not used).
qsizetype wholeJpegLength(const QByteArray &data)
{
    if (data.size() < 4 || uchar(data[0]) != 0xFF || uchar(data[1]) != 0xD8)
        return -1;
    const qsizetype eoi = data.lastIndexOf(QByteArrayView("\xFF\xD9", 2));
    return eoi >= 2 && data.size() - eoi <= 16 ? eoi + 2 : -1;
}

// Whether a preview of `claimed` pixels has the shape of the picture as stored: the EXIF
// thumbnail within a pixel of itself, a large preview within half a percent.
bool shapeWithinAPixel(QSize claimed, QSize stored)
{
    const qint64 cross = qint64(claimed.width()) * stored.height() - qint64(claimed.height()) * stored.width();
    return std::abs(cross) <= qint64(std::max(stored.width(), stored.height()));
}
bool shapeWithinHalfAPercent(QSize claimed, QSize stored)
{
    const qint64 cross = qint64(claimed.width()) * stored.height() - qint64(claimed.height()) * stored.width();
    return std::abs(cross) * 200 <= qint64(claimed.width()) * stored.height();
}

// An embedded preview's JPEG data decoded upright, when it may stand for the picture: a whole
// stream that claims no more pixels than the picture as stored (each way) nor than mostPixels,
// of the picture's shape (another shape: bars, a crop, or another picture's) and at least `least`
// upright each way, all known before anything is decoded; null otherwise, or when it does not
// decode. Decoded at `size` (upright) when it is larger than that each way, else at its own.
QImage previewUpright(QByteArray data, QSize stored, QImageIOHandler::Transformations orientation, QSize least,
                      QSize size, qint64 mostPixels, bool (*sameShape)(QSize claimed, QSize stored))
{
    if (!stored.isValid() || stored.isEmpty() || wholeJpegLength(data) < 0)
        return QImage();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    const QSize claimed = reader.size();
    if (!claimed.isValid() || claimed.isEmpty() || claimed.width() > stored.width()
        || claimed.height() > stored.height() || qint64(claimed.width()) * claimed.height() > mostPixels
        || !sameShape(claimed, stored))
        return QImage();
    const bool turned = quarterTurn(orientation);
    const QSize upright = turned ? claimed.transposed() : claimed;
    if (upright.width() < least.width() || upright.height() < least.height())
        return QImage();
    const QSize wanted = size.isValid() && size.width() < upright.width() && size.height() < upright.height()
                             ? (turned ? size.transposed() : size)
                             : QSize();
    // Decoded at the scale that covers the size wanted, then fitted to it and turned upright.
    buffer.seek(0);
    JpegScaled::Result scaled = JpegScaled::decode(&buffer, wanted);
    if (scaled.handled) {
        if (scaled.image.isNull())
            return QImage();
        tell(g_madeWatch, QStringLiteral("(preview)"), scaled.image.size());
        return turnUpright(JpegScaled::fittedTo(scaled.image, wanted), orientation);
    }
    // A colour model the scaled decode leaves to Qt's reader: read again from its start.
    QBuffer again(&data);
    again.open(QIODevice::ReadOnly);
    QImageReader whole(&again, "jpeg");
    whole.setDecideFormatFromContent(false);
    whole.setAutoDetectImageFormat(false);
    whole.setAutoTransform(false);
    if (wanted.isValid())
        whole.setScaledSize(wanted);
    const QImage preview = whole.read();
    if (preview.isNull())
        return QImage();
    return turnUpright(preview, orientation);
}

// The file's EXIF thumbnail upright, when it may stand for the picture (previewUpright's terms,
// its shape within a pixel of itself): at its own size, at most a megapixel (its 64 KB never
// make a picture of that size).
QImage usablePreview(const QByteArray &head, QSize stored, QImageIOHandler::Transformations orientation, QSize least)
{
    const QByteArray bytes = exifPreviewBytes(head);
    if (bytes.isEmpty())
        return QImage();
    return previewUpright(bytes, stored, orientation, least, QSize(), 1024 * 1024, shapeWithinAPixel);
}

// The JPEG segments among head, from its start marker: each one's marker and where its data
// (after the length) begins and ends; the walk stops at the picture's data or a damaged
// segment.
template <typename Visit>
void forEachSegment(const QByteArray &head, Visit visit)
{
    const auto *d = reinterpret_cast<const uchar *>(head.constData());
    const qint64 n = head.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return;
    qint64 pos = 2;
    while (pos + 4 <= n) {
        if (d[pos] != 0xFF)
            return;
        const uchar marker = d[pos + 1];
        if (marker == 0xFF) {
            ++pos; // fill byte
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return; // the picture's data: no metadata follows
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        const qint64 length = qint64(d[pos + 2]) << 8 | d[pos + 3];
        const qint64 end = pos + 2 + length;
        if (length < 2 || end > n)
            return;
        if (!visit(marker, pos + 4, end))
            return;
        pos = end;
    }
}

// A large preview of the file, upright, when one may stand for the picture (previewUpright's
// terms, its shape within half a percent): the first whole one of the data the Multi-Picture
// index names, decoded at `size` when it is larger.
QImage usableLargePreview(PictureFile &file, const QByteArray &head, QSize stored,
                          QImageIOHandler::Transformations orientation, QSize least, QSize size)
{
    if (!stored.isValid() || stored.isEmpty())
        return QImage();
    for (const FilePlace &place : multiPicturePlaces(head)) {
        if (place.size < 4 || place.size > LargePreviewMostBytes)
            continue;
        const QByteArray data = file.bytesAt(place.offset, place.size);
        if (file.cutShort())
            return QImage();
        if (data.size() != place.size)
            continue; // the index names more than the file holds
        const QImage preview =
            previewUpright(data, stored, orientation, least, size, LargePreviewMostPixels, shapeWithinHalfAPercent);
        if (!preview.isNull())
            return preview;
    }
    return QImage();
}

} // namespace

QList<FilePlace> multiPicturePlaces(const QByteArray &head)
{
    QList<FilePlace> places;
    forEachSegment(head, [&](uchar marker, qint64 from, qint64 end) {
        if (marker != 0xE2 || end - from < 8 || std::memcmp(head.constData() + from, "MPF\0", 4) != 0)
            return true;
        // The index: a TIFF structure whose offsets count from its own start.
        const qint64 base = from + 4;
        const auto *t = reinterpret_cast<const uchar *>(head.constData()) + base;
        const qint64 n = end - base;
        if (n < 8)
            return false;
        bool little = false;
        if (t[0] == 'I' && t[1] == 'I')
            little = true;
        else if (t[0] != 'M' || t[1] != 'M')
            return false;
        if (tiffShort(t + 2, little) != 42)
            return false;
        const qint64 ifd = tiffLong(t + 4, little);
        if (ifd < 8 || ifd + 2 > n)
            return false;
        const qint64 entries = tiffShort(t + ifd, little);
        if (ifd + 2 + 12 * entries > n)
            return false;
        for (qint64 i = 0; i < entries; ++i) {
            const uchar *entry = t + ifd + 2 + 12 * i;
            // MPEntry: 16 bytes for each picture (attribute, size, offset, two dependents).
            if (tiffShort(entry, little) != 0xB002 || tiffShort(entry + 2, little) != 7)
                continue;
            const qint64 count = tiffLong(entry + 4, little);
            const qint64 at = tiffLong(entry + 8, little);
            if (count < 16 || count % 16 != 0 || at < 8 || at > n || count > n - at)
                return false;
            for (qint64 k = 0; k < count / 16; ++k) {
                const uchar *picture = t + at + 16 * k;
                const qint64 size = tiffLong(picture + 4, little);
                const qint64 offset = tiffLong(picture + 8, little);
                if (offset == 0)
                    continue; // the file's own picture
                places.append(FilePlace{base + offset, size});
            }
        }
        return false;
    });
    return places;
}

QByteArray exifPreviewBytes(const QByteArray &head)
{
    QByteArray preview;
    forEachSegment(head, [&](uchar marker, qint64 from, qint64 end) {
        if (marker != 0xE1 || end - from < 6 || std::memcmp(head.constData() + from, "Exif\0\0", 6) != 0)
            return true;
        const QByteArray jpeg = thumbnailInTiff(head.mid(from + 6, end - from - 6));
        const qsizetype length = wholeJpegLength(jpeg);
        if (length > 0)
            preview = jpeg.left(length);
        return false;
    });
    return preview;
}

namespace {

// The file's picture as Qt's reader makes it: scaled while it decodes where its format can,
// only the part wanted read where it can, then fitted to the size asked and turned upright.
QImage decodeByReader(PictureFile &file, const Request &request, QImageIOHandler::Transformations orientation,
                      QSize own, QSize size)
{
    QImageReader &reader = file.reader();
    const bool turned = orientation != QImageIOHandler::TransformationNone;
    const bool scaled = size.isValid() && size != own;
    const bool scales = reader.supportsOption(QImageIOHandler::ScaledSize);
    bool clipped = false;
    if (scaled && scales) {
        setUprightScaledSize(reader, size);
        // The part wanted of the scaled picture; a turned picture is cut once it is upright.
        if (!turned && !request.clip.isNull() && reader.supportsOption(QImageIOHandler::ScaledClipRect)) {
            reader.setScaledClipRect(request.clip);
            clipped = true;
        }
    } else if (!turned && !scaled && !request.clip.isNull() && reader.supportsOption(QImageIOHandler::ClipRect)) {
        // Only the part shown of a picture at its own size is read.
        reader.setClipRect(request.clip);
        clipped = true;
    }
    const QImage read = readPage(reader, request.page);
    if (!read.isNull())
        tell(g_madeWatch, request.path, read.size());
    QImage image = turnUpright(read, orientation);
    // A picture made from part of the file is no picture of it.
    if (image.isNull() || file.cutShort())
        return QImage();
    if (!clipped) {
        if (image.size() != size && size.isValid())
            image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!request.clip.isNull())
            image = image.copy(request.clip);
    }
    return image;
}

} // namespace

QImage decode(const Request &request)
{
    if (onUiThread())
        ++g_uiDecodes;
    PictureFile file(request.path, request.cancel);
    QImageReader &reader = file.reader();
    // An embedded preview is looked for before the reader reads the file.
    const bool mayPreview = request.previewAtLeast.isValid() && !request.previewAtLeast.isEmpty()
        && request.page == 0 && request.clip.isNull() && reader.format() == "jpeg";
    const QByteArray head = mayPreview ? file.head(PreviewHeadBytes) : QByteArray();
    reader.setAutoTransform(false);
    const QImageIOHandler::Transformations orientation = reader.transformation();
    const QSize own = uprightSize(reader);
    if (request.headerRead)
        request.headerRead();
    const QSize size = request.size.isEmpty() ? own : request.size;
    if (mayPreview && !file.cutShort()) {
        QImage preview = usablePreview(head, reader.size(), orientation, request.previewAtLeast);
        if (preview.isNull())
            preview = usableLargePreview(file, head, reader.size(), orientation, request.previewAtLeast, size);
        if (!preview.isNull()) {
            if (!size.isValid() || preview.size() == size || preview.width() < size.width()
                || preview.height() < size.height())
                return preview;
            return preview.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    const bool scaled = size.isValid() && size != own;
    // A JPEG asked for smaller, whole: decoded by the scale that covers the size asked and no
    // larger, straight into the pixels it is drawn in, then fitted to the size and turned upright.
    if (scaled && request.clip.isNull() && request.page == 0 && reader.format() == "jpeg" && own.isValid()
        && size.width() <= own.width() && size.height() <= own.height() && !file.cutShort()) {
        const QSize stored = quarterTurn(orientation) ? size.transposed() : size;
        tell(g_watch, request.path, stored);
        reader.device()->seek(0);
        JpegScaled::Result made = JpegScaled::decode(reader.device(), stored);
        if (made.handled) {
            if (made.image.isNull() || file.cutShort())
                return QImage();
            tell(g_madeWatch, request.path, made.image.size());
            return turnUpright(JpegScaled::fittedTo(made.image, stored), orientation);
        }
        // A colour model left to Qt's reader: the file is read by it afresh.
        PictureFile again(request.path, request.cancel);
        again.reader().setAutoTransform(false);
        return decodeByReader(again, request, again.reader().transformation(), uprightSize(again.reader()), size);
    }
    return decodeByReader(file, request, orientation, own, size);
}

QFuture<QImage> decodeLater(const Request &request)
{
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, request] {
        promise->addResult(decode(request));
        promise->finish();
    });
    return future;
}

std::optional<QImage> decodeWithinLimit(const Request &request)
{
    if (onUiThread())
        ++g_uiDecodes;
    return runOnReader<QImage>([request](const CancelFlag &cancel) {
        Request own = request;
        own.cancel = cancel;
        return decode(own);
    });
}

bool overLimit(QImageReader &reader, const QSize &own)
{
    const int limitMb = QImageReader::allocationLimit();
    if (limitMb <= 0 || !own.isValid())
        return false;
    const QByteArray format = reader.format().toLower();
    if (format == "jpeg" || format == "jpg" || format == "pcx" || format == "dcx")
        return false;
    const QImage::Format pixels = pixelFormatOf(reader);
    const int depth = pixels == QImage::Format_Invalid ? 32 : std::max(int(QImage::toPixelFormat(pixels).bitsPerPixel()), 1);
    const qint64 lineBytes = (qint64(own.width()) * depth + 31) / 32 * 4;
    return lineBytes * own.height() > qint64(limitMb) * 1024 * 1024;
}

int uiThreadDecodes()
{
    return g_uiDecodes.load();
}

void setDecodeWatch(DecodeWatch watch)
{
    QMutexLocker lock(&g_watchLock);
    g_watch = watch ? std::make_shared<const DecodeWatch>(std::move(watch)) : nullptr;
}

void setHeaderWatch(DecodeWatch watch)
{
    QMutexLocker lock(&g_watchLock);
    g_headerWatch = watch ? std::make_shared<const DecodeWatch>(std::move(watch)) : nullptr;
}

void setMadeWatch(DecodeWatch watch)
{
    QMutexLocker lock(&g_watchLock);
    g_madeWatch = watch ? std::make_shared<const DecodeWatch>(std::move(watch)) : nullptr;
}

} // namespace PictureDecoder
