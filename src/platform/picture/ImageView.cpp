/*
 * Shows one picture in a scrollable view and turns mouse and keyboard input into signals. The
 * picture source does the opening, decoding, editing and saving; the view works out the size it
 * needs, asks for pixels of that size and paints them when the source's signal brings them. A
 * change of picture, size, zoom or mode updates the scroll bars first and then asks for a decode,
 * because the fitted size depends on the room the bars leave. Until new pixels arrive, the last
 * ones stay on show. The view's start and the selection are kept in picture pixels, so they hold
 * at any zoom.
 */
#include "platform/picture/ImageView.h"

#include "platform/picture/FirstPictureCopy.h"
#include "platform/picture/ImageOps.h"
#include "platform/forms/KeyCodes.h"
#include "platform/picture/PictureDecoder.h"
#include "platform/picture/PictureSource.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// What this program put on the system clipboard from a private picture, while the clipboard
// still holds it (another program's copy deletes it).
QPointer<const QMimeData> &privateClip()
{
    // A QPointer turns null when the clipboard deletes the data, so a later object at the same
    // address can't be mistaken for it.
    static QPointer<const QMimeData> clip;
    return clip;
}

// Puts image on the clipboard, noted as private when the view shows a private file.
void toClipboard(const QImage &image, bool isPrivate)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setImage(image);
    // The data object is asked for after setImage, which installs a new one. Copying a picture
    // that is not private clears the note, so forgetPrivate then leaves the clipboard alone.
    privateClip() = isPrivate ? clipboard->mimeData() : nullptr;
}

} // namespace

ImageView::ImageView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_source(new PictureSource(this))
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, move events come only while a button is held, which is all that selecting
    // needs.
    viewport()->setMouseTracking(false);
    connect(m_source, &PictureSource::decoded, this, [this](const QImage &image, const QSize &target) {
        // If the view asked for 800x600 and has since shrunk to need 400x300, the older result is
        // dropped here and the one for the newer request is awaited.
        if (target != targetSize())
            return; // the view's size has moved on
        m_shown = image;
        m_shownTarget = target;
        m_previous = QImage();
        viewport()->update();
        emit pictureShown();
    });
    // The previous file's pixels go, so they can't pass for the file that failed to decode.
    connect(m_source, &PictureSource::decodeFailed, this, [this] {
        m_previous = QImage();
        viewport()->update();
        emit decodeFailed();
    });
    // The view is settled before loadSettled goes out, so a listener finds the scroll bars set and
    // the decode requested, and may change the page or zoom on top of that.
    connect(m_source, &PictureSource::opened, this, [this](int error) {
        settleLoad(error);
        emit loadSettled(error);
    });
    // The new page may have another size, so the scroll ranges and the decode size are worked out
    // again.
    connect(m_source, &PictureSource::pageRead, this, [this] {
        updateScrollBars();
        requestDecode();
    });
    connect(m_source, &PictureSource::pagesCounted, this, &ImageView::pagesCounted);
    connect(m_source, &PictureSource::saved, this, &ImageView::saved);
}

ImageView::~ImageView() = default;

QString ImageView::fileName() const
{
    return m_source->path();
}

int ImageView::errorNumber() const
{
    return m_source->error();
}

QString ImageView::errorText() const
{
    return m_source->errorText();
}

bool ImageView::hasPicture() const
{
    return m_source->hasPicture();
}

QSize ImageView::pixelSize() const
{
    return m_source->pixelSize();
}

QSize ImageView::naturalSize() const
{
    return m_source->naturalSize();
}

int ImageView::pageCount() const
{
    return m_source->pageCount();
}

int ImageView::page() const
{
    return m_source->page();
}

bool ImageView::saving() const
{
    return m_source->saving();
}

// ---- loading ----

void ImageView::clearPicture()
{
    // m_previous is replaced only when something is on show. If a second file is opened before the
    // first was decoded, the pixels of the file before both remain as the stand-by picture.
    m_source->release();
    // The last pixels stay on show while the next picture decodes: no empty box between two.
    if (!m_shown.isNull())
        m_previous = m_shown;
    m_emptyText.clear();
    m_shown = QImage();
    m_shownTarget = QSize();
    // The pixels on show belong to the old picture and must not be offered as a source for the
    // next one's decode.
    m_holdShown = false;
    // Selection and view start are positions in the old picture and mean nothing in the next. Zoom
    // and display mode are left as they are.
    m_selection = QRect();
    m_viewStart = QPoint();
}

