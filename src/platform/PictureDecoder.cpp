#include "platform/PictureDecoder.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QMutex>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace PictureDecoder {

namespace {

#ifdef __GLIBC__
// Pictures are decoded and freed on the pool's threads. The C library keeps what a thread frees
// in that thread's own pool, and after each large block freed it raises the size from which
// blocks are mapped apart: so every worker ends up keeping its largest pictures for good (a
// print job of 16 pictures held twice its memory after it). A fixed size keeps every block of
// a megabyte or more mapped apart, given back to the system as soon as it is freed.
const bool g_largeBlocksApart = [] { return mallopt(M_MMAP_THRESHOLD, 1024 * 1024) == 1; }();
#endif

std::atomic<int> g_uiDecodes{0};

QMutex g_watchLock;
std::shared_ptr<const DecodeWatch> g_watch;

void tellWatch(const QImageReader &reader)
{
    std::shared_ptr<const DecodeWatch> watch;
    {
        QMutexLocker lock(&g_watchLock);
        watch = g_watch;
    }
    if (watch && *watch)
        (*watch)(reader.fileName(), reader.scaledSize());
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

} // namespace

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
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return uprightSize(reader);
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

QImage decode(const Request &request)
{
    if (onUiThread())
        ++g_uiDecodes;
    QImageReader reader(request.path);
    reader.setAutoTransform(false);
    const QImageIOHandler::Transformations orientation = reader.transformation();
    const bool turned = orientation != QImageIOHandler::TransformationNone;
    const QSize own = uprightSize(reader);
    const QSize size = request.size.isEmpty() ? own : request.size;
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
    QImage image = turnUpright(readPage(reader, request.page), orientation);
    if (image.isNull())
        return image;
    if (!clipped) {
        if (image.size() != size && size.isValid())
            image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!request.clip.isNull())
            image = image.copy(request.clip);
    }
    return image;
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

bool overLimit(QImageReader &reader, const QSize &own)
{
    const int limitMb = QImageReader::allocationLimit();
    if (limitMb <= 0 || !own.isValid())
        return false;
    const QByteArray format = reader.format().toLower();
    if (format == "jpeg" || format == "jpg" || format == "pcx" || format == "dcx")
        return false;
    const QImage::Format pixels = reader.imageFormat();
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

} // namespace PictureDecoder
