#include "platform/picture/EffectView.h"

#include "platform/forms/ControlColors.h"
#include "platform/forms/Forms.h"
#include "platform/base/FreedMemory.h"
#include "platform/base/PathRules.h"
#include "platform/picture/PictureDecoder.h"
#include "platform/base/SerialWorker.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QRandomGenerator>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// Transitions are prepared one after another, off the window's thread. The window's thread never
// waits for room: the queue has no bound (a show prepares one transition at a time).
SerialWorker &preparationWorker()
{
    static SerialWorker worker(QStringLiteral("transitions"));
    return worker;
}

std::atomic<int> g_uiSurfaces{0};

// The part of a picture of size `picture` that a surface of size `surface` shows: its middle.
QRect middlePart(QSize picture, QSize surface)
{
    const int w = std::min(picture.width(), surface.width());
    const int h = std::min(picture.height(), surface.height());
    return QRect((picture.width() - w) / 2, (picture.height() - h) / 2, w, h);
}

} // namespace

EffectView::EffectView(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &EffectView::advance);
}

// ---- the play list ----------------------------------------------------------------------

void EffectView::AddImage(const QString &name, int effect, int direction, int modifier, int step1, int step2,
                          int delay)
{
    Item entry;
    entry.name = name;
    entry.params.effect = effect;
    entry.params.direction = direction;
    entry.params.modifier = modifier;
    entry.params.step1 = step1;
    entry.params.step2 = step2;
    entry.delay = delay;
    m_items.append(entry);
}

void EffectView::AddImage(const QImage &picture, int effect, int direction, int modifier, int step1, int step2,
                          int delay)
{
    AddImage(QString(), effect, direction, modifier, step1, step2, delay);
    m_items.last().picture = picture;
    m_items.last().inMemory = true;
}

void EffectView::ClearList()
{
    // A transition under way has what it needs and runs on.
    m_items.clear();
    m_loadedIndex = -1;
}

EffectView::Item *EffectView::item(int index)
{
    return index >= 0 && index < m_items.size() ? &m_items[index] : nullptr;
}

const EffectView::Item *EffectView::item(int index) const
{
    return index >= 0 && index < m_items.size() ? &m_items[index] : nullptr;
}

QString EffectView::imageName(int index) const
{
    const Item *entry = item(index);
    return entry ? entry->name : QString();
}

bool EffectView::imageInMemory(int index) const
{
    const Item *entry = item(index);
    return entry && entry->inMemory;
}

void EffectView::setDecodedImage(int index, const QImage &picture)
{
    if (Item *entry = item(index)) {
        entry->picture = picture;
        entry->surface = QImage();
    }
}

int EffectView::Effect(int index) const
{
    const Item *entry = item(index);
    return entry ? entry->params.effect : 0;
}

int EffectView::Step1(int index) const
{
    const Item *entry = item(index);
    return entry ? entry->params.step1 : 0;
}

void EffectView::setStep1(int index, int value)
{
    if (Item *entry = item(index))
        entry->params.step1 = value;
}

int EffectView::Step2(int index) const
{
    const Item *entry = item(index);
    return entry ? entry->params.step2 : 0;
}

void EffectView::setStep2(int index, int value)
{
    if (Item *entry = item(index))
        entry->params.step2 = value;
}

int EffectView::Direction(int index) const
{
    const Item *entry = item(index);
    return entry ? entry->params.direction : 0;
}

void EffectView::setDirection(int index, int value)
{
    if (Item *entry = item(index))
        entry->params.direction = value;
}

int EffectView::Delay(int index) const
{
    const Item *entry = item(index);
    return entry ? entry->delay : 0;
}

void EffectView::setBorderVisible(bool on)
{
    m_borderVisible = on;
    update();
}

// ---- loading and playing ----------------------------------------------------------------

QSize EffectView::surfaceSize() const
{
    return size();
}

