// The album page window's cell loader: each tick of Timer2 fills the next cell from the current
// row and moves the navigator on, then every following cell whose picture is ready (the page's
// pictures are decoded at once on every core), and a tick ends the page when it is full or the
// rows have run out.

#include "viewer/frmPhoto.h"

#include "data/AlbumGate.h"
#include "data/AlbumRows.h"
#include "data/Commands.h"
#include "data/FileKinds.h"
#include "runtime/Global.h"
#include "data/AlbumPageModel.h"
#include "data/Navigator.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/db/Database.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/forms/MenuItems.h"
#include "platform/picture/PlainImage.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Units.h"
#include "tree/SubTreeView.h"
#include "tree/frmDropMenu.h"
#include "viewer/CellDisplay.h"
#include "viewer/CellFit.h"
#include "viewer/MainWindowItems.h"
#include "viewer/NotesBox.h"
#include "viewer/OutlineIndex.h"
#include "viewer/PhotoInfo.h"
#include "viewer/PageSettings.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSlider>
#include <QTextEdit>
#include <QTreeWidget>

#include <cmath>

#include <utility>

namespace {

bool hasRow(const RecordsetPtr &rs)
{
    return rs && !rs->eof() && !rs->bof();
}

qint32 idField(const RecordsetPtr &rs, const char *name)
{
    return rs->field(QLatin1String(name)).toInt();
}

BookmarkVar bookmarkOf(const RecordsetPtr &rs)
{
    if (!hasRow(rs))
        return std::nullopt;
    return rs->bookmark();
}

// A player's figures as the loader compares them: seconds to two decimals.
double twoDecimals(double seconds)
{
    return std::round(seconds * 100.0) / 100.0;
}

QAction *movieZoomItem(int index)
{
    return DropMenu()->movieZoomItem(index);
}

bool ticked(int index)
{
    QAction *item = movieZoomItem(index);
    return item && item->isChecked();
}

} // namespace

void frmPhoto::LoadNextCell()
{
    // The cell display lets events run; a tick arriving meanwhile waits for the next one.
    if (m_inCell)
        return;
    // Each tick places the next cell, and after it every following cell whose picture is ready,
    // in their order, up to CellsPerTick of them: the window paints what they show and takes the
    // user's input before the next tick, at its next turn, places more (a page of 171 thumbnails
    // whose pictures are all ready held the window a third of a second in one tick). The page
    // ends at a tick of its own.
    constexpr int CellsPerTick = 24;
    int placed = 0;
    // The lines are drawn once, when the tick ends, however many cells it placed.
    const bool outer = !std::exchange(m_linesHeld, true);
    const auto drawLines = qScopeGuard([this, outer] {
        if (!outer)
            return;
        m_linesHeld = false;
        if (std::exchange(m_linesPending, false))
            drawCurrentLines();
    });
    for (bool first = true;; first = false) {
        if (ClosingDown || AlbumView.MediaBusy)
            return;
        AlbumView.MediaBusy = false;
        const bool multi = AlbumView.PicsPerPage > 1;
        if (multi)
            CellSlot.NoPlay = true;
        // The next cell's row, wherever a command between two ticks has put the cursors.
        if (LoadNavStatus == 0 && m_nextPhotoRow) {
            try {
                PageRows().RsPhoto->setBookmark(*m_nextPhotoRow);
                if (m_nextSubjectRow && PageRows().RsAlbum)
                    PageRows().RsAlbum->setBookmark(*m_nextSubjectRow);
            } catch (const DbError &) {
                // The row has gone meanwhile: the page goes on from where the cursors stand.
            }
        }
        // A page without a current row (an empty view) has nothing to show: it ends at once.
        if (NextCell >= AlbumView.PicsPerPage || LoadNavStatus == NavAtEnd || !AlbumView.PageLoading
            || !hasRow(PageRows().RsPhoto)) {
            if (first)
                endPage();
            return;
        }
        if (!first && !nextCellReady())
            return;
        if (placed == CellsPerTick) {
            m_timer2->tickSoon();
            return;
        }
        {
            QScopedValueRollback<bool> busy(m_inCell, true);
            loadOneCell(NextCell);
        }
        ++placed;
        // Page steps asked for while the cell opened its file: the loading page gives way.
        if (!m_pendingSteps.isEmpty()) {
            while (!m_pendingSteps.isEmpty() && !m_inCell) {
                AlbumView.Pos.PageCmd = m_pendingSteps.takeFirst();
                PageStep();
            }
            return;
        }
    }
}