void ImageView::setFailed(int error, const QString &text)
{
    m_source->setError(error, text);
}

int ImageView::setFileName(const QString &path)
{
    clearPicture();
    viewport()->update();
    // The header is read on a worker; the last pixels stay on show until the load settles.
    ++m_loads;
    // Loading means the outcome comes later through the source's opened signal and then
    // loadSettled. Any other result is final: it is settled here and the caller learns it from the
    // return value. The load number has been raised by now, so callbacks waiting for an earlier
    // load are already out of date.
    const int error = m_source->open(path);
    if (error != Loading)
        settleLoad(error);
    return error;
}

void ImageView::settleLoad(int error)
{
    // After an error, or with an empty path, no decode will come to replace the previous pixels,
    // so they are dropped now; otherwise they stay until the decode arrives.
    if (error != NoError || m_source->path().isEmpty())
        m_previous = QImage();
    updateScrollBars();
    viewport()->update();
    if (error == NoError)
        requestDecode();
}

// True only while the picture's size is still unknown. Once the size is there this is false even
// if the header is still pending, which is the case where reading() differs.
bool ImageView::loading() const
{
    return m_source->headerPending() && m_source->pixelSize().isEmpty();
}

bool ImageView::reading() const
{
    return m_source->headerPending();
}

// Runs then with the outcome of the present load: at once, before returning, when nothing is
// loading, otherwise once when the load settles. The callback is dropped if another picture is set
// meanwhile.
void ImageView::afterLoad(std::function<void(int error)> then)
{
    if (!loading()) {
        then(errorNumber());
        return;
    }
    // If load 5 is waited for and setFileName starts load 6, the next loadSettled finds 5 != 6:
    // the connection is used up and then is not called.
    const quint64 load = m_loads;
    connect(this, &ImageView::loadSettled, this, [this, load, then = std::move(then)](int error) {
        if (load == m_loads)
            then(error); // else another picture took the view over: this load never ends
    }, Qt::SingleShotConnection);
}

void ImageView::setEmptyText(const QString &text)
{
    // clearPicture empties this text, so it has to be set after setFileName or setPicture, not
    // before. It is painted only when there are neither current nor previous pixels.
    m_emptyText = text;
    viewport()->update();
}

void ImageView::setPicture(const QImage &picture)
{
    // Raising the number makes callbacks that wait for a file's load void, since this picture
    // replaces that file.
    ++m_loads;
    clearPicture();
    // A null picture empties the view on purpose, so the old pixels must not linger.
    if (picture.isNull())
        m_previous = QImage();
    m_source->take(picture);
    updateScrollBars();
    requestDecode();
    viewport()->update();
}

void ImageView::setPicture(const QImage &picture, const QString &path)
{
    // The path comes second because setPicture releases the source first. A null picture gets no
    // path.
    setPicture(picture);
    if (!picture.isNull())
        m_source->setPath(path);
}

QImage ImageView::picture()
{
    return m_source->fullPicture();
}

// Follows every edit the source reports as done. A quarter turn, for one, swaps width and height,
// so the scroll ranges and the decode size must both be worked out anew.
void ImageView::edited()
{
    updateScrollBars();
    requestDecode();
}

// ---- size, zoom, display ----

void ImageView::setPixelWidth(int width)
{
    setPixelSize(QSize(width, pixelSize().height()));
}

void ImageView::setPixelHeight(int height)
{
    setPixelSize(QSize(pixelSize().width(), height));
}

void ImageView::setPixelSize(const QSize &size)
{
    // False from the source ends it here, with no new decode. Setting only the width or the height
    // also comes through here, with the other side kept.
    if (!m_source->setPixelSize(size))
        return;
    updateScrollBars();
    requestDecode();
}

