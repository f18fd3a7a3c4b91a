#include "platform/picture/PictureSource.h"
#include "platform/picture/ThumbnailCache.h"
#include "platform/base/SafeWrite.h"

#include "platform/picture/DecodedCache.h"
#include "platform/picture/FirstPictureCopy.h"
#include "platform/picture/ImageOps.h"
#include "platform/base/PathRules.h"
#include "platform/picture/PictureDecoder.h"
#include "platform/metadata/PictureMetadata.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct DecodeJob
{
    QString path;
    int page = 0;
    QImage image; // in memory: only scaled
    QSize pixelSize;
    QSize target;
    // A JPEG's embedded preview at least this large stands for page 0 (a picture shown small).
    QSize previewAtLeast;
    PictureDecoder::CancelFlag cancel;
    bool thumbnails = false;  // through the shared thumbnail cache
    bool privateFile = false; // of a protected album: nothing of it kept outside, memory until forgotten
    quint64 askedAt = 0; // when a view asked for it (DecodedCache::privateAsk())
    bool withinLimit = false; // no view watches it: the decode itself keeps the time limit
    std::function<void()> headerRead; // PictureDecoder::Request::headerRead
};

// A file's pages, by index of the file load they belong to.
struct PageCount
{
    quint64 serial = 0;
    int pages = 1;
};

QString tooLong()
{
    return QStringLiteral("Cannot be shown: the picture took too long to read.");
}

QImage decode(const DecodeJob &job)
{
    if (!job.image.isNull()) {
        return job.image.size() == job.target
                   ? job.image
                   : job.image.scaled(job.target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    PictureDecoder::Request request;
    request.path = job.path;
    request.page = job.page;
    request.size = job.target;
    request.cancel = job.cancel;
    request.previewAtLeast = job.previewAtLeast;
    request.headerRead = job.headerRead;
    if (job.withinLimit)
        return PictureDecoder::decodeWithinLimit(request).value_or(QImage());
    return PictureDecoder::decode(request);
}

// A file's picture at the job's size: through the shared thumbnail cache when the job says so
// (the thumbnail is the picture fitted into its box, never enlarged, or an embedded preview
// smaller than that box but at least the size shown: the cache keeps it only at a size it
// truly has), else decoded.
QImage decodeFile(const DecodeJob &job)
{
    if (!job.thumbnails || job.page != 0 || job.pixelSize.isEmpty() || ThumbnailCache::sizeFor(job.target) == 0)
        return decode(job);
    return ThumbnailCache::picture(job.path, job.target, [&job](QSize box) {
        DecodeJob thumb = job;
        thumb.target = job.pixelSize.width() > box.width() || job.pixelSize.height() > box.height()
                           ? job.pixelSize.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1))
                           : job.pixelSize;
        return decode(thumb);
    }, job.privateFile, job.pixelSize);
}

// Saves run one after the other on a worker of their own, apart from the decoders.
QThreadPool &savers()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

// JPEG quality of a saved edit: high enough that saving does not visibly lose detail.
constexpr int EditQuality = 95;

PictureSource::WriteCall &writeCall()
{
    static PictureSource::WriteCall call;
    return call;
}

// Writes the whole of bytes into the open file fd: 0, or why not. A disk that is filling up
// takes part of a write without a word; the write of the rest says that it is full.
int writeAll(int fd, const QByteArray &bytes)
{
    const PictureSource::WriteCall write = writeCall() ? writeCall() : [](int file, const void *data, size_t size) {
        return ::write(file, data, size);
    };
    qint64 done = 0;
    while (done < bytes.size()) {
        errno = 0;
        const ssize_t n = write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 && errno == ENOSPC ? ImageOps::DiskFull : int(PictureSource::FileAccess);
        done += n;
    }
    return 0;
}

