#include "viewer/CellDisplay.h"

#include "runtime/Global.h"
#include "data/TextsAndPaths.h"
#include "platform/forms/Forms.h"
#include "platform/base/PathRules.h"
#include "platform/picture/PictureDecoder.h"
#include "viewer/CellFit.h"
#include "viewer/ExternalViewer.h"
#include "data/FileKinds.h"
#include "platform/forms/PlainText.h"
#include "platform/media/MediaView.h"

#include <QTimer>
#include <QVariant>

namespace {

const QString FolderFileSeparator = QStringLiteral("@@@@");
const QString ErrorPicture = QStringLiteral("error.jpg");

// The "Cannot be shown" picture in a view in place of its file; the reason stays on the view
// for the info line.
// Returns the view's load result (Loading: the picture's header is still being read).
int showCannotShow(ImageView *view, const QString &reason)
{
    const int loaded = view->setFileName(AlbumDir + PathRules::Sep + ErrorPicture);
    view->setProperty(CannotShowReason, reason.isEmpty() ? QStringLiteral("the file cannot be read") : reason);
    return loaded;
}

// A file whose header reads well can still fail to decode (spoilt data, a size no decoder
// takes): the view then shows the "Cannot be shown" picture, not an empty box.
void watchDecode(ImageView *view)
{
    if (view->property("CellDecodeWatched").toBool())
        return;
    view->setProperty("CellDecodeWatched", true);
    QObject::connect(view, &ImageView::decodeFailed, view, [view] {
        if (view->fileName() == AlbumDir + PathRules::Sep + ErrorPicture)
            return;
        showCannotShow(view, view->errorText());
    });
}
constexpr char CallProperty[] = "cellDisplayCall";

// A failing step outside the stretches where failures are skipped.
struct StepError
{
    int number;
};

// Marks the cell's controls as taken by one call. A call made while this one waits for its
// picture's header marks them again; this one then sees that it has been superseded (or that a
// control was unloaded meanwhile) and stops. The picture view names the cell: a call on another
// view that shares the cell's plain image and player (the show's pattern behind its item) does
// not take the cell, though it takes the plain image from a late fall-back to it.
class CellCall
{
public:
    explicit CellCall(const PhotoSlot &slot)
        : m_controls{slot.ImageView.data(), slot.PlainImage.data(), slot.MediaView.data()}
        , m_id(++s_counter)
    {
        for (const QPointer<QWidget> &control : m_controls) {
            if (control)
                control->setProperty(CallProperty, QVariant::fromValue(m_id));
        }
        for (int i = 0; i < 3; ++i)
            m_present[i] = !m_controls[i].isNull();
    }

    bool superseded() const
    {
        for (int i = 0; i < 3; ++i) {
            if (m_present[i] && !m_controls[i])
                return true;
        }
        if (m_present[View])
            return taken(View);
        return taken(Plain) || taken(Player);
    }

    // The plain image has been given to a newer call (of this cell or of one sharing it).
    bool plainTaken() const { return m_present[Plain] && (!m_controls[Plain] || taken(Plain)); }

private:
    enum { View = 0, Plain = 1, Player = 2 };

    bool taken(int which) const
    {
        return m_present[which] && m_controls[which]
               && m_controls[which]->property(CallProperty).toULongLong() != m_id;
    }

    static inline quint64 s_counter = 0;
    QPointer<QWidget> m_controls[3];
    bool m_present[3] = {};
    quint64 m_id;
};

// Turns the pages of a multi-page picture one after the other on a timer, so the window goes on
// while they turn; the last page stays. It ends when the view gets another picture.
class PageTurner : public QObject
{
public:
    PageTurner(ImageView *view)
        : QObject(view)
        , m_view(view)
        , m_path(view->fileName())
        , m_pages(view->pageCount())
    {
        setObjectName(QStringLiteral("pageTurner"));
        m_timer.setInterval(PageTurnMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { turn(); });
        m_timer.start();
    }

    static void stopOn(ImageView *view)
    {
        if (!view)
            return;
        view->setProperty(TurnsWhenCounted, QVariant());
        const auto turners = view->findChildren<PageTurner *>(QStringLiteral("pageTurner"), Qt::FindDirectChildrenOnly);
        qDeleteAll(turners);
    }