bool EffectView::LoadImage(int index)
{
    const Item *entry = item(index);
    if (!entry)
        return false;
    QImage picture = entry->picture;
    const QSize surface = surfaceSize().isEmpty() ? picture.size() : surfaceSize();
    if (picture.isNull() && !entry->inMemory) {
        // A named file, decoded here: the part the surface shows, at the picture's own size.
        const QString path = entry->name.startsWith(PathRules::Sep) || m_baseDir.isEmpty()
                                 ? entry->name
                                 : PathRules::join(m_baseDir, entry->name);
        // Header and pixels are read on a worker within the time limit while the window's
        // events run; a view gone meanwhile loads nothing.
        QPointer<EffectView> self(this);
        const std::optional<PictureDecoder::Header> header = PictureDecoder::readHeaderWithinLimit(path, 0);
        if (!self || !header || !header->ok)
            return false;
        PictureDecoder::Request request;
        request.path = path;
        if (header->size.isValid() && !surface.isEmpty())
            request.clip = middlePart(header->size, surface);
        picture = PictureDecoder::decodeWithinLimit(request).value_or(QImage());
        if (!self || item(index) != entry)
            return false;
    }
    if (picture.isNull())
        return false;
    if (!entry->surface.isNull() && entry->surface.size() == (surface.isEmpty() ? picture.size() : surface)) {
        m_loaded = entry->surface;
    } else {
        if (QThread::currentThread() == thread())
            ++g_uiSurfaces;
        m_loaded = composeSurface(picture, surface, bgrToColor(BackColor()));
    }
    m_loadedIndex = index;
    return true;
}

QImage EffectView::composeSurface(const QImage &picture, QSize surface, const QColor &back)
{
    if (picture.isNull())
        return QImage();
    const QSize canvasSize = surface.isEmpty() ? picture.size() : surface;
    QImage canvas(canvasSize, QImage::Format_RGB32);
    canvas.fill(back);
    {
        QPainter painter(&canvas);
        const QRect part = middlePart(picture.size(), canvasSize);
        painter.drawImage(QPoint((canvasSize.width() - part.width()) / 2, (canvasSize.height() - part.height()) / 2),
                          picture, part);
    }
    return canvas;
}

void EffectView::setPreparedSurface(int index, const QImage &surface)
{
    if (Item *entry = item(index))
        entry->surface = surface;
}

int EffectView::uiThreadSurfaces()
{
    return g_uiSurfaces.load();
}

void EffectView::setNextSeed(quint32 seed)
{
    m_seed = seed;
    m_seedSet = true;
}

void EffectView::Play(int index)
{
    if (m_loadedIndex != index && !LoadImage(index))
        return;
    const Item *entry = item(index);
    Transitions::EffectParams params = entry->params;
    params.background = bgrToColor(BackColor());
    params.seed = m_seedSet ? m_seed : QRandomGenerator::global()->generate();
    m_seedSet = false;

    // From the frame on screen; the cell's first transition from its back colour.
    QImage from = m_frame;
    QImage coming = m_loaded;
    const QRect target = geometry();
    m_targetRect = QRect();
    if (!from.isNull() && Transitions::isEffect(params.effect) && m_shownRect.isValid() && m_shownRect != target
        && !target.isEmpty() && from.size() == m_shownRect.size() && coming.size() == target.size()) {
        // The coming picture has another place (notes came or went): the going one stays where
        // and as it was until the transition draws over it. The transition covers both places,
        // on what the window shows behind them, and ends on the coming one's.
        const QRect whole = m_shownRect.united(target);
        const QImage behind = backdrop(whole);
        from = behind;
        coming = behind;
        {
            QPainter painter(&from);
            painter.drawImage(m_shownRect.topLeft() - whole.topLeft(), m_frame);
        }
        {
            QPainter painter(&coming);
            painter.drawImage(target.topLeft() - whole.topLeft(), m_loaded);
        }
        setGeometry(whole);
        m_targetRect = target;
    }
    if (from.isNull()) {
        from = QImage(m_loaded.size(), QImage::Format_RGB32);
        from.fill(params.background);
    }
    m_shownRect = geometry();
    m_preparing = QFuture<Transitions::Prepared>();
    if (!Transitions::isEffect(params.effect)) {
        // No effect: the picture is there at once.
        m_timer.stop();
        m_transition = Transitions::Prepared();
        m_frame = m_loaded;
        m_loadedIndex = -1;
        m_progress = 1;
        update();
        emit PlayDone();
        return;
    }
    m_frame = from;
    // The fixed work (blurred copies, the order of the tiles) is done on the preparation
    // worker; the frame on screen stays until it is ready.
    auto promise = std::make_shared<QPromise<Transitions::Prepared>>();
    m_preparing = promise->future();
    promise->start();
    preparationWorker().submit([promise, from, coming, params] {
        promise->addResult(Transitions::prepare(from, coming, params));
        promise->finish();
    });
    m_transition = Transitions::Prepared();
    m_loadedIndex = -1;
    m_progress = 0;
    update();

    // One frame per refresh of the screen.
    const QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const qreal rate = shown && shown->refreshRate() > 1 ? shown->refreshRate() : 60.0;
    m_timer.setInterval(std::max(1, int(std::lround(1000.0 / rate))));
    m_timer.start();
}

