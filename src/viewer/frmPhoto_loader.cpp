// The album page window's cell loader: Timer2 fills one cell per tick from the current row and
// moves the navigator on, and ends the page when it is full or the rows have run out.

#include "viewer/frmPhoto.h"

#include "data/AccessPhoto1.h"
#include "data/Commands.h"
#include "data/FileKinds.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "runtime/ShowMsg.h"
#include "data/SubCommon.h"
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
#include "viewer/Sub.h"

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
    if (ClosingDown || AlbumView.MediaBusy)
        return;
    AlbumView.MediaBusy = false;
    const bool multi = AlbumView.PicsPerPage > 1;
    if (multi)
        CellSlot.NoPlay = true;
    if (NextCell < AlbumView.PicsPerPage && LoadNavStatus != NavAtEnd && AlbumView.PageLoading
        && hasRow(AlbumView.RsPhoto)) {
        // A page without a current row (an empty view) has nothing to show: it ends at once.
        QScopedValueRollback<bool> busy(m_inCell, true);
        loadOneCell(NextCell);
        return;
    }
    endPage();
}

void frmPhoto::loadOneCell(int n)
{
    RecordsetPtr &photos = AlbumView.RsPhoto;
    RecordsetPtr &subjects = AlbumView.RsAlbum;
    const bool multi = AlbumView.PicsPerPage > 1;

    CellSlot.NoPlay = false;
    if (n >= 2) {
        if (MediaView *older = m_mp1->at(n - 2); older && older->isVisibleTo(this))
            older->Pause();
    }
    QTextEdit *notes = m_notes->at(n);
    ImageView *image = m_image1->at(n);
    PlainImage *plain = m_image2->at(n);
    MediaView *player = m_mp1->at(n);
    QFrame *frame = m_frame->at(n);
    if (notes)
        notes->hide();
    m_timer10->setEnabled(false);

    LayoutPhotoSlot(CellSlot, qint16(n));
    CellSlot.VideoZoom = 1;
    if (image)
        image->setSharedThumbnails(AlbumView.Pos.GridPerPage <= 0);
    const QString picDesc = photos->field(QStringLiteral("PicDesc")).toString();
    // Held by value: the cell display lets events run, and they may change the table.
    CellKept kept = m_kept.value(n);

    const bool redraw = AlbumView.RedrawNeeded && n < CellsBeforeLayout && kept.Loaded;
    if (redraw) {
        // The cell keeps the pixels it holds and fits them to its new rectangle; its own file
        // name goes with it, not the name of the cell loaded last.
        CellSlot.KeepPicture = true;
        CellSlot.PicName = kept.PicName;
        CellSlot.Folder = kept.Folder;
        ShowCellFile(CellSlot);
        kept.Row = CellRow::fromCursors(AlbumView);
        m_kept.insert(n, kept);
        ShowPhotoInfo(CellSlot, AlbumView, kept.Row, m_lblTitle, m_lblFileName);
    } else {
        const QString picName = photos->field(QStringLiteral("PicName")).toString();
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
        CellSlot.PicName = picName;

        QString folder;
        GetAlbumPath(NavResult, idField(photos, "PathID"), folder, NavErrText);
        if (NavResult != 0 && NavResult != NavNotFound) {
            // The box must not stack under the loader's own ticks; a row that fails twice ends
            // the page instead of asking for ever.
            const BookmarkVar row = bookmarkOf(photos);
            const bool again = m_folderFailedRow && row && *m_folderFailedRow == *row;
            m_timer2->setEnabled(false);
            if (again) {
                m_folderFailedRow.reset();
                endPage();
                return;
            }
            m_folderFailedRow = row;
            ShowMsg(NavErrText, MsgOkOnly, this);
            m_timer2->setEnabled(AlbumView.PageLoading);
            return;
        }
        m_folderFailedRow.reset();
        if (NavResult == NavNotFound)
            folder.clear();

        CellSlot.Folder = folder;
        m_lblFileName->setText(folder + picName);
        const QString albumName = subjects->field(QStringLiteral("AlbumName")).toString();
        const QString subjectName = subjects->field(QStringLiteral("SubjectName")).toString();
        m_lblTitle->setText(albumName + QStringLiteral(" - ") + subjectName);

        AlbumView.CurAlbumName = albumName;
        AlbumView.CurSubjectName = subjectName;
        AlbumView.CurFile = picName;
        AlbumView.CurFolder = folder;
        AlbumView.CurKey.AlbumID = idField(photos, "AlbumID");
        AlbumView.CurKey.SubjectID = idField(photos, "SubjectID");
        AlbumView.CurKey.PhotoID = idField(photos, "PhotoID");
        AlbumView.CurKey.PathID = idField(photos, "PathID");
        if (n == 0) {
            AlbumView.PageAlbumName = albumName;
            AlbumView.PageSubjectName = subjectName;
            AlbumView.PagePicName = picName;
            AlbumView.PageAlbumID = AlbumView.CurKey.AlbumID;
            AlbumView.PageSubjectID = AlbumView.CurKey.SubjectID;
            AlbumView.PagePhotoID = AlbumView.CurKey.PhotoID;
        }
        const QString tag = QStringLiteral("P%1/%2/%3/")
                                .arg(AlbumView.CurKey.AlbumID)
                                .arg(AlbumView.CurKey.SubjectID)
                                .arg(AlbumView.CurKey.PhotoID);
        for (QWidget *control : {static_cast<QWidget *>(image), static_cast<QWidget *>(plain),
                                 static_cast<QWidget *>(player)}) {
            if (control)
                control->setProperty("Tag", tag);
        }
        CellSlot.CellRim = AlbumView.RimSizeIdx;
        AlbumView.CurPicTag = tag;
        AlbumView.Pos.SelAlbumID = AlbumView.CurKey.AlbumID;
        AlbumView.Pos.SelSubjectID = AlbumView.CurKey.SubjectID;
        AlbumView.Pos.SelPhotoID = AlbumView.CurKey.PhotoID;

        // What the cell keeps of its row, before the display lets events run.
        kept.Loaded = true;
        kept.PicName = picName;
        kept.Folder = folder;
        kept.Tag = tag;
        kept.Row = CellRow::fromCursors(AlbumView);
        m_kept.insert(n, kept);
        const QString fileLine = m_lblFileName->text();

        ShowCellFile(CellSlot);
        if (AlbumView.VoiceOn)
            PlayVoice(fileLine);
        if (CellSlot.MediaShown) {
            AlbumView.MediaBusy = false;
            // A file still loading is before its end too.
            if (AlbumView.AutoPlayOn && CellSlot.MediaView
                && (CellSlot.MediaView->loading()
                    || twoDecimals(CellSlot.MediaView->currentPosition()) < twoDecimals(CellSlot.MediaView->duration())))
                AlbumView.MediaBusy = true;
        }
        if (!AlbumView.AutoPlayOn || !multi) {
            AlbumView.SelCell = qint16(n);
            AlbumView.SelFilePath = fileLine;
            ShowPhotoInfo(CellSlot, AlbumView, kept.Row, m_lblTitle, m_lblFileName);
        } else {
            m_lblFileName->repaint();
            m_lblTitle->repaint();
        }
    }

    // Common tail.
    if (multi && image && player && image->isHidden() && player->isVisibleTo(this))
        player->setShowControls(true);
    if (notes && frame)
        PlaceNotesBox(CellSlot, notes, frame, picDesc, AlbumView.NotesPos, AlbumView.NotesOn,
                      RimSize);
    syncOutline(n, photos->field(QStringLiteral("PicName")).toString(), kept.Tag);
    if (image && image->isVisibleTo(this) && image->isEnabled())
        image->setFocus();
    if (player && player->isVisibleTo(this) && player->isEnabled())
        player->setFocus();
    if (CellSlot.MediaShown)
        m_timer10->setEnabled(true);

    if (n == 0) {
        AlbumView.BmPhotoPage = bookmarkOf(photos);
        AlbumView.BmAlbumPage = bookmarkOf(subjects);
    }
    BrightStep = 8;
    LastLoadedCell = qint16(n);
    AlbumView.BmPhoto = bookmarkOf(photos);
    AlbumView.BmAlbum = bookmarkOf(subjects);
    AlbumView.BmPhotoCell = AlbumView.BmPhoto;
    AlbumView.BmAlbumCell = AlbumView.BmAlbum;
    kept.BmPhoto = AlbumView.BmPhoto;
    kept.BmAlbum = AlbumView.BmAlbum;
    kept.MediaShown = CellSlot.MediaShown;
    m_kept.insert(n, kept);

    PhotoPos &pos = AlbumView.Pos;
    if (AlbumView.PageLoading || pos.PageCmd == PageNext || pos.PageCmd == PagePrevious) {
        navigate(NavNext);
        if (NavResult == NavAtEnd && AlbumView.AutoPlayOn)
            navigate(NavFirst);
    }
    LoadNavStatus = NavResult;
    PageEndStatus = NavResult;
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

void frmPhoto::decodeNextPageAhead()
{
    const int perPage = AlbumView.PicsPerPage;
    const qint16 fitMode = AlbumView.Pos.VwFitting;
    if (perPage <= 0 || (fitMode != 1 && fitMode != 3) || !hasRow(AlbumView.RsPhoto))
        return;
    const float tpp = TwipsPerPixel > 0 ? TwipsPerPixel : 15.0f;
    const bool thumbnails = AlbumView.Pos.GridPerPage <= 0;
    const QList<RowAhead> rows = PeekNextRows(AlbumView, perPage);
    for (int i = 0; i < rows.size(); ++i) {
        const RowAhead &row = rows.at(i);
        const QString ext = FileExtOf(row.PicName);
        // Only what a cell's picture view decodes itself: not media, documents, icons or the
        // kinds the plain loader reads.
        if (IsSoundFile(ext) || IsMovieFile(ext) || IsDocFile(ext)
            || QStringList{QStringLiteral("ICO"), QStringLiteral("GIF"), QStringLiteral("WMF"), QStringLiteral("BMP")}.contains(ext))
            continue;
        qint16 status = 0;
        QString folder;
        QString error;
        GetAlbumPath(status, row.PathID, folder, error);
        if (status != 0)
            continue;
        PhotoSlot slot = PhotoSlotFor(qint16(i), row.PicName, row.PicDesc);
        slot.Folder = folder;
        slot.PicName = row.PicName;
        const QString path = CellFilePath(slot);
        ImageView::decodeAheadFitted(
            path, [slot, tpp](QSize natural) { return CellPictureSize(slot, natural, tpp); }, thumbnails);
    }
}

void frmPhoto::syncOutline(int n, const QString &picName, const QString &cellTag)
{
    QTreeWidget *outline = m_tree[0];
    if (!outline || outline->isHidden())
        return;
    try {
        if (ImageView *image = m_image1->at(n); image && image->DragMode() == 0)
            image->setDragMode(1);
        const RecordsetPtr &photos = AlbumView.RsPhoto;
        const QString subjectTag = QStringLiteral("S%1/%2").arg(idField(photos, "AlbumID")).arg(idField(photos, "SubjectID"));
        QTreeWidgetItem *subject = m_outlineIndex[0]->find(subjectTag);
        if (!subject)
            return;
        if (OutlineKey.contains(QLatin1Char('S')) && !subject->isSelected()) {
            outline->setCurrentItem(subject);
            // Lists the subject's files; the cell's file is marked in the new list below.
            TreeNodeClick(OutlineTrees, -2, subject);
        } else if (!subject->isSelected()) {
            outline->setCurrentItem(subject);
        }
        // The file list writes every name between blanks; its node is found by the cell's tag.
        QTreeWidgetItem *file = m_outlineIndex[1]->find(cellTag);
        if (file && file->text(0).contains(QLatin1Char(' ') + picName + QLatin1Char(' ')))
            m_tree[1]->setCurrentItem(file);
    } catch (...) {
    }
}

void frmPhoto::endPage()
{
    // A full page leaves the cursors on the next page's first row, until a cell is selected.
    if (LoadNavStatus == 0 && AlbumView.PageLoading && NextCell >= AlbumView.PicsPerPage)
        decodeNextPageAhead();
    LoadNavStatus = 0;
    AlbumView.RedrawNeeded = false;
    m_timer2->setEnabled(false);
    const bool multi = AlbumView.PicsPerPage > 1;
    const qint16 preset = AlbumView.PresetCell;
    if (!multi)
        AlbumView.SelCell = 0;
    if (multi && !AlbumView.AutoPlayOn) {
        AlbumView.SelCell = preset >= 0 ? preset : qint16(NextCell - 1);
        SelectCell(AlbumView.SelCell);
    }
    if (AlbumView.AutoPlayOn) {
        const double delay = PhotoPlaySpeed > 0 ? PhotoPlaySpeed : DslySpeed;
        m_timer1->setInterval(PageDelayInterval(std::llround(delay)));
        m_timer1->setEnabled(true);
    } else {
        ShowAutoPlayControls(false);
        if (AlbumView.RsPhoto && AlbumView.RsPhoto->eof()) {
            AlbumView.SelCell = preset >= 0 ? preset : qint16(NextCell - 1);
            SelectCell(AlbumView.SelCell);
        }
    }
    AlbumView.PresetCell = -1;
    if (AlbumView.PageLoading) {
        AlbumView.PageLoading = false;
        SetScreenBusy(false);
        if (FirstRunScan) {
            // Offered once, however the dialog ends: later scans are the user's own.
            const auto offered = qScopeGuard([] { FirstRunScan = false; });
            WindowHooks::showForm(QStringLiteral("frmScanGraphics"), this);
        }
    }
}