// The controls of one cell; any may be absent.
struct frmPhoto::CellControls
{
    QTextEdit *notes = nullptr;
    ImageView *image = nullptr;
    PlainImage *plain = nullptr;
    MediaView *player = nullptr;
    QFrame *frame = nullptr;
};

void frmPhoto::loadOneCell(int n)
{
    RecordsetPtr &photos = PageRows().RsPhoto;
    RecordsetPtr &subjects = PageRows().RsAlbum;
    AlbumPageModel &model = PageModel();
    const bool multi = AlbumView.PicsPerPage > 1;

    const CellControls controls = prepareCell(n);
    const QString picDesc = photos->field(QStringLiteral("PicDesc")).toString();

    const bool redraw = AlbumView.RedrawNeeded && n < CellsBeforeLayout && model.cellLoaded(n);
    if (redraw)
        redrawCell(n);
    else if (!showRowInCell(n, photos, controls, multi))
        return;

    settleCellControls(controls, picDesc, multi);
    stepToNextCell(n, photos, subjects, multi);
}

frmPhoto::CellControls frmPhoto::prepareCell(int n)
{
    CellSlot.NoPlay = false;
    if (n >= 2) {
        if (MediaView *older = m_mp1->at(n - 2); older && older->isVisibleTo(this))
            older->Pause();
    }
    const CellControls controls{m_notes->at(n), m_image1->at(n), m_image2->at(n), m_mp1->at(n), m_frame->at(n)};
    parkFocusOnPage(n);
    if (controls.notes)
        controls.notes->hide();
    m_timer10->setEnabled(false);

    LayoutPhotoSlot(CellSlot, qint16(n));
    CellSlot.VideoZoom = 1;
    if (controls.image)
        controls.image->setSharedThumbnails(AlbumView.Pos.GridPerPage <= 0);
    return controls;
}

void frmPhoto::redrawCell(int n)
{
    AlbumPageModel &model = PageModel();
    // The cell keeps the pixels it holds and fits them to its new rectangle; its own file
    // name goes with it, not the name of the cell loaded last. Its row's values are read
    // again.
    PageItem item = model.cell(n);
    const PageItem read = PageItem::fromCursors(PageRows(), item.Folder.raw());
    if (read.PhotoID == item.PhotoID)
        item = read;
    CellSlot.KeepPicture = true;
    CellSlot.PicName = item.PicName.raw();
    CellSlot.Folder = item.Folder.raw();
    keepPrivately(m_image1->at(n), item);
    ShowCellFile(CellSlot);
    m_mediaShown.insert(n, CellSlot.MediaShown);
    model.setCell(n, item);
    model.setCurrent(item, n);
}

bool frmPhoto::showRowInCell(int n, const RecordsetPtr &photos, const CellControls &controls, bool multi)
{
    const QString picName = photos->field(QStringLiteral("PicName")).toString();
    chooseMediaStart(n, picName);
    CellSlot.PicName = picName;

    QString folder;
    if (!readCellFolder(photos, folder))
        return false;

    // The cell's item, and the page's current item from here on: the title, the file line
    // and the file list name it before the cell opens its file (which lets events run, and a
    // command given meanwhile names this item).
    const PageItem item = PageItem::fromCursors(PageRows(), folder);
    CellSlot.Folder = folder;
    showCellItem(n, item, controls, multi);
    return true;
}

void frmPhoto::chooseMediaStart(int n, const QString &picName)
{
    const QString ext = FileExtOf(picName);
    const bool sound = IsSoundFile(ext);
    const bool movie = IsMovieFile(ext);
    if (sound)
        CellSlot.StartPos = 0;
    if (movie)
        CellSlot.StartPos = 1;
    if ((sound || movie) && AlbumView.MusicOn)
        WindowHooks::unloadMusicWindow();

    for (int i : {0, 1, 3, 4})
        SetTicked(movieZoomItem(i), false);
    SetTicked(movieZoomItem(AlbumView.VideoZoomIdx), true);
    if (AlbumView.ResumeVideoPos < 0 && n == AlbumView.VideoStartIdx) {
        CellSlot.StartPos = -AlbumView.ResumeVideoPos;
        AlbumView.ResumeVideoPos = 0;
    }
    if (ticked(1))
        CellSlot.VideoZoom = 99;
    else if (ticked(3))
        CellSlot.VideoZoom = 2;
    else if (ticked(4))
        CellSlot.VideoZoom = 3;
}