void EffectView::takePrepared()
{
    if (!m_preparing.isValid())
        return;
    m_transition = m_preparing.result();
    m_preparing = QFuture<Transitions::Prepared>();
    // The transition's time runs from here.
    m_clock.start();
    emit TransitionStarted();
}

void EffectView::advance()
{
    if (m_preparing.isValid()) {
        if (!m_preparing.isFinished())
            return;
        takePrepared();
    }
    const double span = std::max(m_globalDelay, 1);
    setProgress(double(m_clock.elapsed()) / span);
}

void EffectView::setProgress(double progress)
{
    takePrepared();
    if (m_transition.size().isEmpty())
        return;
    m_progress = std::clamp(progress, 0.0, 1.0);
    m_frame = Transitions::frame(m_transition, m_progress);
    update();
    if (m_progress >= 1) {
        const bool wasPlaying = m_timer.isActive();
        m_timer.stop();
        // The transition's pictures and copies are let go on a worker, and their memory given
        // back there (made on a worker, it would otherwise stay with the worker's pool for the
        // rest of the show): done here, it held the last frame off the screen, up to a few
        // hundred milliseconds on a large screen.
        auto ended = std::make_shared<Transitions::Prepared>(std::exchange(m_transition, Transitions::Prepared()));
        QThreadPool::globalInstance()->start([ended = std::move(ended)]() mutable {
            ended.reset();
            ReleaseFreedMemory();
        });
        // The last frame reaches the screen before the view takes the coming picture's place
        // (which repaints the window around it and held the last frame back by tens of
        // milliseconds): the place it takes shows the same pixels.
        if (wasPlaying && m_targetRect.isValid() && isVisible())
            repaint();
        settleOnTarget();
        if (wasPlaying || progress >= 1)
            emit PlayDone();
    }
}

void EffectView::settleOnTarget()
{
    if (!m_targetRect.isValid())
        return;
    const QRect target = m_targetRect;
    m_targetRect = QRect();
    if (m_frame.size() == size())
        m_frame = m_frame.copy(target.translated(-geometry().topLeft()));
    setGeometry(target);
    m_shownRect = target;
}

QImage EffectView::backdrop(const QRect &area)
{
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(bgrToColor(BackColor()));
    QWidget *parent = parentWidget();
    if (!parent)
        return image;
    // Drawn without this view; it is back before anything reaches the screen.
    const bool shown = isVisibleTo(parent);
    setVisible(false);
    {
        QPainter painter(&image);
        parent->render(&painter, QPoint(), QRegion(area), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    setVisible(shown);
    return image;
}

// ---- the surface ------------------------------------------------------------------------

qint32 EffectView::BackColor() const
{
    return colorToBgr(palette().color(QPalette::Window));
}

void EffectView::setBackColor(qint32 bgr)
{
    SetBackColor(this, bgr);
}

qint32 EffectView::BorderColor() const
{
    return colorToBgr(palette().color(QPalette::WindowText));
}

void EffectView::setBorderColor(qint32 bgr)
{
    SetBorderColor(this, bgr);
}

void EffectView::setPlacement(const TwipRect &twips)
{
    // A transition that was to end elsewhere ends where it is told now.
    m_targetRect = QRect();
    m_placement = twips;
    TwipRect applied = twips;
    applied.Width = std::max(applied.Width, 0);
    applied.Height = std::max(applied.Height, 0);
    SetTwipGeometry(this, applied);
}

void EffectView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_frame.isNull()) {
        if (m_frame.size() == size())
            painter.drawImage(QPoint(0, 0), m_frame);
        else
            painter.drawImage(rect(), m_frame);
    }
    if (m_borderVisible) {
        painter.setPen(bgrToColor(BorderColor()));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
