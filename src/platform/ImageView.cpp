/*
 * Shows one picture, from a file or from memory, in a scrolling view, and lets worker threads make
 * the pixels it paints. Three stages of the picture are kept: m_own holds its own pixels, which
 * edits change and saves write, m_image holds it at m_pixelSize, and m_shown holds it at the size
 * on screen. Loads, edits, resizes and zooms update these and then call requestDecode, which hands
 * a self-contained job to the thread pool and takes the result back on the view's thread.
 * m_generation rises with each change of the pixels and m_fileSerial with each load, so a late
 * result can be recognised and dropped. File pictures stay undecoded at full size until an edit,
 * copy or save needs them.
 */
#include "platform/ImageView.h"

#include "platform/DecodedCache.h"
#include "platform/ThumbnailCache.h"
#include "platform/ImageOps.h"
#include "platform/KeyCodes.h"
#include "platform/PathRules.h"
#include "platform/PictureDecoder.h"

#include <QClipboard>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPromise>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Everything a worker needs, held by value, so that a job never reads the view. When image is set
// it is the source and the file is not opened; pixelSize matters only on the thumbnail path.
struct DecodeJob
{
    QString path;
    int page = 0;
    QImage image; // in memory: only scaled
    QSize pixelSize;
    QSize target;
    PictureDecoder::CancelFlag cancel;
    bool thumbnails = false; // through the shared thumbnail cache
    bool withinLimit = false; // no view watches it: the decode itself keeps the time limit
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

// A null image is the one sign of failure, whether the file was bad, the decode was cancelled or
// the time limit ran out; callers tell these apart by the cancel flag.
QImage decode(const DecodeJob &job)
{
    QImage result;
    if (!job.image.isNull()) {
        // An image already at the target size is handed on as it is, which spares a smooth rescale
        // at 100 percent zoom.
        result = job.image.size() == job.target
                     ? job.image
                     : job.image.scaled(job.target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return result;
    }
    PictureDecoder::Request request;
    request.path = job.path;
    request.page = job.page;
    request.size = job.target;
    request.cancel = job.cancel;
    if (job.withinLimit)
        return PictureDecoder::decodeWithinLimit(request).value_or(QImage());
    return PictureDecoder::decode(request);
}

// A file's picture at the job's size: through the shared thumbnail cache when the job says so
// (the thumbnail is the picture fitted into its box, never enlarged), else decoded.
QImage decodeFile(const DecodeJob &job)
{
    // Thumbnails serve only the first page of a picture of known size, and only targets for which
    // the cache has a size; everything else is decoded directly.
    if (!job.thumbnails || job.page != 0 || job.pixelSize.isEmpty() || ThumbnailCache::sizeFor(job.target) == 0)
        return decode(job);
    return ThumbnailCache::picture(job.path, job.target, [&job](QSize box) {
        DecodeJob thumb = job;
        // Fits a larger picture into the box and leaves a smaller one alone: for a box of 256x256,
        // 4000x3000 becomes 256x192 and 100x80 stays 100x80. A strip of 10000x10 would round to a
        // height of 0, so each side is raised to at least 1.
        thumb.target = job.pixelSize.width() > box.width() || job.pixelSize.height() > box.height()
                           ? job.pixelSize.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1))
                           : job.pixelSize;
        return decode(thumb);
    });
}

} // namespace

ImageView::ImageView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, move events arrive only while a button is held, which is all that dragging
    // out a selection needs.
    viewport()->setMouseTracking(false);
}

ImageView::~ImageView() = default;

// ---- loading ----

void ImageView::clearPicture()
{
    // Brings the view back to having no picture, but leaves m_error to the caller. If nothing was
    // shown since the last clear, m_previous keeps the older pixels, so several quick loads in a
    // row still leave something to paint.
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
    // The last pixels stay on show while the next picture decodes: no empty box between two.
    if (!m_shown.isNull())
        m_previous = m_shown;
    m_emptyText.clear();
    m_shown = QImage();
    m_shownTarget = QSize();
    m_holdShown = false;
    m_selection = QRect();
    m_viewStart = QPoint();
    // Raising both counters makes results still under way for the old picture fail their
    // comparison when they arrive.
    ++m_generation;
    ++m_fileSerial;
    // The worker holds its own reference to the flag, so it still sees the stop after the view
    // lets go of its pointer here.
    if (m_countCancel)
        m_countCancel->store(true);
    m_countCancel.reset();
    if (m_decodeCancel)
        m_decodeCancel->store(true);
    m_decodeCancel.reset();
}

void ImageView::setFailed(int error, const QString &text)
{
    m_error = error;
    m_errorText = text;
}