// Writes image in path's place in the format its suffix names; with keepMetadata the metadata of
// the file there is carried over (a saved edit of it).
int writeOver(const QImage &image, const QString &path, bool keepMetadata)
{
    const QFileInfo info(path);
    const QByteArray format = info.suffix().toLower().toLatin1();
    if (image.isNull() || !QImageWriter::supportedImageFormats().contains(format))
        return PictureSource::InvalidPicture;
    // The whole file is made in memory, metadata included, and written in one piece: the file's
    // writes then fail only for the disk's reasons, and a full disk meets every byte of it.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        if (format == "jpg" || format == "jpeg")
            writer.setQuality(EditQuality);
        if (!writer.write(image))
            return int(PictureSource::FileAccess);
    }
    // A file whose metadata cannot be read is still saved; its pixels are what was asked for.
    if (keepMetadata && info.exists())
        PictureMetadata::carry(path, bytes, image.size());
    return PictureSource::replaceFile(path, [&](const QString &temporary) {
        QFile out(temporary);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return int(PictureSource::FileAccess);
        if (const int error = writeAll(out.handle(), bytes); error != 0)
            return error;
        out.close();
        if (info.exists())
            QFile::setPermissions(temporary, QFile::permissions(path));
        return 0;
    });
}

} // namespace

struct PictureSource::Decoded
{
    QImage image;
    quint64 generation = 0;
    QSize target;
};

PictureSource::PictureSource(QObject *parent)
    : QObject(parent)
{
}

PictureSource::~PictureSource()
{
    if (m_countCancel)
        m_countCancel->store(true);
    if (m_decodeCancel)
        m_decodeCancel->store(true);
}

void PictureSource::setWriteCall(WriteCall call)
{
    writeCall() = std::move(call);
}

int PictureSource::replaceFile(const QString &path, const std::function<int(const QString &temporary)> &fill)
{
    // The new file's data reach the disk before its name does, and the name before we say saved.
    SafeWrite::File out(path);
    errno = 0;
    if (!out.open())
        return errno == ENOSPC ? ImageOps::DiskFull : int(FileAccess);
    out.device().close();
    if (const int error = fill(out.tempPath()); error != 0) {
        out.cancel();
        return error;
    }
    errno = 0;
    if (!out.commit())
        return errno == ENOSPC ? ImageOps::DiskFull : int(FileAccess);
    return 0;
}

// ---- loading ----

void PictureSource::setError(int error, const QString &text)
{
    m_error = error;
    m_errorText = text;
}

void PictureSource::release()
{
    m_path.clear();
    m_image = QImage();
    m_own = QImage();
    m_ownSize = QSize();
    m_brightBase = QImage();
    m_naturalSize = QSize();
    m_pixelSize = QSize();
    m_headerFormat = QImage::Format_Invalid;
    m_pageCount = 0;
    m_page = 0;
    ++m_generation;
    ++m_fileSerial;
    m_headerSerial = 0;
    if (m_countCancel)
        m_countCancel->store(true);
    m_countCancel.reset();
    if (m_decodeCancel)
        m_decodeCancel->store(true);
    m_decodeCancel.reset();
}

void PictureSource::readHeader(std::function<void(bool ok)> then)
{
    // Read on a worker by the decoder of the name's kind; the window's thread does not wait.
    const quint64 serial = ++s_headerReads; // never 0, never repeated
    m_headerSerial = serial;
    PictureDecoder::readHeaderThen(m_path, m_page, this,
                                   [this, serial, then](std::optional<PictureDecoder::Header> header) {
        if (serial != m_headerSerial)
            return; // another file or page by now: its own read tells how it went
        m_headerSerial = 0;
        if (!header) {
            setError(InvalidPicture, tooLong());
        } else if (!header->ok) {
            setError(InvalidPicture, header->error);
        } else {
            m_headerFormat = header->format;
            m_naturalSize = header->size;
            m_pixelSize = header->size;
            m_ownSize = header->size;
        }
        then(header && header->ok);
    });
}

namespace {

// Whether the decoder of a name's kind may find several pictures (pages) in one file: not the
// kinds whose files hold one picture each.
bool mayHoldPages(const QString &path)
{
    const QByteArray format = PictureDecoder::formatForName(path);
    return format != "jpeg" && format != "png" && format != "bmp";
}

} // namespace

