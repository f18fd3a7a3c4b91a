#include "show/SlidePicture.h"

#include "runtime/Global.h"
#include "data/TextsAndPaths.h"
#include "platform/picture/EffectView.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageOps.h"
#include "platform/picture/ImageView.h"
#include "platform/base/PathRules.h"
#include "platform/picture/PictureDecoder.h"
#include "platform/picture/Transitions.h"
#include "viewer/CellFit.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

const QString ErrorPicture = QStringLiteral("error.jpg");
constexpr int TransitionMs = 1000;

float effectiveTwipsPerPixel()
{
    return TwipsPerPixel > 0 ? TwipsPerPixel : 15.0f;
}

// A twip value the system computed in single precision and stored in a 32-bit whole number.
qint32 twips(double value)
{
    return roundHalfEven(value);
}

// The list entry of each effect number: the arguments after the picture, then the indexed
// properties set on it (-1: left as added).
struct EffectArgs
{
    int n;
    int effect;
    int direction;
    int modifier;
    int step1;
    int step2;
    bool delayArgument; // the per-picture delay goes in as the last argument; without it the
                        // delay takes the place of step 2
    int setStep1;
    int setStep2;
    int setDirection;
};

const EffectArgs EffectList[] = {
    {1, Transitions::Wipe, Transitions::AnyDirection, Transitions::InPlacePushOut, 10, 10, true, 1, -1, -1},
    {2, Transitions::Curtain, Transitions::AnyDirection, Transitions::AnyModifier, 5, 5, true, -1, -1, -1},
    {3, Transitions::Mosaic, Transitions::All, Transitions::AnyModifier, 30, 300, true, 5, -1, -1},
    {4, Transitions::Shapes, Transitions::AnyDirection, Transitions::AnyModifier, 4, 4, true, -1, -1, -1},
    {5, Transitions::Blinds, Transitions::AnyDirection, Transitions::AnyModifier, 3, 50, true, 1, 40, -1},
    {6, Transitions::Blur, Transitions::In, Transitions::Rectangular, 5, 0, false, -1, -1, Transitions::In},
};

const EffectArgs *argsOf(int n)
{
    for (const EffectArgs &args : EffectList) {
        if (args.n == n)
            return &args;
    }
    return nullptr;
}

// The part of a picture that a view of `view` pixels shows: its middle.
QRect shownPart(QSize picture, QSize view)
{
    if (view.isEmpty() || (picture.width() <= view.width() && picture.height() <= view.height()))
        return QRect();
    const int w = std::min(picture.width(), view.width());
    const int h = std::min(picture.height(), view.height());
    return QRect((picture.width() - w) / 2, (picture.height() - h) / 2, w, h);
}

// Steps 4 to 6 for a file whose header can be read; false when it cannot.
bool planFile(SlidePlan &plan, const PhotoSlot &slot, bool patternShown, bool bestFit)
{
    // The header by the decoder of the name's kind, read on a worker within the time limit.
    const std::optional<PictureDecoder::Header> header = PictureDecoder::readHeaderWithinLimit(plan.path, 0);
    if (!header || !header->ok || header->size.isEmpty())
        return false;
    const QSize own = header->size;
    plan.modified = QFileInfo(plan.path).lastModified();
    const float tpp = effectiveTwipsPerPixel();

    plan.rescale = bestFit || slot.FitMode == 2 || slot.FitMode == 3 || plan.ext == QLatin1String("GIF");
    QSize size = own;
    if (plan.rescale) {
        if (slot.FitMode == 2) {
            plan.displayMode = 2;
            plan.imageRect = TwipRect{slot.CellLeft, slot.CellTop, slot.CellWidth, slot.CellHeight};
        } else {
            PictureState picture;
            picture.pixelSize = own;
            picture.zoom = 100;
            const PictureFit fit = FitPicture(slot, picture, tpp);
            plan.displayMode = fit.displayMode;
            plan.imageRect = fit.geometry;
        }
        size = QSize(std::max(roundHalfEven(double(plan.imageRect.Width) / tpp), 1),
                     std::max(roundHalfEven(double(plan.imageRect.Height) / tpp), 1));
    }
    plan.size = size;
    plan.viewRect = EffectPlacement(slot, patternShown, size.height(), size.width(), tpp);
    if (!plan.rescale)
        plan.clip = shownPart(size, twipsToPixels(QSize(plan.viewRect.Width, plan.viewRect.Height)));
    return true;
}