// Fills the size and format fields only on success, and resets m_pixelSize to the file's size, so
// an earlier resize does not carry over. The calling thread waits here; setFileName relies on the
// size being known when it returns.
bool ImageView::readHeader()
{
    // Read on a worker by the decoder of the name's kind; the window waits no longer than the
    // decoders' time limit.
    const std::optional<PictureDecoder::Header> header = PictureDecoder::readHeaderWithinLimit(m_path, m_page);
    if (!header) {
        setFailed(InvalidPicture, tooLong());
        return false;
    }
    if (!header->ok) {
        setFailed(InvalidPicture, header->error);
        return false;
    }
    m_headerFormat = header->format;
    m_naturalSize = header->size;
    m_pixelSize = header->size;
    m_ownSize = header->size;
    return true;
}

// Counts in the background, since the first page can be shown without knowing the total. m_path
// and m_fileSerial must already be those of the new file. Turning to another page leaves
// m_fileSerial alone, so the count stays valid after setPage.
void ImageView::countPagesLater()
{
    const QString path = m_path;
    const quint64 serial = m_fileSerial;
    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_countCancel = cancel;
    auto promise = std::make_shared<QPromise<PageCount>>();
    auto *watcher = new QFutureWatcher<PageCount>(this);
    connect(watcher, &QFutureWatcher<PageCount>::finished, this, [this, watcher] {
        watcher->deleteLater();
        // A future can finish without a result, and result() may only be called when there is one.
        if (watcher->future().resultCount() == 0)
            return;
        const PageCount counted = watcher->future().result();
        if (counted.serial != m_fileSerial || counted.pages <= 1)
            return; // another file by now, or one page
        m_pageCount = counted.pages;
        emit pagesCounted(counted.pages);
    });
    promise->start();
    // The finished signal is connected before the future is set, so even a very quick count cannot
    // be missed.
    watcher->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, path, serial, cancel] {
        PageCount counted;
        counted.serial = serial;
        counted.pages = PictureDecoder::countPages(path, cancel);
        promise->addResult(counted);
        promise->finish();
    });
}

// NoError means that the header was read and a decode requested, not that the picture can be
// shown: a later failure comes through decodeFailed. The checks run from cheap to costly, each
// with its own error code.
int ImageView::setFileName(const QString &path)
{
    clearPicture();
    setFailed(NoError, QString());
    if (path.isEmpty()) {
        // Where no decode will follow, m_previous has to be dropped by hand, or paintEvent would
        // go on showing the last picture.
        m_previous = QImage();
        updateScrollBars();
        viewport()->update();
        return NoError;
    }
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        m_previous = QImage();
        setFailed(FileNotFound, QStringLiteral("File not found: ") + path);
        viewport()->update();
        return m_error;
    }
    // A file that is there but cannot be opened says why, not that it is missing.
    const QString fault = PathRules::readFault(path);
    if (!fault.isEmpty()) {
        m_previous = QImage();
        setFailed(FileAccess, fault);
        viewport()->update();
        return m_error;
    }
    m_path = path;
    if (!readHeader()) {
        // m_path was set so that readHeader could use it. A bad header therefore needs a second
        // clear, after which the error is put back for the caller to read.
        const int error = m_error;
        const QString text = m_errorText;
        clearPicture();
        m_previous = QImage();
        setFailed(error, text);
        viewport()->update();
        return m_error;
    }
    // Counts as one page until the worker reports more, so setPage refuses later pages until then.
    m_pageCount = 1;
    countPagesLater();
    updateScrollBars();
    requestDecode();
    return NoError;
}

void ImageView::setEmptyText(const QString &text)
{
    // Loading clears this text, so it must be set after setFileName or setPicture. It is painted
    // only when there are no current or previous pixels.
    m_emptyText = text;
    viewport()->update();
}

void ImageView::setPicture(const QImage &picture)
{
    clearPicture();
    if (picture.isNull())
        m_previous = QImage();
    setFailed(NoError, QString());
    if (!picture.isNull()) {
        // A picture from memory is its own source at full size, so both stages start as the same
        // image. A null picture skips this and leaves the view empty.
        m_image = picture;
        m_own = picture;
        m_ownSize = picture.size();
        m_naturalSize = picture.size();
        m_pixelSize = picture.size();
        m_headerFormat = picture.format();
        m_pageCount = 1;
    }
    updateScrollBars();
    requestDecode();
    viewport()->update();
}

void ImageView::setPicture(const QImage &picture, const QString &path)
{
    // The path goes in last because the other overload clears it. No pages are counted for such a
    // picture, so m_pageCount stays 1 and setPage has nowhere to go.
    setPicture(picture);
    if (!picture.isNull())
        m_path = path;
}