void PictureSource::countPagesLater()
{
    const QString path = m_path;
    const quint64 serial = m_fileSerial;
    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_countCancel = cancel;
    auto promise = std::make_shared<QPromise<PageCount>>();
    auto *watcher = new QFutureWatcher<PageCount>(this);
    connect(watcher, &QFutureWatcher<PageCount>::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (watcher->future().resultCount() == 0)
            return;
        const PageCount counted = watcher->future().result();
        if (counted.serial != m_fileSerial || counted.pages <= 1)
            return; // another file by now, or one page
        m_pageCount = counted.pages;
        emit pagesCounted(counted.pages);
    });
    promise->start();
    watcher->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, path, serial, cancel] {
        PageCount counted;
        counted.serial = serial;
        counted.pages = PictureDecoder::countPages(path, cancel);
        promise->addResult(counted);
        promise->finish();
    });
}

int PictureSource::open(const QString &path)
{
    release();
    setError(NoError, QString());
    if (path.isEmpty())
        return NoError;
    const QFileInfo info(path);
    if (!info.exists()) {
        setError(FileNotFound, QStringLiteral("File not found: ") + path);
        return m_error;
    }
    // A folder, a device (a link to /dev/zero) or a pipe under a picture's name is there, but
    // is no picture file; it is never opened.
    if (!info.isFile()) {
        setError(FileAccess, QStringLiteral("Not a regular file: ") + path);
        return m_error;
    }
    // A file that is there but cannot be opened says why, not that it is missing.
    const QString fault = PathRules::readFault(path);
    if (!fault.isEmpty()) {
        setError(FileAccess, fault);
        return m_error;
    }
    m_path = path;
    // The header comes back as a call: at once when it was quick, else once the window's events
    // have gone on (opened() then tells the end).
    auto late = std::make_shared<bool>(false);
    readHeader([this, late](bool ok) {
        if (ok) {
            m_pageCount = 1;
            // Only a kind that can hold several pictures is counted: a worker's task for every
            // photo of a page of thumbnails cost the window's thread a wake of the pool each.
            if (mayHoldPages(m_path))
                countPagesLater();
        } else {
            const int error = m_error;
            const QString text = m_errorText;
            release();
            setError(error, text);
        }
        if (*late)
            emit opened(m_error);
    });
    if (headerPending()) {
        *late = true;
        return Loading;
    }
    return m_error;
}

void PictureSource::take(const QImage &picture)
{
    release();
    setError(NoError, QString());
    if (picture.isNull())
        return;
    m_image = picture;
    m_own = picture;
    m_ownSize = picture.size();
    m_naturalSize = picture.size();
    m_pixelSize = picture.size();
    m_headerFormat = picture.format();
    m_pageCount = 1;
}