    // The view's pages are counted on a worker after the file loaded: its pages start turning
    // when the count arrives, if the view still shows the file then.
    static void startWhenCounted(ImageView *view)
    {
        view->setProperty(TurnsWhenCounted, view->fileName());
        if (view->property("cellPagesWatched").toBool())
            return;
        view->setProperty("cellPagesWatched", true);
        QObject::connect(view, &ImageView::pagesCounted, view, [view](int pages) {
            if (pages <= 1 || view->property(TurnsWhenCounted).toString() != view->fileName()
                || view->fileName().isEmpty())
                return;
            stopOn(view);
            new PageTurner(view);
        });
    }

private:
    static constexpr const char *TurnsWhenCounted = "cellTurnsWhenCounted";

    void turn()
    {
        if (m_view->fileName() != m_path || m_view->pageCount() != m_pages || m_next >= m_pages) {
            m_timer.stop();
            deleteLater();
            return;
        }
        if (m_view->reading())
            return; // the last page's header is still coming: every page shows, in order
        m_view->setPage(m_next);
        m_view->Refresh();
        if (++m_next >= m_pages) {
            m_timer.stop();
            deleteLater();
        }
    }

    ImageView *m_view;
    QString m_path;
    int m_pages;
    int m_next = 1;
    QTimer m_timer;
};

bool isOneOf(const QString &ext, std::initializer_list<const char *> list)
{
    for (const char *item : list) {
        if (ext == QLatin1String(item))
            return true;
    }
    return false;
}

// Follows the movie or sound a cell was given until the cell shows something else: the movie's
// upright size, when the player learns it, lays the player out again (a fit that goes by the
// movie's own size), and a file the player cannot play gives way to the "Cannot be shown"
// picture with the reason. It lives on the player and keeps its own copy of the cell's record.
class MediaWatch : public QObject
{
public:
    static void follow(const PhotoSlot &slot, const QString &path);
    static void stopOn(MediaView *player);

private:
    MediaWatch(MediaView *player, const PhotoSlot &slot, const QString &path);
    void refit();
    void failed(const QString &reason);

    MediaView *m_player;
    PhotoSlot m_slot;
    QString m_path;
};

// One call of ShowCellFile on its own copy of the record (the caller's record may be refilled for
// the next cell before a late header finishes the call).
class CellShow
{
public:
    CellShow(PhotoSlot &slot)
        : s(slot)
        , m_call(slot)
    {
    }
    // Goes on with a call whose picture's header came after the call had returned.
    CellShow(PhotoSlot &slot, const CellCall &call)
        : s(slot)
        , m_call(call)
    {
    }

    // Returns the error number reported to the caller; superseded() tells whether the call
    // stopped for a newer one.
    int run();
    // The movie or sound the cell shows cannot be played after all (its player said so once
    // the load had begun): the player is released and the "Cannot be shown" picture takes its
    // place, with the reason.
    void showLateFailure(const QString &reason);
    bool superseded() const { return m_call.superseded(); }

    PhotoSlot &s;

private:
    // Steps that fail end the routine through the error path, except while skipping.
    template <typename T>
    T *need(const QPointer<T> &control)
    {
        if (control)
            return control.data();
        if (!m_skipping)
            throw StepError{ErrCellControl};
        m_pending = ErrCellControl;
        return nullptr;
    }
    // A step that reports an error number.
    void check(int error)
    {
        if (error == 0)
            return;
        if (!m_skipping)
            throw StepError{error};
        m_pending = error;
    }
    bool showMedia(bool movie, bool document);
    void showPicture();
    void placePicture();
    bool showIcon();
    bool loadPicture();
    bool pictureLoaded(int failure);
    // The rest of the call once the view's load settles: the picture's (loaded) or the
    // error picture's (placed only).
    void continueWhenLoaded(ImageView *view, bool errorPicture = false);
    void adjustColours(ImageView *view);
    void errorPath();