bool frmPhoto::readCellFolder(const RecordsetPtr &photos, QString &folder)
{
    // A page's cells mostly share a folder: each folder row is read once a page (the list is
    // emptied as each page starts).
    const qint32 pathID = idField(photos, "PathID");
    if (const auto known = m_cellFolders.constFind(pathID); known != m_cellFolders.constEnd()) {
        folder = known.value();
        NavResult = 0;
        m_folderFailedRow.reset();
        return true;
    }
    GetAlbumPath(NavResult, pathID, folder, NavErrText);
    if (NavResult == 0)
        m_cellFolders.insert(pathID, folder);
    if (NavResult != 0 && NavResult != NavNotFound) {
        // The box must not stack under the loader's own ticks; a row that fails twice ends
        // the page instead of asking for ever.
        const BookmarkVar row = bookmarkOf(photos);
        const bool again = m_folderFailedRow && row && *m_folderFailedRow == *row;
        m_timer2->setEnabled(false);
        if (again) {
            m_folderFailedRow.reset();
            endPage();
            return false;
        }
        m_folderFailedRow = row;
        ShowMsg(NavErrText, MsgOkOnly, this);
        m_timer2->setEnabled(AlbumView.PageLoading);
        return false;
    }
    m_folderFailedRow.reset();
    if (NavResult == NavNotFound)
        folder.clear();
    return true;
}

void frmPhoto::showCellItem(int n, const PageItem &item, const CellControls &controls, bool multi)
{
    AlbumPageModel &model = PageModel();
    if (n == 0)
        model.setPageStart(item);
    const QString tag = item.tag();
    for (QWidget *control : {static_cast<QWidget *>(controls.image), static_cast<QWidget *>(controls.plain),
                             static_cast<QWidget *>(controls.player)}) {
        if (control)
            control->setProperty("Tag", tag);
    }
    CellSlot.CellRim = AlbumView.RimSizeIdx;
    AlbumView.Pos.SelAlbumID = item.AlbumID;
    AlbumView.Pos.SelSubjectID = item.SubjectID;
    AlbumView.Pos.SelPhotoID = item.PhotoID;

    m_mediaShown.remove(n);
    model.setCell(n, item);
    m_loadingCell = n;
    model.setCurrent(item, n);

    keepPrivately(controls.image, item);
    ShowCellFile(CellSlot);
    m_loadingCell = -1;
    m_mediaShown.insert(n, CellSlot.MediaShown);
    if (AlbumView.VoiceOn)
        PlayVoice(item.storedPath().raw());
    if (CellSlot.MediaShown) {
        AlbumView.MediaBusy = false;
        // A file still loading is before its end too.
        if (AlbumView.AutoPlayOn && CellSlot.MediaView
            && (CellSlot.MediaView->loading()
                || twoDecimals(CellSlot.MediaView->currentPosition()) < twoDecimals(CellSlot.MediaView->duration())))
            AlbumView.MediaBusy = true;
    }
    // A cell the user picked while the page loads stays the page's current item (the one Replace,
    // Delete and the lines act on): a cell placed after it does not take that from it.
    if (m_chosenCell >= 0 && m_chosenCell != n && model.cell(m_chosenCell).isValid())
        model.setCurrent(model.cell(m_chosenCell), m_chosenCell);
    if (m_chosenCell >= 0 && model.currentCell() == m_chosenCell)
        AlbumView.SelCell = m_chosenCell;
    else if (!AlbumView.AutoPlayOn || !multi)
        AlbumView.SelCell = qint16(n);
    // The lines describe the item now that its cell shows it, unless another has become
    // the current one meanwhile.
    if (model.currentCell() == n)
        drawCurrentLines();
}

void frmPhoto::settleCellControls(const CellControls &controls, const QString &picDesc, bool multi)
{
    if (multi && controls.image && controls.player && controls.image->isHidden()
        && controls.player->isVisibleTo(this))
        controls.player->setShowControls(true);
    if (controls.notes && controls.frame)
        PlaceNotesBox(CellSlot, controls.notes, controls.frame, picDesc, AlbumView.NotesPos, AlbumView.NotesOn,
                      RimSize);
    if (cellMayTakeFocus()) {
        if (controls.image && controls.image->isVisibleTo(this) && controls.image->isEnabled())
            controls.image->setFocus();
        if (controls.player && controls.player->isVisibleTo(this) && controls.player->isEnabled())
            controls.player->setFocus();
    }
    if (CellSlot.MediaShown)
        m_timer10->setEnabled(true);
}