SlidePlan errorPlan(const SlidePlan &failed, const PhotoSlot &slot, bool patternShown, bool bestFit)
{
    SlidePlan plan;
    plan.ext = failed.ext;
    plan.error = true;
    plan.path = AlbumDir + PathRules::Sep + ErrorPicture;
    if (!planFile(plan, slot, patternShown, bestFit)) {
        // Not even the error picture: an empty cell.
        plan.size = QSize();
        plan.viewRect = EffectPlacement(slot, patternShown, 0, 0, effectiveTwipsPerPixel());
    }
    return plan;
}

// The pixels of the transition view placed at rect, as EffectView::setPlacement places it.
QRect viewPixels(TwipRect rect)
{
    rect.Width = std::max(rect.Width, 0);
    rect.Height = std::max(rect.Height, 0);
    return twipsToPixels(rect);
}

PictureDecoder::Request requestOf(const SlidePlan &plan)
{
    PictureDecoder::Request request;
    request.path = plan.path;
    request.size = plan.size;
    request.clip = plan.clip;
    return request;
}

} // namespace

TwipRect EffectPlacement(const PhotoSlot &slot, bool patternShown, qint32 pixelHeight, qint32 pixelWidth,
                         float twipsPerPixel)
{
    const qint32 rim = slot.CellRim;
    const double pictureHeight = double(float(pixelHeight) * twipsPerPixel);
    const double pictureWidth = double(float(pixelWidth) * twipsPerPixel);
    TwipRect rect;
    const auto centreHeight = [&] { rect.Top = twips(double(slot.CellHeight - rect.Height) / 2 + slot.CellTop); };
    const auto centreWidth = [&] { rect.Left = twips(double(slot.CellWidth - rect.Width) / 2 + slot.CellLeft); };
    if (!patternShown || slot.FitMode == 2) {
        if (slot.ResetEffect) {
            rect.Height = twips(pictureHeight - 2.0 * rim);
            rect.Width = twips(pictureWidth - 2.0 * rim);
            centreHeight();
            centreWidth();
        } else {
            rect.Width = slot.CellWidth - 2 * rim;
            rect.Height = slot.CellHeight - 2 * rim;
            rect.Top = slot.CellTop + rim;
            rect.Left = slot.CellLeft + rim;
        }
        return rect;
    }
    if (slot.FitMode == 3) {
        rect.Height = twips(pictureHeight);
        centreHeight();
        rect.Width = twips(pictureWidth);
        centreWidth();
        return rect;
    }
    if (pictureHeight < slot.CellHeight) {
        rect.Height = twips(pictureHeight);
        centreHeight();
    } else {
        rect.Height = slot.CellHeight - 2 * rim;
        rect.Top = slot.CellTop + rim;
    }
    if (pictureWidth < slot.CellWidth) {
        rect.Width = twips(pictureWidth);
        centreWidth();
    } else {
        rect.Width = slot.CellWidth - 2 * rim;
        rect.Left = slot.CellLeft + rim;
    }
    return rect;
}

SlidePlan PlanSlidePicture(const PhotoSlot &slot, const QString &patternFile, bool bestFit)
{
    SlidePlan plan;
    // The folder by the path rules: an absolute one as it is, any other below the album folder.
    plan.path = PathRules::join(AbsFromAlbumDir(slot.Folder), slot.PicName);
    plan.ext = slot.PicName.right(3).toUpper();
    const bool patternShown = !patternFile.isEmpty();
    if (!planFile(plan, slot, patternShown, bestFit))
        return errorPlan(plan, slot, patternShown, bestFit);
    return plan;
}