    CellCall m_call;
    QString m_path;
    QString m_ext;
    bool m_skipping = false;
    bool m_uncaught = false; // a show's player reset: its failure goes to the caller
    int m_pending = 0;
    // Why a movie or sound could not be played, for the info line under the error picture.
    QString m_mediaFailure;
};

int CellShow::run()
{
    m_path = CellFilePath(s);
    m_ext = FileExtOf(s.PicName);
    try {
        const bool movie = IsMovieFile(m_ext);
        if (movie || IsSoundFile(m_ext)) {
            // The show's uncaught failure comes back from here as an error number.
            try {
                if (showMedia(movie, IsDocFile(m_ext)))
                    return 0;
            } catch (const StepError &error) {
                if (m_uncaught)
                    return error.number;
                throw;
            }
            // The load failed: the error picture goes the way of a picture, with failures
            // skipped.
            m_path = AlbumDir + PathRules::Sep + ErrorPicture;
            m_skipping = true;
            showPicture();
            if (ImageView *view = s.ImageView.data())
                view->setProperty(CannotShowReason, m_mediaFailure);
            return 0;
        } else {
            // Release the player.
            MediaView *player = need(s.MediaView);
            MediaWatch::stopOn(player);
            if (player) {
                SetTwipGeometry(player, TwipRect{pixelsToTwips(player->x()), pixelsToTwips(player->y()), 30, 30});
                player->setFileName(QString());
                player->setShowControls(false);
                player->hide();
            }
        }
        showPicture();
    } catch (const StepError &) {
        errorPath();
    }
    return 0;
}

void CellShow::showLateFailure(const QString &reason)
{
    m_path = CellFilePath(s);
    m_ext = FileExtOf(s.PicName);
    m_skipping = true;
    if (MediaView *player = s.MediaView.data()) {
        player->setFileName(QString());
        player->setShowControls(false);
        player->hide();
    }
    m_path = AlbumDir + PathRules::Sep + ErrorPicture;
    m_mediaFailure = reason.isEmpty() ? QStringLiteral("the file cannot be played") : reason;
    showPicture();
    if (ImageView *view = s.ImageView.data()) {
        view->setProperty(CannotShowReason, m_mediaFailure);
        view->show();
    }
}

// A movie, sound or document: true when it is shown, false when the load failed.
bool CellShow::showMedia(bool movie, bool document)
{
    ImageView *view = need(s.ImageView);
    view->hide();
    view->setToolTip(QString());
    need(s.PlainImage)->hide();
    if (ShowRuns()) {
        if (s.EffectView)
            s.EffectView->hide();
        m_uncaught = true;
    }

    // Reset the player (in a show a failure here goes to the caller).
    s.MediaShown = true;
    MediaView *player = need(s.MediaView);
    MediaWatch::stopOn(player);
    if (player)
        player->setProperty(CannotShowReason, QVariant());
    player->setFileName(QString());
    player->hide();
    player->setShowControls(true);
    check(FitCellMedia(s));

    m_uncaught = false;
    m_skipping = true;
    bool failed = false;
    if (document) {
        // While a page loads cell by cell the document is not opened.
        if (!AlbumView.PageLoading)
            OpenExternalFile(m_path);
    } else {
        if (!OpenDocPath.isEmpty())
            CloseExternalFile(OpenDocPath);
        // Returns at once: the first frame shows when it comes, and a file the player cannot
        // play gives way to the "Cannot be shown" picture then (see MediaWatch).
        player->setFileName(m_path);
        MediaWatch::follow(s, m_path);
        if (player->PlayState() != 2)
            failed = true;
    }

    if (!failed) {
        if (movie) {
            player->Pause();
            check(FitCellMedia(s));
            player->show();
            player->Play();
            if (m_pending != 0)
                failed = true;
        } else {
            if (!document)
                player->show();
            const QString cover = PathRules::findCoverPicture(m_path);
            const QString picture =
                cover.isEmpty() ? AlbumDir + PathRules::Sep + PlaceholderPicture(m_ext) : cover;
            PlainImage *plain = need(s.PlainImage);
            if (plain)
                check(plain->loadPicture(picture));
            if (m_pending != 0)
                failed = true; // the picture view keeps its previous picture
            else
                plain->handTo(view);
            view->setToolTip(PlainToolTip(FileNameOf(m_path)));
            s.MediaShown = false;
            check(FitCellMedia(s));
            s.MediaShown = true;
            view->show();
        }
    }

    if (!failed) {
        if (document)
            return true;
        if (!movie) {
            if (s.NoPlay) {
                player->setCurrentPosition(s.StartPos);
            } else {
                player->Stop();
                player->setCurrentPosition(s.StartPos);
                player->Play();
            }
        } else {
            player->setCurrentPosition(s.StartPos);
        }
        player->setVolume(AlbumView.VideoStartVol);
        if (movie && s.NoPlay && player->PlayState() == 2)
            player->Pause();
        if (!movie && s.NoPlay)
            player->Stop();
        return true;
    }

    m_mediaFailure = player->errorText();
    if (m_mediaFailure.isEmpty())
        m_mediaFailure = QStringLiteral("the player did not start playing ") + FileNameOf(m_path);
    player->setFileName(QString());
    player->setShowControls(false);
    return false;
}

// A picture (also the error picture after a failed movie, sound or document).
void CellShow::showPicture()
{
    if (!OpenDocPath.isEmpty())
        CloseExternalFile(OpenDocPath);
    s.MediaShown = false;
    // An icon the plain image cannot read goes the way of any picture: the view reads it, and
    // shows the "Cannot be shown" picture when it cannot either.
    if (m_ext == QLatin1String("ICO") && showIcon())
        return;

    PlainImage *plain = need(s.PlainImage);
    ImageView *view = need(s.ImageView);
    if (plain)
        plain->hide();
    if (view)
        view->hide();
    if (SlideFromAlbum && !PickerMode) {
        if (plain)
            plain->loadPicture(QString());
        if (view)
            view->setFileName(QString());
    }
    if (view)
        view->setToolTip(QString());

    if (!s.KeepPicture) {
        m_skipping = true;
        if (!loadPicture())
            return;
    } else if (view) {
        view->holdShownPixels();
    }
    placePicture();
}

// The picture loaded: fitted into the cell and shown.
void CellShow::placePicture()
{
    ImageView *view = need(s.ImageView);
    if (!view)
        return;
    switch (s.FitMode) {
    case 2:
        view->setDisplayMode(2);
        SetTwipGeometry(view, TwipRect{s.CellLeft, s.CellTop, std::max(s.CellWidth - s.CellRim, 0),
                                       std::max(s.CellHeight - s.CellRim, 0)});
        if (s.Folder.isEmpty()) {
            view->show();
            view->Refresh();
            return;
        }
        break;
    case 0:
        check(ZoomCellImage(s));
        break;
    case 1:
    case 3:
        check(FitCellMedia(s));
        break;
    default:
        break;
    }

    if (view->pageCount() > 1) {
        view->show();
        new PageTurner(view);
    } else {
        view->show();
        view->Refresh();
        PageTurner::startWhenCounted(view);
    }
    view->setBorderStyle(0);
}

// An icon, in the plain image; false when the plain image cannot read it.
bool CellShow::showIcon()
{
    PlainImage *plain = need(s.PlainImage);
    if (!plain)
        return true;
    if (!s.KeepPicture) {
        const int failure = plain->loadPicture(m_path);
        if (m_call.superseded())
            return true;
        if (failure != 0)
            return false;
    }
    const qint32 rim = s.CellRim;
    if (s.FitMode == 2 || s.FitMode == 3) {
        SetTwipGeometry(plain, TwipRect{s.CellLeft + rim, s.CellTop + rim, std::max(s.CellWidth - 2 * rim, 0),
                                        std::max(s.CellHeight - 2 * rim, 0)});
        plain->setStretch(true);
        plain->update();
    } else {
        const qint32 height = pixelsToTwips(plain->height());
        const qint32 width = pixelsToTwips(plain->width());
        TwipRect rect{(s.CellWidth - width) / 2 + s.CellLeft, (s.CellHeight - height) / 2 + s.CellTop, width, height};
        SetTwipGeometry(plain, rect);
        plain->setStretch(false); // the control takes the picture's own size
    }
    if (ImageView *view = need(s.ImageView))
        view->hide();
    plain->show();
    return true;
}

// Loads the picture into the view, the error picture when it cannot; false when the view is
// absent or the rest waits for the picture's header (continueWhenLoaded).
bool CellShow::loadPicture()
{
    ImageView *view = need(s.ImageView);
    if (!view)
        return false;
    int failure = 2;
    if (!isOneOf(m_ext, {"GIF", "WMF", "BMP"}))
        failure = view->setFileName(m_path);
    if (failure == ImageView::Loading) {
        continueWhenLoaded(view);
        return false;
    }
    return pictureLoaded(failure);
}

// The header is read on a worker and the window does not wait for it: the rest of the call runs
// when it comes, on its own copy of the cell's record, unless a newer call took the cell meanwhile
// or the view went (the view then calls nothing).
void CellShow::continueWhenLoaded(ImageView *view, bool errorPicture)
{
    auto slot = std::make_shared<PhotoSlot>(s);
    const CellCall call = m_call;
    const QString path = m_path;
    const QString ext = m_ext;
    const QString mediaFailure = m_mediaFailure;
    view->afterLoad([slot, call, path, ext, mediaFailure, errorPicture](int failure) {
        if (call.superseded())
            return;
        CellShow rest(*slot, call);
        rest.m_path = path;
        rest.m_ext = ext;
        rest.m_mediaFailure = mediaFailure;
        rest.m_skipping = true;
        try {
            if ((errorPicture || rest.pictureLoaded(failure)) && !call.superseded())
                rest.placePicture();
        } catch (const StepError &) {
            rest.errorPath();
        }
    });
}

// Goes on once the view has read the file's header (failure 0) or could not: the plain loader
// for the kinds it reads, else the error picture. False when a newer call took the cell.
bool CellShow::pictureLoaded(int failure)
{
    ImageView *view = need(s.ImageView);
    PlainImage *plain = need(s.PlainImage);
    if (!view || m_call.superseded())
        return false;
    const bool plainOnly = isOneOf(m_ext, {"GIF", "WMF", "BMP"});
    // GIF, WMF and BMP always go through the plain loader, a JPG only after the view failed;
    // the file is read where it lies, whatever the length of its name.
    if (failure != 0 && (m_ext == QLatin1String("JPG") || (plainOnly && failure == 2))) {
        if (m_call.plainTaken())
            return false; // the plain image shows another call's item now
        failure = plain ? plain->loadPicture(m_path) : ErrCellControl;
        if (m_call.superseded())
            return false;
        if (failure == 0) {
            // A picture of several pages is handed on with its pages: the view reads the file.
            // Counted on a worker; past the time limit the picture goes as one page.
            const int pages = PictureDecoder::countPagesWithinLimit(m_path).value_or(1);
            if (m_call.superseded())
                return false;
            const int again = pages > 1 ? view->setFileName(m_path) : 2;
            if (again == 0) {
                // the view holds the file and its pages
            } else if (again == ImageView::Loading) {
                continueWhenLoaded(view);
                return false;
            } else if (m_call.superseded()) {
                return false;
            } else {
                plain->handTo(view);
            }
        }
    }
    if (failure != 0) {
        // The plain loader tells no reason of its own; a file it could not open has one.
        if (showCannotShow(view, plainOnly ? PathRules::readFault(m_path) : view->errorText()) == ImageView::Loading) {
            continueWhenLoaded(view, true);
            return false;
        }
        return true;
    }
    // The error picture of a movie or sound that failed keeps the player's reason.
    view->setProperty(CannotShowReason, m_mediaFailure.isEmpty() ? QVariant() : QVariant(m_mediaFailure));
    watchDecode(view);
    adjustColours(view);
    return true;
}

void CellShow::adjustColours(ImageView *view)
{
    const int pictureColours = view->ImageColors();
    const int displayColours = view->DisplayColors();
    if (pictureColours >= displayColours && displayColours <= 256)
        view->ReduceTo(displayColours, false, false);
    if (m_ext != QLatin1String("WMF") && s.ColourAdjust) {
        if (view->ImageColors() > 256 && AlbumView.ImgColorMode == 0 && displayColours >= 256)
            view->ReduceTo(256, false, true);
        if (AlbumView.ImgColorMode == 1)
            view->ReduceTo(256, true, false);
    }
}

// A failed step: the error picture, the controls' visibility left as the failed step left it.
void CellShow::errorPath()
{
    if (s.ImageView)
        showCannotShow(s.ImageView, s.ImageView->errorText());
}

} // namespace