QImage PictureSource::fullPicture()
{
    if (headerPending())
        return QImage(); // its size is not known yet
    if (m_image.isNull() && !m_path.isEmpty()) {
        const quint64 generation = m_generation;
        const QString path = m_path;
        const int page = m_page;
        QPointer<PictureSource> self(this);
        QString error;
        const std::optional<QImage> decoded = PictureDecoder::readUprightWithinLimit(path, page, &error);
        if (!self || m_generation != generation)
            return QImage(); // the picture has moved on while it was read: this read is not its
        if (!decoded) {
            setError(InvalidPicture, tooLong());
            return QImage();
        }
        QImage image = *decoded;
        if (image.isNull()) {
            setError(InvalidPicture, QStringLiteral("Invalid picture: ") + error);
            return QImage();
        }
        if (image.size() != m_pixelSize)
            image = image.scaled(m_pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_image = image;
    }
    return m_image;
}

QImage PictureSource::ownPicture()
{
    if (!m_own.isNull())
        return m_own;
    if (headerPending())
        return QImage();
    if (!m_image.isNull() && (m_image.size() == m_ownSize || m_path.isEmpty())) {
        m_own = m_image;
    } else if (!m_path.isEmpty()) {
        // Read like any picture: by its kind's decoder, on a worker, within the time limit.
        const quint64 generation = m_generation;
        QPointer<PictureSource> self(this);
        QString error;
        const std::optional<QImage> read = PictureDecoder::readUprightWithinLimit(m_path, m_page, &error);
        if (!self || m_generation != generation)
            return QImage();
        if (!read) {
            setError(InvalidPicture, tooLong());
            return QImage();
        }
        if (read->isNull()) {
            setError(InvalidPicture, QStringLiteral("Invalid picture: ") + error);
            return QImage();
        }
        m_own = *read;
    }
    if (!m_own.isNull())
        m_ownSize = m_own.size();
    return m_own;
}

void PictureSource::applyEdit(const QImage &edited)
{
    if (edited.isNull())
        return;
    const QSize before = m_ownSize;
    // What is shown keeps its scale to the picture's own size; a quarter turn turns it too.
    QSize shown = m_pixelSize;
    if (edited.size() != before)
        shown = edited.size() == before.transposed() ? m_pixelSize.transposed() : edited.size();
    m_own = edited;
    m_ownSize = edited.size();
    pictureChanged(shown == edited.size() ? edited
                                          : edited.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void PictureSource::pictureChanged(const QImage &image)
{
    if (image.isNull())
        return;
    m_image = image;
    m_pixelSize = image.size();
    ++m_generation;
}

bool PictureSource::setPixelSize(const QSize &size)
{
    if (!hasPicture() || size.isEmpty() || size == m_pixelSize)
        return false;
    // Shown resampled from the picture's own pixels, which stay as they are for a save.
    if (!m_image.isNull()) {
        const std::optional<QImage> own = ownPictureIfKept();
        if (!own)
            return false;
        m_image = (own->isNull() ? m_image : *own).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // A picture still in its file is resampled when it is decoded.
    m_pixelSize = size;
    ++m_generation;
    return true;
}

int PictureSource::colours() const
{
    if (!m_image.isNull())
        return ImageOps::colourCount(m_image);
    return ImageOps::colourCount(m_headerFormat);
}

bool PictureSource::setPage(int page)
{
    // A page turned to while the last one's header is read supersedes that read.
    if (m_path.isEmpty() || page < 0 || page >= m_pageCount || page == m_page || m_saving)
        return false;
    // Another page of the file: edits of the page shown are given up.
    m_page = page;
    m_image = QImage();
    m_own = QImage();
    m_brightBase = QImage();
    ++m_generation;
    auto late = std::make_shared<bool>(false);
    readHeader([this, late](bool) {
        if (*late)
            emit pageRead();
    });
    *late = headerPending();
    return true;
}

// ---- edits ----

std::optional<QImage> PictureSource::ownPictureIfKept()
{
    QPointer<PictureSource> self(this);
    QImage own = ownPicture();
    if (!self)
        return std::nullopt;
    return own;
}

bool PictureSource::editOwn(const std::function<QImage(const QImage &)> &edit)
{
    if (!editable())
        return true;
    m_brightBase = QImage();
    const std::optional<QImage> own = ownPictureIfKept();
    if (!own)
        return false;
    applyEdit(edit(*own));
    return true;
}

bool PictureSource::reduceTo(int colours, bool greys)
{
    return editOwn([colours, greys](const QImage &own) { return ImageOps::reducedTo(own, colours, greys); });
}

bool PictureSource::increaseTo(int bits)
{
    if (bits < 24)
        return true;
    return editOwn([](const QImage &own) { return ImageOps::increasedTo24(own); });
}

bool PictureSource::rotate(int hundredths)
{
    return editOwn([hundredths](const QImage &own) { return ImageOps::rotated(own, hundredths); });
}

bool PictureSource::invert()
{
    return editOwn([](const QImage &own) { return ImageOps::inverted(own); });
}

bool PictureSource::mirrorVertical()
{
    return editOwn([](const QImage &own) { return ImageOps::mirroredVertical(own); });
}

bool PictureSource::mirrorHorizontal()
{
    return editOwn([](const QImage &own) { return ImageOps::mirroredHorizontal(own); });
}

bool PictureSource::filter(int kind)
{
    return editOwn([kind](const QImage &own) { return ImageOps::filtered(own, kind); });
}

bool PictureSource::brightness(int level)
{
    if (!editable())
        return true;
    if (m_brightBase.isNull()) {
        const std::optional<QImage> own = ownPictureIfKept();
        if (!own)
            return false;
        m_brightBase = *own;
    }
    const QImage base = m_brightBase;
    applyEdit(ImageOps::brightened(base, level));
    m_brightBase = base;
    return true;
}

// ---- decoding ----

void PictureSource::requestDecode(const QSize &target, const QImage &pixels)
{
    if (target.isEmpty() || headerPending())
        return; // a page's header still coming: its decode follows it (pageRead)
    if (m_generation == m_requested && target == m_requestedTarget)
        return; // under way or done already
    m_requested = m_generation;
    m_requestedTarget = target;

    DecodeJob job;
    job.path = m_path;
    job.page = m_page;
    job.image = pixels;
    job.pixelSize = m_pixelSize;
    job.target = target;
    job.previewAtLeast = target;
    // A thumbnail stands for the file's own picture: not for a resampled or other page.
    job.thumbnails = m_sharedThumbnails && m_pixelSize == m_naturalSize;
    job.privateFile = m_privateFile;
    job.askedAt = DecodedCache::privateAsk();
    if (m_decodeCancel)
        m_decodeCancel->store(true); // the decode before this one is not wanted any more
    job.cancel = std::make_shared<std::atomic_bool>(false);
    m_decodeCancel = job.cancel;
    const quint64 generation = m_generation;

    auto promise = std::make_shared<QPromise<Decoded>>();
    auto *watcher = new QFutureWatcher<Decoded>(this);
    connect(watcher, &QFutureWatcher<Decoded>::finished, this, [this, watcher, cancel = job.cancel] {
        watcher->deleteLater();
        if (m_watcher == watcher)
            m_watcher = nullptr;
        if (watcher->future().resultCount() == 0)
            return;
        const Decoded result = watcher->future().result();
        if (result.generation != m_generation)
            return; // the picture has moved on
        if (result.image.isNull() && cancel->load())
            return; // stopped for a newer decode
        if (result.image.isNull()) {
            setError(InvalidPicture, QStringLiteral("The picture could not be decoded"));
            emit decodeFailed();
            return;
        }
        emit decoded(result.image, result.target);
    });
    m_watcher = watcher;
    // When the worker began the decode (ms of the monotonic clock), -1 while it waits for one.
    auto started = std::make_shared<std::atomic<qint64>>(-1);
    // A decoder past the time limit: its reads fail from now on, and the picture cannot be shown
    // while the window goes on. The limit counts from the decode's start: a page of many pictures
    // on a busy machine queues decodes longer than it, and a decode cut before it began would
    // read nothing of its file and leave its picture unshown.
    auto *deadline = new QTimer(watcher);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this, watcher, deadline, started, cancel = job.cancel] {
        if (m_watcher != watcher || watcher->isFinished())
            return;
        const qint64 limit = PictureDecoder::timeLimitMs();
        const qint64 at = started->load();
        const qint64 left = at < 0 ? limit : at + limit - QDeadlineTimer::current().deadline();
        if (left > 0) {
            deadline->start(int(left)); // still waiting for a worker, or within its time
            return;
        }
        cancel->store(true);
        m_watcher = nullptr;
        watcher->disconnect(this);
        connect(watcher, &QFutureWatcher<Decoded>::finished, watcher, &QObject::deleteLater);
        setError(InvalidPicture, tooLong());
        emit decodeFailed();
    });
    deadline->start(PictureDecoder::timeLimitMs());
    promise->start();
    watcher->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, job, generation, started] {
        started->store(QDeadlineTimer::current().deadline());
        Decoded result;
        // A decode no longer wanted before it began reads nothing (its reads would all fail).
        // A file's picture comes from memory when this size of it was decoded before.
        if (!job.cancel->load()) {
            result.image = job.image.isNull()
                ? DecodedCache::decode(job.path, job.page, job.target, [&job] { return decodeFile(job); },
                                       job.privateFile, job.askedAt)
                : decode(job);
        }
        result.generation = generation;
        result.target = job.target;
        promise->addResult(result);
        promise->finish();
    });
}