void ImageView::setZoom(int percent)
{
    // Zero or a negative percent is stored but does not alter the scale: after setZoom(50) and
    // setZoom(0), zoomFactor still gives 0.5.
    m_zoom = percent;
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
    // 0 shows the picture at the zoom with scrolling, 1 fits it whole into the view, 2 stretches
    // it over the view. Values outside are pulled to the nearest, so 7 acts as 2.
    m_mode = std::clamp(mode, 0, 2);
    updateScrollBars();
    requestDecode();
    viewport()->update();
}

void ImageView::setViewStartX(int x)
{
    // When the bar moves, scrollContentsBy writes the start back from the bar's rounded and
    // bounded value: at 50 percent, 101 puts the bar at 51 and the start becomes 102. When the bar
    // can't move, as before the picture's size is known, the wish is kept and updateScrollBars
    // applies it later.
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
    // The frame takes its room from the viewport, so a fitted or stretched picture needs another
    // size.
    requestDecode();
}

// The width of the view in picture pixels: 800 screen pixels at 200 percent cover 400. It can
// exceed the picture's own width when the picture is small. In the other modes the whole picture
// is visible.
double ImageView::extentWidth() const
{
    if (m_mode == 0)
        return viewport()->width() / zoomFactor();
    return pixelSize().width();
}

double ImageView::extentHeight() const
{
    if (m_mode == 0)
        return viewport()->height() / zoomFactor();
    return pixelSize().height();
}