// The picture at m_pixelSize, read on first use and then kept. On failure it returns a null image
// with the error set.
QImage ImageView::fullPicture()
{
    if (m_image.isNull() && !m_path.isEmpty()) {
        QString error;
        const std::optional<QImage> decoded = PictureDecoder::readUprightWithinLimit(m_path, m_page, &error);
        if (!decoded) {
            setFailed(InvalidPicture, tooLong());
            return QImage();
        }
        QImage image = *decoded;
        if (image.isNull()) {
            setFailed(InvalidPicture, QStringLiteral("Invalid picture: ") + error);
            return QImage();
        }
        // setPixelSize may have changed the size while the pixels were still in the file; the
        // resize is made good here.
        if (image.size() != m_pixelSize)
            image = image.scaled(m_pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_image = image;
    }
    return m_image;
}

// The pixels that edits and saves work on, free of any resize made for display. They are kept in
// m_own, so edits build on each other.
QImage ImageView::ownPicture()
{
    if (!m_own.isNull())
        return m_own;
    // m_image will do only if it was not resized, or if there is no file to go back to. With an
    // 800x600 file shown as 400x300, the sizes differ and the file is read again at full size.
    if (!m_image.isNull() && (m_image.size() == m_ownSize || m_path.isEmpty())) {
        m_own = m_image;
    } else if (!m_path.isEmpty()) {
        QImageReader reader(m_path);
        const QImage image = PictureDecoder::readUpright(reader, m_page);
        if (image.isNull()) {
            setFailed(InvalidPicture, QStringLiteral("Invalid picture: ") + reader.errorString());
            return QImage();
        }
        m_own = image;
    }
    if (!m_own.isNull())
        m_ownSize = m_own.size();
    return m_own;
}

// Takes over an edited version of the own pixels and derives the shown ones from it. The edit
// methods call ownPicture first, which brings m_ownSize up to date for the comparison here. A null
// result leaves the picture as it was.
void ImageView::applyEdit(const QImage &edited)
{
    if (edited.isNull())
        return;
    const QSize before = m_ownSize;
    // What is shown keeps its scale to the picture's own size; a quarter turn turns it too.
    QSize shown = m_pixelSize;
    // With 4000x3000 shown as 800x600, a quarter turn to 3000x4000 is shown as 600x800, and an
    // edit that keeps the size stays at 800x600. Any other new size is shown at full size, since
    // the old scale no longer fits.
    if (edited.size() != before)
        shown = edited.size() == before.transposed() ? m_pixelSize.transposed() : edited.size();
    m_own = edited;
    m_ownSize = edited.size();
    pictureChanged(shown == edited.size() ? edited
                                          : edited.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QImage ImageView::picture()
{
    return fullPicture();
}

void ImageView::pictureChanged(const QImage &image)
{
    if (image.isNull())
        return;
    m_image = image;
    m_pixelSize = image.size();
    // The target size may be the same as before; without a new generation requestDecode would take
    // the work as done and the edit would not appear.
    ++m_generation;
    updateScrollBars();
    requestDecode();
}

// ---- size, zoom, display ----

void ImageView::setPixelWidth(int width)
{
    // The other side stays as it is and the proportions are not kept: a width of 400 on an 800x600
    // picture gives 400x600.
    setPixelSize(QSize(width, m_pixelSize.height()));
}

void ImageView::setPixelHeight(int height)
{
    setPixelSize(QSize(m_pixelSize.width(), height));
}

void ImageView::setPixelSize(const QSize &size)
{
    if (!hasPicture() || size.isEmpty() || size == m_pixelSize)
        return;
    // Shown resampled from the picture's own pixels, which stay as they are for a save.
    if (!m_image.isNull()) {
        // Starting from the own pixels keeps repeated resizes from adding up their losses:
        // shrinking and then enlarging gives back the detail. If they cannot be read, the current
        // image is used.
        const QImage own = ownPicture();
        m_image = (own.isNull() ? m_image : own).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // A picture still in its file is resampled when it is decoded.
    m_pixelSize = size;
    ++m_generation;
    updateScrollBars();
    requestDecode();
}

void ImageView::setZoom(int percent)
{
    m_zoom = percent;
    // Zero and negative values are stored but do not change the scale: after 150, a zoom of 0
    // still draws at 1.5. The factor is also a divisor, so it must not become zero.
    if (percent > 0)
        m_lastPositiveZoom = percent;
    updateScrollBars();
    requestDecode();
    viewport()->update();
}

double ImageView::zoomFactor() const
{
    return m_lastPositiveZoom / 100.0;
}

void ImageView::setDisplayMode(int mode)
{
    // Mode 0 draws at the zoom factor and scrolls, 1 fits the view and keeps proportions, 2
    // stretches to fill it. Values outside are pulled in, so 5 acts as 2.
    m_mode = std::clamp(mode, 0, 2);
    updateScrollBars();
    requestDecode();
    viewport()->update();
}

void ImageView::setViewStartX(int x)
{
    // The start is kept in picture pixels and the scroll bar in view pixels: 100 at 50 percent
    // puts the bar at 50. The bar limits the value to its range, and scrollContentsBy then writes
    // the position reached back to m_viewStart.
    m_viewStart.setX(std::max(x, 0));
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(m_viewStart.x() * zoomFactor())));
    viewport()->update();
}

void ImageView::setViewStartY(int y)
{
    m_viewStart.setY(std::max(y, 0));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(m_viewStart.y() * zoomFactor())));
    viewport()->update();
}