void PictureSource::decodeAhead(const QString &path, QSize target, int page, bool privateFile)
{
    DecodeJob job;
    job.path = path;
    job.page = page;
    job.target = target;
    job.previewAtLeast = target;
    DecodedCache::decodeAhead(path, page, target, [job] { return decode(job); }, privateFile);
}

namespace {

// Page 0 of the file at path decoded into memory at the size target(the picture's own size)
// gives: its header read here, on the worker that runs this.
void decodeFitted(const QString &path, const std::function<std::optional<QSize>(QSize)> &target, bool thumbnails,
                  bool privateFile)
{
    const std::optional<PictureDecoder::Header> header = PictureDecoder::readHeaderWithinLimit(path, 0);
    if (!header || !header->ok || header->size.isEmpty())
        return;
    const std::optional<QSize> shown = target(header->size);
    if (!shown || shown->isEmpty())
        return;
    DecodeJob job;
    job.path = path;
    job.target = *shown;
    job.previewAtLeast = *shown;
    job.pixelSize = header->size;
    job.thumbnails = thumbnails;
    job.privateFile = privateFile;
    job.withinLimit = true;
    DecodedCache::decode(path, 0, job.target, [&job] { return decodeFile(job); }, privateFile);
}

} // namespace

void PictureSource::decodeAheadFitted(const QString &path, std::function<std::optional<QSize>(QSize)> target,
                                      bool thumbnails, bool privateFile)
{
    if (path.isEmpty() || !target)
        return;
    DecodedCache::runAhead(path, [path, target = std::move(target), thumbnails, privateFile] {
        decodeFitted(path, target, thumbnails, privateFile);
    });
}