// The size the picture takes on the screen, which is also the size asked of the decoder and the
// one its answers are checked against. Empty when there is no picture, or when a mode that depends
// on the view has no room.
QSize ImageView::targetSize() const
{
    if (!hasPicture())
        return QSize();
    const QSize pixels = pixelSize();
    const QSize view = viewport()->size();
    switch (m_mode) {
    case 0:
        // At 50 percent a width of 3001 becomes 1501. A side never falls below 1, however small
        // the zoom.
        return QSize(std::max(1, static_cast<int>(std::lround(pixels.width() * zoomFactor()))),
                     std::max(1, static_cast<int>(std::lround(pixels.height() * zoomFactor()))));
    case 1:
        if (view.isEmpty())
            return QSize();
        // A 4000x3000 picture in an 800x800 view gives 800x600, and a small picture is enlarged. A
        // 4000x1 strip would get height 0 by the division, so each side is raised to at least 1.
        return pixels.scaled(view, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    default:
        if (view.isEmpty())
            return QSize();
        return view;
    }
}

QRectF ImageView::pictureRect() const
{
    const QSize view = viewport()->size();
    switch (m_mode) {
    case 0: {
        const QSize size = targetSize();
        // Scrolling right by 300 moves the picture's left edge to -300. A picture smaller than the
        // view sits at the top left, not in the middle.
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

// The reverse of pictureRect. The result is not bounded: a point beside the picture gives a
// negative value or one beyond its size, and callers that need a place inside must clamp it.
// Without a picture or room it gives (0, 0), which avoids dividing by zero.
QPointF ImageView::toPicture(const QPointF &pos) const
{
    const QRectF rect = pictureRect();
    const QSize pixels = pixelSize();
    if (rect.isEmpty() || pixels.isEmpty())
        return QPointF();
    // A picture 4000 wide, shown 800 wide from x = 100, turns a mouse x of 300 into 200 * 4000 /
    // 800 = 1000.
    return QPointF((pos.x() - rect.left()) * pixels.width() / rect.width(),
                   (pos.y() - rect.top()) * pixels.height() / rect.height());
}

void ImageView::updateScrollBars()
{
    // The setting only hides the bars. In mode 0 they keep their ranges, so setViewStartX and
    // setViewStartY still scroll with no bar visible.
    const bool show = m_scrollBars && m_mode == 0;
    setHorizontalScrollBarPolicy(show ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(show ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Outside mode 0 the empty size makes both ranges 0, so nothing can be scrolled.
    const QSize size = m_mode == 0 ? targetSize() : QSize();
    const QSize view = viewport()->size();
    // A picture 2000 wide in a view of 800 can scroll from 0 to 1200. If the new range cuts the
    // bar's present value, the bar moves and scrollContentsBy rewrites m_viewStart to match.
    horizontalScrollBar()->setRange(0, std::max(0, size.width() - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, size.height() - view.height()));
    horizontalScrollBar()->setPageStep(std::max(1, view.width()));
    verticalScrollBar()->setPageStep(std::max(1, view.height()));
    // The values come after the ranges, because a bar limits a value to the range it has at that
    // moment.
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(m_viewStart.x() * zoomFactor())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(m_viewStart.y() * zoomFactor())));
}

void ImageView::scrollContentsBy(int, int)
{
    // The start is kept in picture pixels so that the same spot stays at the top left when the
    // zoom changes: 150 at 100 percent becomes a bar value of 300 at 200 percent.
    m_viewStart = QPoint(static_cast<int>(horizontalScrollBar()->value() / zoomFactor()),
                         static_cast<int>(verticalScrollBar()->value() / zoomFactor()));
    viewport()->update();
}

// ---- decoding ----

void ImageView::holdShownPixels()
{
    // Allows requestDecode to hand over the pixels on show when the source holds none itself. It
    // lasts until another picture or page is set.
    m_holdShown = true;
}

void ImageView::requestDecode()
{
    // A hidden view is usually being laid out (loaded, then sized, then shown): it decodes once
    // it shows, at its final size, instead of decoding every size on the way.
    if (isHidden())
        return;
    // Pixels held by the source come first; those on show are already scaled to the view and serve
    // only when holdShownPixels allowed it.
    QImage pixels = m_source->held();
    if (pixels.isNull() && m_holdShown && !m_shown.isNull())
        pixels = m_shown;
    m_source->requestDecode(targetSize(), pixels);
}

void ImageView::decodeAhead(const QString &path, QSize target, int page)
{
    PictureSource::decodeAhead(path, target, page);
}

void ImageView::decodeEarly(const QString &path, QSize box, std::function<void()> headerRead, bool keepCopy)
{
    PictureSource::decodeEarly(path, box, std::move(headerRead), keepCopy);
}

bool ImageView::decodingEarly(const QString &path)
{
    return PictureSource::decodingEarly(path);
}

void ImageView::dropEarly()
{
    PictureSource::dropEarly();
}

void ImageView::keepForNextStart() const
{
    m_source->keepForNextStart(m_shown);
}

void ImageView::forgetForNextStart()
{
    FirstPictureCopy::remove();
}

void ImageView::decodeAheadFitted(const QString &path, std::function<std::optional<QSize>(QSize)> target,
                                  bool thumbnails, bool privateFile)
{
    PictureSource::decodeAheadFitted(path, std::move(target), thumbnails, privateFile);
}

void ImageView::decodeForPage(const QString &path, std::function<std::optional<QSize>(QSize)> target,
                              bool thumbnails, bool privateFile, std::shared_ptr<std::atomic_bool> settled)
{
    PictureSource::decodeForPage(path, std::move(target), thumbnails, privateFile, std::move(settled));
}

void ImageView::dropPageDecodes()
{
    PictureSource::dropPageDecodes();
}

void ImageView::setSharedThumbnails(bool on)
{
    m_source->setSharedThumbnails(on);
}

bool ImageView::sharedThumbnails() const
{
    return m_source->sharedThumbnails();
}

void ImageView::setPrivateFile(bool on)
{
    m_source->setPrivateFile(on);
}

bool ImageView::privateFile() const
{
    return m_source->privateFile();
}

void ImageView::forgetPrivate()
{
    PictureSource::forgetPrivate();
    // A private picture the user copied goes from the clipboard too, unless something else has
    // been copied since.
    QPointer<const QMimeData> &clip = privateClip();
    // The same data object still on the clipboard means nothing has replaced the copy. If
    // something has, the pointers differ or the noted one is null, and the clipboard is left as it
    // is.
    if (clip && QGuiApplication::clipboard()->mimeData() == clip.data())
        QGuiApplication::clipboard()->clear();
    clip = nullptr;
}

bool ImageView::decodePending() const
{
    return m_source->decodePending();
}

// ---- colours and pages ----

int ImageView::ImageColors() const
{
    return m_source->colours();
}

int ImageView::DisplayColors() const
{
    return ImageOps::displayColourCount();
}

void ImageView::ReduceTo(int colours, bool greys, bool)
{
    if (m_source->reduceTo(colours, greys))
        edited();
}

void ImageView::IncreaseTo(int bits)
{
    if (m_source->increaseTo(bits))
        edited();
}

void ImageView::setPage(int page)
{
    if (!m_source->setPage(page))
        return;
    // The pixels on show are of the old page and must not be decoded from for the new one. They
    // are still painted, scaled if needed, until the new page arrives.
    m_holdShown = false;
    updateScrollBars();
    requestDecode();
}

// ---- edits ----

void ImageView::Rotate(int hundredths, int)
{
    if (m_source->rotate(hundredths))
        edited();
}

void ImageView::Invert()
{
    if (m_source->invert())
        edited();
}

void ImageView::MirrorVertical()
{
    if (m_source->mirrorVertical())
        edited();
}

void ImageView::MirrorHorizontal()
{
    if (m_source->mirrorHorizontal())
        edited();
}

void ImageView::Filter(int kind)
{
    if (m_source->filter(kind))
        edited();
}

void ImageView::Brightness(int level)
{
    if (m_source->brightness(level))
        edited();
}

void ImageView::Refresh()
{
    requestDecode();
    viewport()->update();
}

// ---- clipboard and save ----

bool ImageView::ImageCopy()
{
    // Detects the view being deleted while the full picture is fetched; after that call no member
    // may be touched until self has been checked.
    QPointer<ImageView> self(this);
    const QImage image = m_source->fullPicture();
    if (!self || image.isNull())
        return false;
    toClipboard(image, privateFile());
    return true;
}

bool ImageView::ImageCopyArea(int x1, int y1, int x2, int y2)
{
    QPointer<ImageView> self(this);
    const QImage image = m_source->fullPicture();
    // The corners may come in any order: (300, 200) and (100, 50) give an area at (100, 50) of
    // 200x150. Parts outside the picture are cut off, and an area wholly outside fails below.
    const QRect rect = QRect(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1))
                           .intersected(image.rect());
    if (!self || image.isNull() || rect.isEmpty())
        return false;
    toClipboard(image.copy(rect), privateFile());
    return true;
}

bool ImageView::ImagePaste()
{
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull())
        return false;
    // Pasting counts as setting a new picture: it voids callbacks waiting for a load and clears
    // the selection. An empty clipboard has returned above with the view unchanged.
    setPicture(image);
    return true;
}

int ImageView::saveFile(const QString &path)
{
    return m_source->saveFile(path);
}

int ImageView::startSaveOver(const QString &path)
{
    return m_source->startSaveOver(path);
}

// ---- input ----

void ImageView::setSelect(bool on)
{
    m_select = on;
    if (!on) {
        // Switching off in the middle of a drag ends the selecting as well, so the release reports
        // no area.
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
    // MouseDown goes out before the select and drag settings are looked at, so a handler that
    // changes them decides what this very press does.
    emit MouseDown(button, SystemShiftState(event->modifiers()), p.x(), p.y());
    if (event->button() == Qt::LeftButton && m_select) {
        // Selecting wins over an automatic drag when both are on. The old area is dropped at the
        // press, even if no new one follows.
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
        // The end may lie outside the picture while dragging; the release brings it inside.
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
        const QSize pixels = pixelSize();
        // The upper bound is the full width, as x2 is the edge after the last pixel taken. In a
        // 1000x800 picture, a drag from (500, 400) to (-20, 100) gives 0, 100, 500, 400, an area
        // of 500x300. A press without movement still reports an area, with no width or height.
        const int x1 = std::clamp(std::min(m_selStart.x(), m_selEnd.x()), 0, pixels.width());
        const int y1 = std::clamp(std::min(m_selStart.y(), m_selEnd.y()), 0, pixels.height());
        const int x2 = std::clamp(std::max(m_selStart.x(), m_selEnd.x()), 0, pixels.width());
        const int y2 = std::clamp(std::max(m_selStart.y(), m_selEnd.y()), 0, pixels.height());
        m_selection = QRect(x1, y1, x2 - x1, y2 - y1);
        viewport()->update();
        emit AreaSelected(x1, y1, x2, y2);
    } else if (m_pressed && !m_dragged && event->button() == Qt::LeftButton
               && viewport()->rect().contains(event->position().toPoint())) {
        // A click needs a press that began here, no drag started from it and a release within the
        // viewport. It follows MouseUp.
        emit Click();
    }
    m_pressed = false;
    event->accept();
}

void ImageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click does not set m_pressed, so its release sends MouseUp but
    // no further Click.
    if (event->button() == Qt::LeftButton)
        emit DblClick();
    event->accept();
}

void ImageView::keyPressEvent(QKeyEvent *event)
{
    emit KeyDown(SystemKeyCode(event), SystemShiftState(event->modifiers()));
    event->accept();
}

// ---- painting ----

void ImageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    requestDecode();
}

void ImageView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // Makes up for the requests that requestDecode passed over while the view was hidden.
    requestDecode();
}

void ImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Window));
    // The order of choices matters: previous pixels come before the empty text, so the text does
    // not flash up between two pictures.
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
    // Pixels of exactly the right size are drawn one to one, without resampling.
    if (m_shown.size() == rect.size().toSize()) {
        painter.drawImage(rect.topLeft(), m_shown);
    } else {
        // A newer decode is under way: the last pixels, scaled, until it arrives.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(rect, m_shown);
    }
    if (m_select && (m_selecting || !m_selection.isEmpty())) {
        const QRectF r = pictureRect();
        const QSize pixels = pixelSize();
        // The selection is in picture pixels and is scaled for painting: with 4000 pixels shown
        // over 800, the factor is 0.2 and a left edge of 1000 lies 200 from the picture's left.
        const double sx = r.width() / std::max(1, pixels.width());
        const double sy = r.height() / std::max(1, pixels.height());
        // During a drag the end may lie above or left of the start, so the corners are put in
        // order first.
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
    PrintSource source;
    source.path = m_source->path();
    source.page = m_source->page();
    source.pixelSize = m_source->pixelSize();
    source.colours = ImageColors();
    const QImage held = m_source->held();
    // Held pixels are passed on when there is no file to read, when they are full size, or when
    // they cover the print. Held at 800x600, a 4000x3000 picture serves a print of 700x500, but
    // for 1000x750 only the path is passed and renderForPrint reads the file.
    const bool enough = !held.isNull()
                        && (source.path.isEmpty() || held.size() == source.pixelSize
                            || (held.width() >= printedPixels.width() && held.height() >= printedPixels.height()));
    if (enough)
        source.image = held;
    return source;
}