void ImageView::setScrollBars(bool on)
{
    m_scrollBars = on;
    updateScrollBars();
}

void ImageView::setBorderStyle(int style)
{
    m_border = style ? 1 : 0;
    setFrameShape(m_border ? QFrame::Box : QFrame::NoFrame);
    setLineWidth(1);
    requestDecode();
}

double ImageView::extentWidth() const
{
    // The width seen, in picture pixels: a view 800 wide at 200 percent shows 400. The other modes
    // show the whole picture.
    if (m_mode == 0)
        return viewport()->width() / zoomFactor();
    return m_pixelSize.width();
}

double ImageView::extentHeight() const
{
    if (m_mode == 0)
        return viewport()->height() / zoomFactor();
    return m_pixelSize.height();
}

// The size in view pixels that the picture should be decoded to. It is empty without a picture, or
// when the mode depends on a view that has no area yet, and requestDecode then does nothing.
QSize ImageView::targetSize() const
{
    if (!hasPicture())
        return QSize();
    const QSize view = viewport()->size();
    switch (m_mode) {
    case 0:
        // Never below 1: a width of 10 at 1 percent would otherwise round to 0 and count as no
        // target.
        return QSize(std::max(1, static_cast<int>(std::lround(m_pixelSize.width() * zoomFactor()))),
                     std::max(1, static_cast<int>(std::lround(m_pixelSize.height() * zoomFactor()))));
    case 1:
        if (view.isEmpty())
            return QSize();
        // Small pictures are enlarged too: in an 800x800 view, 4000x3000 becomes 800x600 and
        // 100x50 becomes 800x400.
        return m_pixelSize.scaled(view, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    default:
        if (view.isEmpty())
            return QSize();
        return view;
    }
}

// Where the picture lies in the viewport. Painting and mouse positions both use it, so they agree.
// In mode 0 scrolling moves it to negative offsets, and a picture smaller than the view sits at
// the top left.
QRectF ImageView::pictureRect() const
{
    const QSize view = viewport()->size();
    switch (m_mode) {
    case 0: {
        const QSize size = targetSize();
        return QRectF(-horizontalScrollBar()->value(), -verticalScrollBar()->value(), size.width(),
                      size.height());
    }
    case 1: {
        const QSize size = targetSize();
        return QRectF((view.width() - size.width()) / 2.0, (view.height() - size.height()) / 2.0,
                      size.width(), size.height());
    }
    default:
        return QRectF(QPointF(0, 0), view);
    }
}

// The reverse of pictureRect's mapping: at 200 percent, scrolled by 100, view position 50 is
// picture position 75. The result is not limited to the picture, so mouse signals can carry
// positions outside it.
QPointF ImageView::toPicture(const QPointF &pos) const
{
    const QRectF rect = pictureRect();
    if (rect.isEmpty() || m_pixelSize.isEmpty())
        return QPointF();
    return QPointF((pos.x() - rect.left()) * m_pixelSize.width() / rect.width(),
                   (pos.y() - rect.top()) * m_pixelSize.height() / rect.height());
}

void ImageView::updateScrollBars()
{
    const bool show = m_scrollBars && m_mode == 0;
    // The policies come first because a visible bar takes room from the viewport, whose size sets
    // the ranges below.
    setHorizontalScrollBarPolicy(show ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(show ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const QSize size = m_mode == 0 ? targetSize() : QSize();
    const QSize view = viewport()->size();
    // A picture 1600 wide in a view of 800 can scroll from 0 to 800. The range is set even when
    // the bars are hidden, so setViewStartX still works; fitted and stretched pictures get a range
    // of 0.
    horizontalScrollBar()->setRange(0, std::max(0, size.width() - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, size.height() - view.height()));
    horizontalScrollBar()->setPageStep(std::max(1, view.width()));
    verticalScrollBar()->setPageStep(std::max(1, view.height()));
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(m_viewStart.x() * zoomFactor())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(m_viewStart.y() * zoomFactor())));
}

void ImageView::scrollContentsBy(int, int)
{
    // Turns the bar positions back into picture pixels, so the same spot stays in place when the
    // zoom changes, and repaints instead of moving pixels.
    m_viewStart = QPoint(static_cast<int>(horizontalScrollBar()->value() / zoomFactor()),
                         static_cast<int>(verticalScrollBar()->value() / zoomFactor()));
    viewport()->update();
}

// ---- decoding ----

void ImageView::holdShownPixels()
{
    // From now on a file picture changes size by scaling what is on show, without another read.
    // Each result becomes the next source, so detail lost in shrinking does not return. Loading a
    // picture or turning a page ends this.
    m_holdShown = true;
}

void ImageView::requestDecode()
{
    // A hidden view is usually being laid out (loaded, then sized, then shown): it decodes once
    // it shows, at its final size, instead of decoding every size on the way.
    if (isHidden())
        return;
    const QSize target = targetSize();
    if (target.isEmpty())
        return;
    // Many events lead here with nothing changed. A decode that failed is remembered in the same
    // way, so it is not repeated until the picture or its size changes.
    if (m_generation == m_requested && target == m_requestedTarget)
        return; // under way or done already
    m_requested = m_generation;
    m_requestedTarget = target;

    DecodeJob job;
    job.path = m_path;
    job.page = m_page;
    job.image = m_image;
    if (job.image.isNull() && m_holdShown && !m_shown.isNull())
        job.image = m_shown;
    job.pixelSize = m_pixelSize;
    job.target = target;
    // A thumbnail stands for the file's own picture: not for a resampled or other page.
    job.thumbnails = m_sharedThumbnails && m_pixelSize == m_naturalSize;
    if (m_decodeCancel)
        m_decodeCancel->store(true); // the decode before this one is not wanted any more
    job.cancel = std::make_shared<std::atomic_bool>(false);
    m_decodeCancel = job.cancel;
    const quint64 generation = m_generation;

    auto promise = std::make_shared<QPromise<Decoded>>();
    auto *watcher = new QFutureWatcher<Decoded>(this);
    connect(watcher, &QFutureWatcher<Decoded>::finished, this, [this, watcher, cancel = job.cancel] {
        watcher->deleteLater();
        // An older watcher may finish after a newer request has replaced it; it must not mark the
        // newer one as done.
        if (m_watcher == watcher)
            m_watcher = nullptr;
        if (watcher->future().resultCount() == 0)
            return;
        const Decoded result = watcher->future().result();
        if (result.generation != m_generation || result.target != targetSize())
            return; // the picture or its size has moved on
        // A view resized from 100 to 200 and back to 100 gets the stopped first decode with
        // matching generation and target. Without this test its null image would be reported as a
        // failure.
        if (result.image.isNull() && cancel->load())
            return; // stopped for a newer decode
        if (result.image.isNull()) {
            m_previous = QImage();
            viewport()->update();
            setFailed(InvalidPicture, QStringLiteral("The picture could not be decoded"));
            emit decodeFailed();
            return;
        }
        m_shown = result.image;
        m_shownTarget = result.target;
        m_previous = QImage();
        viewport()->update();
        emit pictureShown();
    });
    m_watcher = watcher;
    // A decoder past the time limit: its reads fail from now on, and the view says it cannot
    // show the picture while the window goes on.
    QTimer::singleShot(PictureDecoder::timeLimitMs(), watcher, [this, watcher, cancel = job.cancel] {
        // The watcher is the timer's context, so nothing fires once it is deleted; a request that
        // was replaced or has finished is left alone.
        if (m_watcher != watcher || watcher->isFinished())
            return;
        cancel->store(true);
        m_watcher = nullptr;
        // A result that still arrives is ignored from here on. The disconnect also removes the
        // handler that deleted the watcher, so a new connection takes over that task.
        watcher->disconnect(this);
        connect(watcher, &QFutureWatcher<Decoded>::finished, watcher, &QObject::deleteLater);
        m_previous = QImage();
        viewport()->update();
        setFailed(InvalidPicture, tooLong());
        emit decodeFailed();
    });
    promise->start();
    watcher->setFuture(promise->future());
    // The worker owns copies of the job and the promise and touches no member of the view.
    // In-memory pictures bypass the cache, which is asked by path, page and size and could not
    // tell an edited picture from its file.
    QThreadPool::globalInstance()->start([promise, job, generation] {
        Decoded result;
        // A file's picture comes from memory when this size of it was decoded before.
        result.image = job.image.isNull()
                           ? DecodedCache::decode(job.path, job.page, job.target, [&job] { return decodeFile(job); })
                           : decode(job);
        result.generation = generation;
        result.target = job.target;
        promise->addResult(result);
        promise->finish();
    });
}

// Uses the same path, page and target that a later requestDecode will ask for; a different target
// is a different entry. The picture's size is not known here, so the thumbnail route is not taken.
void ImageView::decodeAhead(const QString &path, QSize target, int page)
{
    DecodeJob job;
    job.path = path;
    job.page = page;
    job.target = target;
    DecodedCache::decodeAhead(path, page, target, [job] { return decode(job); });
}

void ImageView::decodeAheadFitted(const QString &path, std::function<std::optional<QSize>(QSize)> target,
                                  bool thumbnails)
{
    if (path.isEmpty() || !target)
        return;
    // target turns the picture's size into the size wanted, or gives no value to skip the file. It
    // is moved into the job, so whatever it captures must stay valid until the job has run.
    DecodedCache::runAhead(path, [path, target = std::move(target), thumbnails] {
        const std::optional<PictureDecoder::Header> header = PictureDecoder::readHeaderWithinLimit(path, 0);
        if (!header || !header->ok || header->size.isEmpty())
            return;
        const std::optional<QSize> shown = target(header->size);
        if (!shown || shown->isEmpty())
            return;
        DecodeJob job;
        job.path = path;
        job.target = *shown;
        job.pixelSize = header->size;
        job.thumbnails = thumbnails;
        // There is no watcher, timer or cancel flag for this job, so the decode has to enforce the
        // limit by itself.
        job.withinLimit = true;
        DecodedCache::decode(path, 0, job.target, [&job] { return decodeFile(job); });
    });
}

bool ImageView::decodePending() const
{
    return m_watcher != nullptr;
}

// ---- colours and pages ----

int ImageView::ImageColors() const
{
    // Until the pixels are in memory the header's format answers, so asking for the colours does
    // not load the file.
    if (!m_image.isNull())
        return ImageOps::colourCount(m_image);
    return ImageOps::colourCount(m_headerFormat);
}

int ImageView::DisplayColors() const
{
    return ImageOps::displayColourCount();
}

void ImageView::ReduceTo(int colours, bool greys, bool)
{
    // Every edit except Brightness drops the base, so the next brightness level starts from the
    // pixels as edited.
    m_brightBase = QImage();
    applyEdit(ImageOps::reducedTo(ownPicture(), colours, greys));
}

void ImageView::IncreaseTo(int bits)
{
    if (bits < 24)
        return;
    m_brightBase = QImage();
    applyEdit(ImageOps::increasedTo24(ownPicture()));
}

void ImageView::setPage(int page)
{
    if (m_path.isEmpty() || page < 0 || page >= m_pageCount || page == m_page)
        return;
    // Another page of the file: edits of the page shown are given up.
    m_page = page;
    m_image = QImage();
    m_own = QImage();
    m_brightBase = QImage();
    // Held pixels belong to the page being left; requestDecode would scale them in place of
    // reading the new page.
    m_holdShown = false;
    ++m_generation;
    // Pages can differ in size, so the size fields are read again before the scroll bars and the
    // decode use them.
    readHeader();
    updateScrollBars();
    requestDecode();
}

// ---- edits ----

void ImageView::Rotate(int hundredths, int)
{
    m_brightBase = QImage();
    applyEdit(ImageOps::rotated(ownPicture(), hundredths));
}

void ImageView::Invert()
{
    m_brightBase = QImage();
    applyEdit(ImageOps::inverted(ownPicture()));
}

void ImageView::MirrorVertical()
{
    m_brightBase = QImage();
    applyEdit(ImageOps::mirroredVertical(ownPicture()));
}

void ImageView::MirrorHorizontal()
{
    m_brightBase = QImage();
    applyEdit(ImageOps::mirroredHorizontal(ownPicture()));
}

void ImageView::Filter(int kind)
{
    m_brightBase = QImage();
    applyEdit(ImageOps::filtered(ownPicture(), kind));
}

void ImageView::Brightness(int level)
{
    // Each level is applied to the pixels from before the first call, so levels replace each
    // other: 20 followed by 30 gives 30, not 50.
    if (m_brightBase.isNull())
        m_brightBase = ownPicture();
    const QImage base = m_brightBase;
    applyEdit(ImageOps::brightened(base, level));
    m_brightBase = base;
}

void ImageView::Refresh()
{
    // Usually returns at once because nothing changed, which leaves the repaint.
    requestDecode();
    viewport()->update();
}

// ---- clipboard and save ----

bool ImageView::ImageCopy()
{
    // Copies the picture at its set size, where a save writes its own pixels: an 800x600 picture
    // resized to 400x300 goes to the clipboard as 400x300.
    const QImage image = fullPicture();
    if (image.isNull())
        return false;
    QGuiApplication::clipboard()->setImage(image);
    return true;
}

bool ImageView::ImageCopyArea(int x1, int y1, int x2, int y2)
{
    const QImage image = fullPicture();
    // The corners may come in any order and the far edge is not included: x from 10 to 20 copies
    // 10 columns. Parts outside the picture are cut off, and an area wholly outside copies
    // nothing.
    const QRect rect = QRect(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1))
                           .intersected(image.rect());
    if (image.isNull() || rect.isEmpty())
        return false;
    QGuiApplication::clipboard()->setImage(image.copy(rect));
    return true;
}