void StartSlidePreload(SlidePreload &preload, qint32 photoID, const PhotoSlot &slot, const QString &patternFile,
                       bool bestFit, int dueInMs)
{
    preload.drop();
    const SlidePlan plan = PlanSlidePicture(slot, patternFile, bestFit);
    if (plan.error)
        return;
    preload.photoID = photoID;
    preload.path = plan.path;
    preload.size = plan.size;
    preload.clip = plan.clip;
    preload.modified = plan.modified;
    // The surface too, for the transition view placed as the plan says, unless the picture is
    // to be reduced to the display's few colours first.
    auto *view = qobject_cast<EffectView *>(slot.EffectView.data());
    const bool surface = view && ImageOps::displayColourCount() > 256;
    preload.surfaceSize = viewPixels(plan.viewRect).size();
    preload.backColor = view ? view->BackColor() : 0;
    const QColor back = bgrToColor(preload.backColor);
    const QSize surfaceSize = preload.surfaceSize;
    const PictureDecoder::Request request = requestOf(plan);
    auto promise = std::make_shared<QPromise<SlideReady>>();
    preload.picture = promise->future();
    promise->start();
    const auto decode = [promise, request, surface, surfaceSize, back] {
        QThreadPool::globalInstance()->start([promise, request, surface, surfaceSize, back] {
            SlideReady ready;
            ready.picture = PictureDecoder::decode(request);
            if (surface && !ready.picture.isNull())
                ready.surface = EffectView::composeSurface(ready.picture, surfaceSize, back);
            promise->addResult(ready);
            promise->finish();
        });
    };
    const int latestMs = dueInMs < 0 ? -1 : dueInMs - SlideDecodeAllowanceMs;
    if (!view || !(view->isPlaying() || view->isStarting()) || (dueInMs >= 0 && latestMs <= 0)) {
        decode();
        return;
    }
    // Held back until the view's transition has ended, the latest start has come or the show
    // asks: started once, by whichever comes first; a preload dropped meanwhile starts nothing.
    preload.begin = std::make_shared<std::function<void()>>(decode);
    const auto start = [weak = std::weak_ptr<std::function<void()>>(preload.begin)] {
        if (const auto begin = weak.lock(); begin && *begin)
            std::exchange(*begin, nullptr)();
    };
    QObject::connect(view, &EffectView::PlayDone, view, start, Qt::SingleShotConnection);
    if (latestMs > 0)
        QTimer::singleShot(latestMs, view, start);
}

void SlidePreload::startNow()
{
    if (heldBack())
        std::exchange(*begin, nullptr)();
}

qint16 SlideEffectNumber(qint16 effectNo, double r)
{
    if (effectNo != 0)
        return effectNo;
    const qint16 n = qint16(std::floor(r * 6 + 0.5));
    return n == 0 ? 2 : n;
}

QRandomGenerator &SlideEffectRandom()
{
    static QRandomGenerator generator(quint32(QDateTime::currentMSecsSinceEpoch()));
    return generator;
}

namespace {

// The picture decoded ahead, waited for while the window's events run, for at most the
// decoders' time limit: none past it (the picture is then decoded again within the limit, or
// the error picture shown).
std::optional<SlideReady> takeAhead(QFuture<SlideReady> future)
{
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<SlideReady> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(PictureDecoder::timeLimitMs(), &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
    }
    if (!future.isFinished() || future.resultCount() == 0)
        return std::nullopt;
    return future.result();
}

} // namespace