int ImageView::setSource(const PrintSource &source)
{
    // Pixels that came with the source are taken as they are, with no file load, path or page.
    if (!source.image.isNull()) {
        setPicture(source.image);
        return NoError;
    }
    const int error = setFileName(source.path);
    if ((error == NoError || error == Loading) && source.page > 0) {
        // The page can be set only after the load has settled; afterLoad does it at once if that
        // is so already. Pages count from 0, so page 3 means at least 4 pages are expected.
        afterLoad([this, page = source.page](int loaded) {
            if (loaded != NoError)
                return;
            // The source's page was there when it was taken; the count of the pages is still under way.
            m_source->expectPages(page + 1);
            setPage(page);
        });
    }
    return error;
}

// Works from its arguments alone and touches no member of the view. It takes the source's pixels
// or reads the file, then brings them to the printed size; on failure it returns a null image and
// fills error if one is given.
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
            // Never more than the file has: a print of 6000x4000 from a 4000x3000 file reads
            // 4000x3000.
            const QSize wanted = size.boundedTo(own);
            // Scaling while reading is used only when the file's size equals the one noted in the
            // source. If they differ, the picture is read whole and the scaling at the end sets
            // its size.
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
    // Counted before scaling, because smooth scaling turns an indexed picture into a 32-bit one
    // and its 256 colours would then count as 16777216.
    if (colours)
        *colours = ImageOps::colourCount(image);
    // Each side is limited by itself, so the picture is never enlarged here. The proportions are
    // those of the size passed in, as the scaling below ignores the picture's own.
    const QSize target = size.boundedTo(source.pixelSize.isValid() ? source.pixelSize : image.size());
    if (target.isValid() && !target.isEmpty() && image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}