bool ImageView::ImagePaste()
{
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull())
        return false;
    setPicture(image);
    return true;
}

int ImageView::saveFile(const QString &path)
{
    // The picture's own pixels: a zoom changes only what is shown.
    const QImage image = ownPicture();
    // A missing picture must not look like a successful save, so an error code is returned even
    // when none was recorded.
    if (image.isNull())
        return m_error ? m_error : InvalidPicture;
    return ImageOps::save(image, path);
}

int ImageView::saveOver(const QString &path)
{
    const QImage image = ownPicture();
    if (image.isNull())
        return m_error ? m_error : InvalidPicture;
    return ImageOps::saveOver(image, path);
}

// ---- input ----

void ImageView::setSelect(bool on)
{
    m_select = on;
    if (!on) {
        m_selecting = false;
        m_selection = QRect();
        viewport()->update();
    }
}

void ImageView::setDragMode(int mode)
{
    m_dragMode = mode ? 1 : 0;
}

void ImageView::mousePressEvent(QMouseEvent *event)
{
    const QPointF p = toPicture(event->position());
    const int button = event->button() == Qt::LeftButton    ? 1
                       : event->button() == Qt::RightButton ? 2
                       : event->button() == Qt::MiddleButton ? 4
                                                             : 0;
    m_pressed = true;
    m_dragged = false;
    // Sent before the modes are looked at, so a handler can switch selecting or dragging for this
    // very press. Selecting takes precedence over an automatic drag.
    emit MouseDown(button, SystemShiftState(event->modifiers()), p.x(), p.y());
    if (event->button() == Qt::LeftButton && m_select) {
        m_selecting = true;
        m_selStart = p.toPoint();
        m_selEnd = m_selStart;
        m_selection = QRect();
        viewport()->update();
    } else if (event->button() == Qt::LeftButton && m_dragMode == 1) {
        m_dragged = true; // an automatic drag takes the press; no click follows
        emit DragStarted(button, p.x(), p.y());
    }
    event->accept();
}

void ImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_selecting) {
        m_selEnd = toPicture(event->position()).toPoint();
        viewport()->update();
    }
    event->accept();
}

void ImageView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPointF p = toPicture(event->position());
    const int button = event->button() == Qt::LeftButton    ? 1
                       : event->button() == Qt::RightButton ? 2
                       : event->button() == Qt::MiddleButton ? 4
                                                             : 0;
    emit MouseUp(button, SystemShiftState(event->modifiers()), p.x(), p.y());
    if (m_selecting && event->button() == Qt::LeftButton) {
        m_selecting = false;
        m_selEnd = p.toPoint();
        // Corners as dragged (any direction) become a normal area inside the picture.
        const int x1 = std::clamp(std::min(m_selStart.x(), m_selEnd.x()), 0, m_pixelSize.width());
        const int y1 = std::clamp(std::min(m_selStart.y(), m_selEnd.y()), 0, m_pixelSize.height());
        const int x2 = std::clamp(std::max(m_selStart.x(), m_selEnd.x()), 0, m_pixelSize.width());
        const int y2 = std::clamp(std::max(m_selStart.y(), m_selEnd.y()), 0, m_pixelSize.height());
        m_selection = QRect(x1, y1, x2 - x1, y2 - y1);
        viewport()->update();
        // Sent even for a press without movement, with equal corners; no Click is sent while
        // selecting.
        emit AreaSelected(x1, y1, x2, y2);
    } else if (m_pressed && !m_dragged && event->button() == Qt::LeftButton
               && viewport()->rect().contains(event->position().toPoint())) {
        emit Click();
    }
    m_pressed = false;
    event->accept();
}

void ImageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click comes here and leaves m_pressed false, so its release
    // sends MouseUp but no second Click.
    if (event->button() == Qt::LeftButton)
        emit DblClick();
    event->accept();
}

void ImageView::keyPressEvent(QKeyEvent *event)
{
    emit KeyDown(SystemKeyCode(event), SystemShiftState(event->modifiers()));
    // Accepting the key keeps it from the scroll area, so arrow keys are reported and do not
    // scroll by themselves.
    event->accept();
}

// ---- painting ----

void ImageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    // At a fixed zoom the target does not depend on the view, so this starts no new decode; the
    // fitted and stretched modes need one for the new size.
    requestDecode();
}

void ImageView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    requestDecode();
}

void ImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Window));
    if (m_shown.isNull() && !m_previous.isNull()) {
        // The last file's pixels, fitted to the view, until the next file's arrive.
        const QSize fitted = m_previous.size().scaled(viewport()->size(), Qt::KeepAspectRatio);
        const QRect rect(QPoint((viewport()->width() - fitted.width()) / 2, (viewport()->height() - fitted.height()) / 2),
                         fitted);
        painter.drawImage(rect, m_previous);
        return;
    }
    if (m_shown.isNull() && !m_emptyText.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
        return;
    }
    if (m_shown.isNull() || !hasPicture())
        return;
    const QRectF rect = pictureRect();
    // At exactly the right size the pixels are drawn without scaling, which keeps them sharp.
    if (m_shown.size() == rect.size().toSize()) {
        painter.drawImage(rect.topLeft(), m_shown);
    } else {
        // A newer decode is under way: the last pixels, scaled, until it arrives.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(rect, m_shown);
    }
    if (m_select && (m_selecting || !m_selection.isEmpty())) {
        const QRectF r = pictureRect();
        // The selection is kept in picture pixels and scaled for drawing, so it stays on the same
        // part of the picture through zooming: at 200 percent, 10 to 30 covers 20 to 60 from the
        // picture's left edge.
        const double sx = r.width() / std::max(1, m_pixelSize.width());
        const double sy = r.height() / std::max(1, m_pixelSize.height());
        const QRect s = m_selecting ? QRect(m_selStart, m_selEnd).normalized() : m_selection;
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(r.left() + s.left() * sx, r.top() + s.top() * sy, s.width() * sx,
                                s.height() * sy));
    }
}