void frmPhoto::stepToNextCell(int n, const RecordsetPtr &photos, const RecordsetPtr &subjects, bool multi)
{
    if (n == 0) {
        PageRows().BmPhotoPage = bookmarkOf(photos);
        PageRows().BmAlbumPage = bookmarkOf(subjects);
    }
    BrightStep = 8;
    LastLoadedCell = qint16(n);
    PageRows().BmPhoto = bookmarkOf(photos);
    PageRows().BmAlbum = bookmarkOf(subjects);
    PageRows().BmPhotoCell = PageRows().BmPhoto;
    PageRows().BmAlbumCell = PageRows().BmAlbum;

    PhotoPos &pos = AlbumView.Pos;
    if (AlbumView.PageLoading || pos.PageCmd == PageNext || pos.PageCmd == PagePrevious) {
        navigate(NavNext);
        if (NavResult == NavAtEnd && AlbumView.AutoPlayOn)
            navigate(NavFirst);
    }
    LoadNavStatus = NavResult;
    PageEndStatus = NavResult;
    m_nextPhotoRow = bookmarkOf(photos);
    m_nextSubjectRow = bookmarkOf(subjects);
    NextCell = qint16(n + 1);
    if (PasswordAsked && !multi) {
        PasswordAsked = false;
        NextCell = 0;
    }
    SetScreenBusy(false);
    if (FormTimer *camera = Control<FormTimer>(this, QStringLiteral("Timer5")))
        camera->setEnabled(true);
    if (pos.PageCmd == PageRedisplay)
        pos.PageCmd = PageNext;
}

struct frmPhoto::CellPicture
{
    qint32 photoID = 0;
    QString path; // empty: the cell's view decodes nothing of it (a movie, an icon, ...)
    PhotoSlot slot;
    bool privateFile = false;
};

QList<frmPhoto::CellPicture> frmPhoto::cellPictures(int count) const
{
    QList<CellPicture> pictures;
    const qint16 fitMode = AlbumView.Pos.VwFitting;
    if (count <= 0 || (fitMode != 1 && fitMode != 3) || !hasRow(PageRows().RsPhoto))
        return pictures;
    const QList<RowAhead> rows = PeekNextRows(AlbumView, count);
    for (int i = 0; i < rows.size(); ++i) {
        const RowAhead &row = rows.at(i);
        CellPicture picture;
        picture.photoID = row.PhotoID;
        const QString ext = FileExtOf(row.PicName);
        // Only what a cell's picture view decodes itself: not media, documents, icons or the
        // kinds the plain loader reads.
        qint16 status = 0;
        QString folder;
        QString error;
        if (!IsSoundFile(ext) && !IsMovieFile(ext) && !IsDocFile(ext)
            && !QStringList{QStringLiteral("ICO"), QStringLiteral("GIF"), QStringLiteral("WMF"), QStringLiteral("BMP")}.contains(ext)) {
            GetAlbumPath(status, row.PathID, folder, error);
            if (status == 0) {
                picture.slot = PhotoSlotFor(qint16(i), row.PicName, row.PicDesc);
                picture.slot.Folder = folder;
                picture.slot.PicName = row.PicName;
                picture.path = CellFilePath(picture.slot);
                picture.privateFile = IsKeptPrivate(row.AlbumID, row.SubjectID, folder, row.PicName);
            }
        }
        pictures.append(picture);
    }
    return pictures;
}

void frmPhoto::decodeNextPageAhead()
{
    const float tpp = TwipsPerPixel > 0 ? TwipsPerPixel : 15.0f;
    const bool thumbnails = AlbumView.Pos.GridPerPage <= 0;
    for (const CellPicture &picture : cellPictures(AlbumView.PicsPerPage)) {
        if (picture.path.isEmpty())
            continue;
        ImageView::decodeAheadFitted(
            picture.path, [slot = picture.slot, tpp](QSize natural) { return CellPictureSize(slot, natural, tpp); },
            thumbnails, picture.privateFile);
    }
}

void frmPhoto::decodePageNow()
{
    // What the last page left undecoded is not wanted any more.
    ImageView::dropPageDecodes();
    m_pagePictures.clear();
    if (AlbumView.PicsPerPage <= 1 || AlbumView.RedrawNeeded)
        return;
    const float tpp = TwipsPerPixel > 0 ? TwipsPerPixel : 15.0f;
    const bool thumbnails = AlbumView.Pos.GridPerPage <= 0;
    for (const CellPicture &picture : cellPictures(AlbumView.PicsPerPage)) {
        ReadyPicture ready;
        ready.photoID = picture.photoID;
        if (!picture.path.isEmpty()) {
            ready.settled = std::make_shared<std::atomic_bool>(false);
            ImageView::decodeForPage(
                picture.path, [slot = picture.slot, tpp](QSize natural) { return CellPictureSize(slot, natural, tpp); },
                thumbnails, picture.privateFile, ready.settled);
        }
        m_pagePictures.append(ready);
    }
}