void PictureSource::decodeForPage(const QString &path, std::function<std::optional<QSize>(QSize)> target,
                                  bool thumbnails, bool privateFile, std::shared_ptr<std::atomic_bool> settled)
{
    if (path.isEmpty() || !target)
        return;
    DecodedCache::runNow([path, target = std::move(target), thumbnails, privateFile, settled = std::move(settled)] {
        decodeFitted(path, target, thumbnails, privateFile);
        if (settled)
            settled->store(true);
    });
}

void PictureSource::dropPageDecodes()
{
    DecodedCache::dropNow();
}

namespace {

// Says once that a decode's reader has read the file's header: when it has, else when the
// decode is over (its work goes with it) without one.
struct HeaderTeller
{
    std::function<void()> tell;
    std::once_flag once;
    void operator()()
    {
        if (tell)
            std::call_once(once, tell);
    }
    ~HeaderTeller() { (*this)(); }
};

} // namespace

void PictureSource::decodeEarly(const QString &path, QSize box, std::function<void()> headerRead, bool keepCopy)
{
    if (path.isEmpty() || box.isEmpty()) {
        if (headerRead)
            headerRead();
        return;
    }
    const auto teller = std::make_shared<HeaderTeller>();
    teller->tell = std::move(headerRead);
    const std::function<void()> read = [teller] { (*teller)(); };
    // What the copy kept for the next start is made of, once the decode has it; written only
    // when a view (not of a protected album) takes the picture to show it: a picture decoded
    // early that no view shows (the album is closed now) leaves nothing on the disk.
    struct Copy
    {
        QSize pixelSize;
        QImage image;
        struct stat before;
    };
    const auto copy = std::make_shared<std::optional<Copy>>();
    std::function<void()> taken;
    if (keepCopy) {
        taken = [path, box, copy] {
            if (*copy)
                FirstPictureCopy::writeDecoded(path, box, (*copy)->pixelSize, (*copy)->image, (*copy)->before);
        };
    }
    DecodedCache::decodeEarly(path, 0, box, [path, box, read, keepCopy, copy] {
        // The picture as it was kept for this start, when it is of the file as it is now: the
        // file is not read at all.
        const QImage kept = FirstPictureCopy::read(path, box);
        if (!kept.isNull()) {
            read();
            return kept;
        }
        // What the file was before it is read: a copy is kept of the picture only while the
        // file is still that.
        struct stat before;
        const bool keep = keepCopy && ::stat(QFile::encodeName(path).constData(), &before) == 0;
        const std::optional<PictureDecoder::Header> header = PictureDecoder::readHeaderWithinLimit(path, 0);
        if (!header || !header->ok || header->size.isEmpty())
            return QImage();
        DecodeJob job;
        job.path = path;
        job.pixelSize = header->size;
        job.target = FirstPictureCopy::fittedInto(header->size, box);
        // A preview covering the largest size the picture may be shown at stands for it.
        job.previewAtLeast = job.target;
        job.withinLimit = true; // no view watches it
        job.headerRead = read;
        const QImage image = decode(job);
        if (keep && !image.isNull())
            *copy = Copy{header->size, image, before};
        return image;
    }, std::move(taken));
}