// ---- printing ----

ImageView::PrintSource ImageView::printSource(const QSize &printedPixels) const
{
    // A snapshot that reads nothing from disk. Pixels go along only when they are the sole source,
    // have the set size or cover the printed size; otherwise the path lets renderForPrint read the
    // file.
    PrintSource source;
    source.path = m_path;
    source.page = m_page;
    source.pixelSize = m_pixelSize;
    source.colours = ImageColors();
    const bool enough = !m_image.isNull()
                        && (m_path.isEmpty() || m_image.size() == m_pixelSize
                            || (m_image.width() >= printedPixels.width() && m_image.height() >= printedPixels.height()));
    if (enough)
        source.image = m_image;
    return source;
}

int ImageView::setSource(const PrintSource &source)
{
    if (!source.image.isNull()) {
        setPicture(source.image);
        return NoError;
    }
    const int error = setFileName(source.path);
    if (error == NoError && source.page > 0) {
        // The source's page was there when it was taken; the count of the pages is still under way.
        m_pageCount = std::max(m_pageCount, source.page + 1);
        setPage(source.page);
    }
    return error;
}

// Works from its arguments alone, without the state of a view. error and colours may be null; a
// null image means that the file could not be read.
QImage ImageView::renderForPrint(const PrintSource &source, const QSize &size, QString *error, int *colours)
{
    QImage image = source.image;
    if (image.isNull()) {
        PictureDecoder::PictureFile file(source.path);
        QImageReader &reader = file.reader();
        reader.setAutoTransform(false);
        if (source.page > 0) {
            image = PictureDecoder::readUpright(reader, source.page);
        } else {
            // Formats that scale while they decode (JPEG) read no more than is printed.
            const QSize own = PictureDecoder::uprightSize(reader);
            const QSize wanted = size.boundedTo(own);
            // Reading at a reduced size is used only if the file's size equals the picture's set
            // size; a resized picture is read whole and brought to its proportions below.
            if (own.isValid() && own == source.pixelSize && !wanted.isEmpty()
                && reader.supportsOption(QImageIOHandler::ScaledSize))
                PictureDecoder::setUprightScaledSize(reader, wanted);
            image = PictureDecoder::readUpright(reader);
        }
        if (image.isNull()) {
            if (error)
                *error = file.errorString();
            return image;
        }
    }
    // Counted before scaling, because smooth scaling can change the image's format.
    if (colours)
        *colours = ImageOps::colourCount(image);
    // Never larger than the picture: 6000x4000 asked of a 3000x2000 picture gives 3000x2000,
    // leaving any enlargement to the caller.
    const QSize target = size.boundedTo(source.pixelSize.isValid() ? source.pixelSize : image.size());
    if (target.isValid() && !target.isEmpty() && image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}