MediaWatch::MediaWatch(MediaView *player, const PhotoSlot &slot, const QString &path)
    : QObject(player)
    , m_player(player)
    , m_slot(slot)
    , m_path(path)
{
    setObjectName(QStringLiteral("cellMediaWatch"));
    connect(player, &MediaView::sourceSizeChanged, this, [this] { refit(); });
    connect(player, &MediaView::cannotPlay, this, [this](const QString &reason) { failed(reason); });
}

void MediaWatch::follow(const PhotoSlot &slot, const QString &path)
{
    MediaView *player = slot.MediaView.data();
    if (!player)
        return;
    stopOn(player);
    player->setProperty(CannotShowReason, QVariant());
    new MediaWatch(player, slot, path);
}

void ReleaseCellPlayer(MediaView *player)
{
    if (!player)
        return;
    MediaWatch::stopOn(player);
    player->setFileName(QString());
    player->setShowControls(false);
    player->hide();
}

void MediaWatch::stopOn(MediaView *player)
{
    if (!player)
        return;
    const auto watches = player->findChildren<MediaWatch *>(QStringLiteral("cellMediaWatch"), Qt::FindDirectChildrenOnly);
    for (MediaWatch *watch : watches) {
        watch->disconnect(player);
        player->disconnect(watch);
        watch->deleteLater();
    }
}