void PrepareSlidePicture(PhotoSlot &slot, const QString &patternFile, qint16 delayBase, bool bestFit,
                         SlidePreload *preload, qint32 photoID)
{
    auto *view = qobject_cast<EffectView *>(slot.EffectView.data());
    ImageView *image = slot.ImageView;

    // 1
    if (slot.ResetEffect && view) {
        view->hide();
        view->ClearList();
        view->setPlacement(TwipRect{});
    }

    // 2-5: one decode at the size shown, or the picture decoded ahead.
    const bool patternShown = !patternFile.isEmpty();
    SlidePlan plan = PlanSlidePicture(slot, patternFile, bestFit);
    QImage picture;
    QImage surface;
    if (preload && preload->pending()) {
        if (!plan.error && preload->photoID == photoID && preload->path == plan.path && preload->size == plan.size
            && preload->clip == plan.clip && preload->modified == plan.modified) {
            preload->startNow();
            const SlideReady ready = takeAhead(preload->picture).value_or(SlideReady());
            // Events ran while it was waited for: the cell's views are looked up again.
            view = qobject_cast<EffectView *>(slot.EffectView.data());
            image = slot.ImageView;
            picture = ready.picture;
            if (view && preload->surfaceSize == viewPixels(plan.viewRect).size() && preload->backColor == view->BackColor())
                surface = ready.surface;
        }
        preload->drop();
    }
    if (picture.isNull() && !plan.size.isEmpty())
        picture = PictureDecoder::decodeWithinLimit(requestOf(plan)).value_or(QImage());
    if (picture.isNull() && !plan.error) {
        plan = errorPlan(plan, slot, patternShown, bestFit);
        if (!plan.size.isEmpty())
            picture = PictureDecoder::decodeWithinLimit(requestOf(plan)).value_or(QImage());
    }

    // 4.4: a display of 256 colours or fewer shows the picture reduced to its colours.
    const int displayColours = ImageOps::displayColourCount();
    if (!picture.isNull() && ImageOps::colourCount(picture) >= displayColours && displayColours <= 256)
        picture = ImageOps::reducedTo(picture, displayColours, false);

    // The cell's picture view keeps the picture and the name it was loaded by.
    if (image) {
        image->setPicture(picture, plan.path);
        if (plan.rescale) {
            image->setDisplayMode(plan.displayMode < 0 ? 1 : plan.displayMode);
            SetTwipGeometry(image, TwipRect{plan.imageRect.Left, plan.imageRect.Top, std::max(plan.imageRect.Width, 0),
                                            std::max(plan.imageRect.Height, 0)});
        }
    }
    if (!view)
        return;

    // 6
    if (patternShown && slot.FitMode != 2)
        view->hide();
    view->setPlacement(plan.viewRect);

    // 7: a rescaled picture goes over in memory; a picture as it is by its own path.
    view->setBaseDir(plan.rescale ? QString() : PathRules::folderPart(plan.path));
    view->setBorderVisible(false);

    // 8, 9
    const qint16 n = SlideEffectNumber(slot.EffectNo, SlideEffectRandom().generateDouble());
    const qint16 delay = qint16(delayBase * 60);
    const EffectArgs *args = argsOf(n);
    const int effect = args ? args->effect : Transitions::NoEffect;
    const int direction = args ? args->direction : 0;
    const int modifier = args ? args->modifier : 0;
    const int step1 = args ? args->step1 : 0;
    const int step2 = args ? (args->delayArgument ? args->step2 : delay) : 0;
    const int perPicture = args && args->delayArgument ? delay : 0;
    // The caller empties the list after each picture: the picture is item 0.
    const int index = view->ImageCount();
    if (plan.rescale) {
        view->AddImage(picture, effect, direction, modifier, step1, step2, perPicture);
    } else {
        view->AddImage(plan.path, effect, direction, modifier, step1, step2, perPicture);
        view->setDecodedImage(index, picture);
    }
    if (!surface.isNull())
        view->setPreparedSurface(index, surface);
    if (args) {
        if (args->setStep1 >= 0)
            view->setStep1(index, args->setStep1);
        if (args->setStep2 >= 0)
            view->setStep2(index, args->setStep2);
        if (args->setDirection >= 0)
            view->setDirection(index, args->setDirection);
    }

    // 10
    view->setContinuous(false);
    view->LoadImage(index);
    view->setGlobalDelay(TransitionMs);
    view->show();
    view->Play(index);
}