bool frmPhoto::nextCellReady() const
{
    if (NextCell < 0 || NextCell >= m_pagePictures.size() || AlbumView.RedrawNeeded)
        return false;
    const ReadyPicture &ready = m_pagePictures.at(NextCell);
    if (!ready.settled || !ready.settled->load())
        return false;
    const RecordsetPtr &photos = PageRows().RsPhoto;
    try {
        return hasRow(photos) && idField(photos, "PhotoID") == ready.photoID;
    } catch (const DbError &) {
        return false;
    }
}

void frmPhoto::keepPrivately(ImageView *image, const PageItem &item)
{
    if (m_protectedAlbum != 0
        && (item.AlbumID != m_protectedAlbum || (m_protectedSubject != 0 && item.SubjectID != m_protectedSubject)))
        forgetProtectedPictures();
    const bool isProtected = IsKeptPrivate(item.AlbumID, item.SubjectID, item.Folder.raw(), item.PicName.raw());
    if (isProtected) {
        m_protectedAlbum = item.AlbumID;
        m_protectedSubject = PrivateScopeSubject(item.AlbumID, item.SubjectID);
    }
    if (image)
        image->setPrivateFile(isProtected);
}

void frmPhoto::forgetProtectedPictures()
{
    m_protectedAlbum = 0;
    m_protectedSubject = 0;
    ImageView::forgetPrivate();
    // The cells this page does not show let go of theirs too.
    for (const int i : m_image1->indexes()) {
        ImageView *view = m_image1->at(i);
        if (view && view->privateFile() && !view->isVisibleTo(this)) {
            view->setFileName(QString());
            view->setPrivateFile(false);
        }
    }
}

void frmPhoto::endPage()
{
    // A full page leaves the cursors on the next page's first row, until a cell is selected.
    if (LoadNavStatus == 0 && AlbumView.PageLoading && NextCell >= AlbumView.PicsPerPage)
        decodeNextPageAhead();
    LoadNavStatus = 0;
    m_pagePictures.clear();
    m_nextPhotoRow.reset();
    m_nextSubjectRow.reset();
    AlbumView.RedrawNeeded = false;
    m_timer2->setEnabled(false);
    const bool multi = AlbumView.PicsPerPage > 1;
    // The page ends on the cell the user picked while it loaded, else on the one asked for.
    const qint16 preset = m_chosenCell >= 0 ? m_chosenCell : AlbumView.PresetCell;
    m_chosenCell = -1;
    if (!multi)
        AlbumView.SelCell = 0;
    // The page's own selection of a cell at its end is no press on it: it opens no enlarge
    // window, also when a stop of the show has already ended the page's loading.
    if (multi && !AlbumView.AutoPlayOn) {
        AlbumView.SelCell = preset >= 0 ? preset : qint16(NextCell - 1);
        SelectCell(AlbumView.SelCell, CellChoice::Select);
    }
    if (AlbumView.AutoPlayOn) {
        const double delay = PhotoPlaySpeed > 0 ? PhotoPlaySpeed : DslySpeed;
        m_timer1->setInterval(PageDelayInterval(std::llround(delay)));
        m_timer1->setEnabled(true);
    } else {
        ShowAutoPlayControls(false);
        if (PageRows().RsPhoto && PageRows().RsPhoto->eof()) {
            AlbumView.SelCell = preset >= 0 ? preset : qint16(NextCell - 1);
            SelectCell(AlbumView.SelCell, CellChoice::Select);
        }
    }
    AlbumView.PresetCell = -1;
    if (AlbumView.PageLoading) {
        AlbumView.PageLoading = false;
        // Outline fills from here on read the album as it stands.
        EndPreparedCollection();
        SetScreenBusy(false);
        if (FirstRunScan) {
            // Offered once, however the dialog ends: later scans are the user's own. Not over
            // an album shown read-only (a damaged one): what the scan found could not be added.
            const auto offered = qScopeGuard([] { FirstRunScan = false; });
            if (!AlbumView.ReadOnlyDB)
                WindowHooks::showForm(QStringLiteral("frmScanGraphics"), this);
        }
    }
}