void MediaWatch::refit()
{
    if (m_player->fileName() != m_path || m_player->isHidden() || m_player->imageSourceWidth() <= 0)
        return;
    m_slot.MediaShown = true;
    FitCellMedia(m_slot);
}

void MediaWatch::failed(const QString &reason)
{
    if (m_player->fileName() != m_path)
        return;
    PhotoSlot slot = m_slot;
    stopOn(m_player); // this object goes once the event loop runs again
    m_player->setProperty(CannotShowReason, reason);
    CellShow show(slot);
    show.showLateFailure(reason);
}

QString CellFilePath(const PhotoSlot &slot)
{
    if (slot.Folder.isEmpty())
        return slot.PicName;
    return AbsFromAlbumDir(slot.Folder) + slot.PicName;
}

QString FolderFilePath(const QString &folder, const QString &fileName)
{
    return folder + FolderFileSeparator + fileName;
}

void SplitFolderFilePath(const QString &text, QString &folder, QString &fileName)
{
    const qsizetype at = text.indexOf(FolderFileSeparator);
    if (at < 0) {
        folder.clear();
        fileName = text;
        return;
    }
    folder = text.left(at);
    fileName = text.mid(at + FolderFileSeparator.size());
}

QString PlaceholderPicture(const QString &ext)
{
    if (ext == QLatin1String("DOC"))
        return QStringLiteral("Word.jpg");
    if (ext == QLatin1String("XLS"))
        return QStringLiteral("Excel.jpg");
    if (isOneOf(ext, {"RA", "RM", "SMI"}))
        return QStringLiteral("Real.jpg");
    if (isOneOf(ext, {"PPT", "PPS"}))
        return QStringLiteral("PowerP.jpg");
    if (IsSoundFile(ext))
        return QStringLiteral("Audio.png"); // our own picture: Qt reads no WMF
    return QString();
}

int ShowCellFile(PhotoSlot &slot)
{
    if (slot.PicName.isEmpty())
        return 0;
    PhotoSlot own = slot;
    PageTurner::stopOn(own.ImageView);
    CellShow show(own);
    const int result = show.run();
    if (!show.superseded())
        slot.MediaShown = own.MediaShown;
    return result;
}