bool PictureSource::decodingEarly(const QString &path)
{
    return DecodedCache::decodingEarly(path, 0);
}

void PictureSource::dropEarly()
{
    DecodedCache::dropEarly();
}

void PictureSource::keepForNextStart(const QImage &shown) const
{
    // A thumbnail is the picture decoded at a size of the thumbnail cache's, then scaled: not
    // what the early decode makes (unless the view took that one's picture).
    const bool thumbnail = m_sharedThumbnails && ThumbnailCache::sizeFor(shown.size()) != 0
        && !DecodedCache::takenEarly(shown);
    if (shown.isNull() || m_path.isEmpty() || m_page != 0 || m_privateFile || m_pixelSize != m_naturalSize
        || thumbnail) {
        FirstPictureCopy::remove();
        return;
    }
    QThreadPool::globalInstance()->start([path = m_path, pixelSize = m_naturalSize, shown] {
        FirstPictureCopy::write(path, shown.size(), pixelSize, shown);
    });
}

void PictureSource::forgetPrivate()
{
    DecodedCache::forgetPrivate();
}

// ---- saving ----

int PictureSource::saveFile(const QString &path)
{
    // The picture's own pixels: a zoom changes only what is shown.
    const std::optional<QImage> image = ownPictureIfKept();
    if (!image)
        return InvalidPicture;
    if (image->isNull())
        return m_error ? m_error : InvalidPicture;
    return writeOver(*image, path, false);
}

int PictureSource::startSaveOver(const QString &path)
{
    if (m_saving)
        return FileAccess; // one save at a time: the picture is not changed twice
    const std::optional<QImage> own = ownPictureIfKept();
    if (!own)
        return InvalidPicture;
    const QImage image = *own;
    if (image.isNull())
        return m_error ? m_error : InvalidPicture;
    m_saving = true;
    // The job holds the pixels and the name it was started with, whatever the view shows later.
    auto promise = std::make_shared<QPromise<int>>();
    auto *watcher = new QFutureWatcher<int>(this);
    connect(watcher, &QFutureWatcher<int>::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        m_saving = false;
        const int error = watcher->future().resultCount() > 0 ? watcher->future().result() : int(FileAccess);
        emit saved(path, error);
    });
    promise->start();
    watcher->setFuture(promise->future());
    savers().start([promise, image, path] {
        promise->addResult(writeOver(image, path, true));
        promise->finish();
    });
    return NoError;
}
