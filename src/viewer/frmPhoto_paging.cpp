// The album page window's page step (Timer1's tick), the move to the wanted page and the start
// and stop of auto play.

#include "viewer/frmPhoto.h"

#include "data/AlbumRows.h"
#include "data/Commands.h"
#include "runtime/Global.h"
#include "data/AlbumPageModel.h"
#include "runtime/MainWindow.h"
#include "data/Navigator.h"
#include "runtime/Posting.h"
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
#include "viewer/CellDisplay.h"
#include "viewer/MainWindowItems.h"
#include "viewer/PageSettings.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTextEdit>
#include <QToolBar>

#include <algorithm>
#include <limits>

namespace {

FormTimer *formTimer(QObject *form, const QString &name)
{
    return form ? Control<FormTimer>(form, name) : nullptr;
}

// Puts a cursor on a bookmark; a row gone or an empty bookmark leaves it where it stands.
void seek(RecordsetPtr &rs, const BookmarkVar &bookmark)
{
    if (!rs || !bookmark)
        return;
    try {
        rs->setBookmark(*bookmark);
    } catch (const DbError &) {
    }
}

// Puts a cursor on a bookmark and says whether it stands there now. An engine error (another
// program holding the database's lock, the row gone) leaves the cursor where it was: on the row
// the loader moved on to, which a command must never take for the selected one.
bool moveTo(RecordsetPtr &rs, const BookmarkVar &bookmark, QString &error)
{
    if (!rs || !bookmark)
        return true;
    try {
        rs->setBookmark(*bookmark);
        if (rs->bookmark() == *bookmark)
            return true;
        error = QStringLiteral("the row was not found");
    } catch (const DbError &e) {
        error = e.description();
    }
    return false;
}

void setItemEnabled(int index, bool enabled)
{
    if (QAction *item = MainMenuItem(MainWindow::ItemArray::AutoPlay, index))
        item->setEnabled(enabled);
}

void setButtonVisible(int position, bool visible)
{
    if (QToolBar *bar = MainWindowItems::toolbar())
        if (QAction *button = ToolbarButton(bar, position))
            button->setVisible(visible);
}

} // namespace

void ShowAutoPlayControls(bool running)
{
    if (!MainForm)
        return;
    setItemEnabled(0, !running);
    setItemEnabled(1, running);
    setButtonVisible(18, !running);
    setButtonVisible(19, running);
}

qint32 PageDelayInterval(qint64 milliseconds)
{
    // The timer's Interval also carries the page machine's states (1 to 10, 60), and 0 never
    // fires: a delay below 100 ms becomes 100 ms, so it never reads as a state.
    return qint32(std::clamp<qint64>(milliseconds, 100, std::numeric_limits<qint32>::max()));
}

void SetAutoPlay(qint16 &Mode)
{
    FormTimer *pageTimer = formTimer(PhotoForm.data(), QStringLiteral("Timer1"));
    if (Mode == 0) {
        ShowAutoPlayControls(true);
        AlbumView.AutoPlayOn = true;
        AlbumView.Pos.PageCmd = PageNext;
        if (pageTimer)
            pageTimer->setEnabled(true);
        return;
    }
    ShowAutoPlayControls(false);
    if (pageTimer) {
        pageTimer->setEnabled(false);
        if (AlbumView.AutoPlayOn)
            pageTimer->setInterval(9);
        else if (AlbumView.PageLoading)
            pageTimer->setInterval(8);
    }
    AlbumView.AutoPlayOn = false;
    AlbumView.PageLoading = false;
    if (pageTimer)
        pageTimer->setEnabled(true);
    if (AlbumView.Pos.SelLevel != QLatin1String("S"))
        PostViewerCommand(VcRebuildOutline);
}

void frmPhoto::stopPagingAfterFailure()
{
    m_timer1->setEnabled(false);
    m_timer1->setInterval(1);
    m_timer2->setEnabled(false);
    m_pendingSteps.clear();
    LoadNavStatus = 0;
    AlbumView.AutoPlayOn = false;
    AlbumView.PageLoading = false;
    AlbumView.MediaBusy = false;
    ShowAutoPlayControls(false);
    SetScreenBusy(false);
}

qint16 frmPhoto::navigate(qint16 action)
{
    NavResult = 0;
    keepNavOutcome(get_PhotoRecFiltered(action, AlbumView.Pos, PageRows().RsAlbum, PageRows().RsPhoto));
    return NavResult;
}

void frmPhoto::keepNavOutcome(const StepResult &outcome)
{
    NavResult = static_cast<qint16>(outcome.number());
    if (!outcome.message().isEmpty())
        NavErrText = outcome.message();
}

void frmPhoto::ShowLocator(int index)
{
    m_locator->hide();
    QWidget *shown = nullptr;
    for (QWidget *control : {static_cast<QWidget *>(m_image1->at(index)), static_cast<QWidget *>(m_image2->at(index)),
                             static_cast<QWidget *>(m_mp1->at(index))}) {
        if (control && control->isVisibleTo(this)) {
            shown = control;
            break;
        }
    }
    if (!shown)
        return;
    const TwipRect r = pixelsToTwips(shown->geometry());
    SetTwipGeometry(m_locator, TwipRect{r.Left - 30, r.Top - 30, r.Width + 60, r.Height + 60});
    m_locator->raise();
    m_locator->show();
}

bool frmPhoto::SelectCell(int index, CellChoice choice)
{
    AlbumPageModel &model = PageModel();
    // The cursors go to the chosen cell's rows, or the selection stays as it was and the user
    // hears why.
    const auto reach = [this](const PageItem &item, const BookmarkVar &photo, const BookmarkVar &subject) {
        QString error;
        if (item.isValid() ? AlbumPageModel::reach(item, error)
                           : moveTo(PageRows().RsPhoto, photo, error) && moveTo(PageRows().RsAlbum, subject, error))
            return true;
        KeyCell = -1;
        // The photo chosen is named; asking again may reach whichever photo the page shows by then.
        while (error.endsWith(QLatin1Char('.')))
            error.chop(1);
        ShowMsg(item.isValid()
                    ? QStringLiteral("The details of the photo '%1' cannot be shown now (%2).").arg(ShownName(item.PicName), error)
                    : QStringLiteral("The selected photo's details cannot be read now (%1).").arg(error),
                MsgOkOnly, this);
        return false;
    };
    if (index >= 0 && AlbumView.PicsPerPage == 1) {
        if (DragActive)
            return true; // the drag's own cell stays selected
        ImageView *image = m_image1->at(index);
        if (!m_tree[0]->isHidden() && image && image->DragMode() == 0)
            image->setDragMode(1);
    }
    if (index < 0)
        return false;
    KeyCell = qint16(index);
    if (AlbumView.PicsPerPage == 1) {
        AlbumView.SelCell = -1;
        if (!reach(model.cell(0), PageRows().BmPhotoPage, PageRows().BmAlbumPage))
            return false;
        LastCellButton = 1;
        return true;
    }
    if (m_lblFileName->text().isEmpty())
        return false;
    ShowLocator(index);
    ImageView *image = m_image1->at(index);
    PlainImage *plain = m_image2->at(index);
    MediaView *player = m_mp1->at(index);
    const auto visible = [this](QWidget *control) { return control && control->isVisibleTo(this); };
    // A picture placed in the cell whose header is still on its way shows once it has come; the
    // cell is already its item's.
    const bool pictureComing = image && model.cellLoaded(index) && image->loading();
    if (visible(image) || visible(plain) || visible(player) || pictureComing) {
        // The cursors go to the cell's own row, found by its key: a walk over raw rows from the
        // page start would count rows the filter or a password kept off the page.
        PageItem item = model.cell(index);
        if (!item.isValid())
            return false;
        if (!reach(item, {}, {}))
            return false;
        // Its folder as its row names it now.
        QString folder;
        GetAlbumPath(NavResult, item.PathID, folder, NavErrText);
        if (NavResult != 0) {
            ShowMsg(NavErrText, MsgOkOnly, this);
            KeyCell = -1;
            return false;
        }
        if (StoredName(folder) != item.Folder) {
            item.Folder = StoredName(folder);
            model.setCell(index, item);
        }
        PhotoPos &pos = AlbumView.Pos;
        pos.AlbumName = item.AlbumName;
        pos.SubjectName = item.SubjectName;
        pos.PicName = item.PicName;
        AlbumView.SelCell = qint16(index);
        PageRows().BmPhoto = PageRows().RsPhoto->bookmark();
        PageRows().BmAlbum = PageRows().RsAlbum->bookmark();
        LastLoadedCell = qint16(index);
        if (visible(plain) || visible(image) || pictureComing) {
            CellSlot.ImageView = image;
            CellSlot.PlainImage = plain;
        }
        // The slot describes this cell's file: a movie, sound or document with its minutes, a
        // picture with its size, whatever cell was loaded last.
        CellSlot.MediaView = visible(player) ? player : nullptr;
        CellSlot.MediaShown = m_mediaShown.value(index, visible(player));
        CellSlot.PicName = item.PicName.raw();
        CellSlot.Folder = item.Folder.raw();
        // The cell's item is the page's current one: the lines and the file list follow it.
        model.setCurrent(item, index);
        if (choice == CellChoice::Press && AlbumView.PageLoading && !AlbumView.AutoPlayOn)
            m_chosenCell = qint16(index);
    }

    // A press on a cell of a multi-cell page opens the enlarge window on its file; not while the
    // outline's new width is posted or being applied (its own selection of the first cell).
    if (choice == CellChoice::Press && LastCellButton != 2 && !AlbumView.PageLoading && !AlbumView.AutoPlayOn
        && runningCommand() != VcApplyOutline && !model.isPosted(VcApplyOutline)) {
        const PageItem &item = model.current();
        const QString handOver = FolderFilePath(item.Folder.raw(), item.PicName.raw());
        if (item.isValid() && CurPicPath != handOver) {
            CellSlot.StartPos = 0;
            AlbumView.LastVideoPos = 0;
            PageModel().handOver(handOver);
            // A mode left behind by a zoom item or the notes window would open it full screen.
            FormMode = 0;
            WindowHooks::showForm(QStringLiteral("frmEnlarge"), this);
        }
    }
    LastCellButton = 1;
    return true;
}

void frmPhoto::PageStep()
{
    m_timer1->setEnabled(false);
    const int state = m_timer1->interval();
    // 9: a stop while auto play ran; 8: a stop while a page loaded outside auto play. Either
    // way the page stays as it is.
    if (state == 9 || state == 8) {
        m_timer1->setInterval(10);
        return;
    }
    if (state == 60) {
        m_timer1->setInterval(1);
        // The start's first page: nothing else for the saved style to wait for.
        PostMainAction(13, true);
        return;
    }
    // A cell is opening its file and lets events run: the step is taken as soon as it has
    // (the loading page then gives way to it), never lost and never mixed into that cell.
    if (m_inCell) {
        m_pendingSteps.append(AlbumView.Pos.PageCmd);
        m_timer1->setInterval(1);
        return;
    }

    LoadNavStatus = 0;
    PhotoPos &pos = AlbumView.Pos;
    if (pos.RelayoutNeeded) {
        pos.RelayoutNeeded = false;
        LayoutKeepsOutline = false;
        ArrangePage();
        PostMainAction(14);
    } else {
        pos.PosValid = false;
    }

    // Cells beyond the page's count.
    if (AlbumView.PicsPerPage < LoadedCells)
        parkFocusOnPage();
    for (int i = AlbumView.PicsPerPage; i < LoadedCells; ++i) {
        m_frame->unload(i);
        m_image1->unload(i);
        m_image2->unload(i);
        m_notes->unload(i);
        m_mp1->unload(i);
        PageModel().forgetCell(i);
        m_mediaShown.remove(i);
    }
    if (AlbumView.PicsPerPage < LoadedCells)
        m_mp1->at(0)->setFileName(QString());
    LoadedCells = AlbumView.PicsPerPage;

    if (PageEndStatus == NavAtEnd && !AlbumView.AutoPlayOn && pos.SelLevel != QLatin1String("C")
        && pos.PageCmd == PageNext) {
        SetScreenBusy(false);
        const QString scope = pos.SelLevel == QLatin1String("S") ? QStringLiteral("SUBJECT")
                                                                 : QStringLiteral("ALBUM");
        const int answer = ShowMsg(QStringLiteral("End of this ") + scope
                                       + QStringLiteral(" is reached, do you want to browse through the whole Album Collection?"),
                                   MsgYesNo, this);
        if (answer == 1)
            pos.SelLevel = QStringLiteral("C");
        OutlineKey += QLatin1Char(' ');
    }

    PageEndStatus = 0;
    m_hs1->hide();

    if (m_timer1->interval() == 9) {
        if (FormTimer *loader = formTimer(this, QStringLiteral("Timer2")))
            loader->setEnabled(false);
        SelectCell(LastLoadedCell, CellChoice::Select);
        AlbumView.AutoPlayOn = false;
    } else {
        ShowPage();
    }
    m_timer1->setInterval(1);
}

void frmPhoto::ShowPage()
{
    RecordsetPtr &photos = PageRows().RsPhoto;
    const qint16 perPage = AlbumView.PicsPerPage;
    switch (AlbumView.Pos.PageCmd) {
    case PageFirst:
        navigate(NavFirst);
        break;
    case PageNext:
        seek(photos, PageRows().BmPhotoPage);
        seek(PageRows().RsAlbum, PageRows().BmAlbumPage);
        for (int i = 0; i < perPage; ++i) {
            if (navigate(NavNext) != NavAtEnd)
                continue;
            if (AlbumView.AutoPlayOn && navigate(NavFirst) == 0)
                break;
            SetScreenBusy(false);
            return;
        }
        break;
    case PagePrevious: {
        seek(photos, PageRows().BmPhotoPage);
        seek(PageRows().RsAlbum, PageRows().BmAlbumPage);
        QVariant startID;
        try {
            if (photos && !photos->eof())
                startID = photos->field(QStringLiteral("PhotoID"));
        } catch (const DbError &) {
        }
        for (int i = 0; i < perPage; ++i) {
            const qint16 status = navigate(NavPrevious);
            if (status != NavAtStart)
                continue;
            if (AlbumView.SearchOn) {
                SetScreenBusy(false);
                return;
            }
            if (navigate(NavFirst) != 0)
                navigate(NavLast);
            QVariant reached;
            try {
                if (photos && !photos->eof())
                    reached = photos->field(QStringLiteral("PhotoID"));
            } catch (const DbError &) {
            }
            if (reached.isValid() && reached == startID) {
                SetScreenBusy(false);
                return;
            }
            break;
        }
        break;
    }
    case PageLast:
        navigate(NavLast);
        break;
    case PageRedisplay:
        if (photos && !photos->eof()) {
            seek(photos, PageRows().BmPhoto);
            seek(PageRows().RsAlbum, PageRows().BmAlbum);
        }
        break;
    default:
        break;
    }

    // The page starts here: a step asked for before its first cell shows goes on from this
    // page, and the loader takes its first cell from here.
    if (photos && !photos->eof() && !photos->bof()) {
        PageRows().BmPhotoPage = photos->bookmark();
        m_nextPhotoRow = PageRows().BmPhotoPage;
        if (PageRows().RsAlbum && !PageRows().RsAlbum->eof() && !PageRows().RsAlbum->bof()) {
            PageRows().BmAlbumPage = PageRows().RsAlbum->bookmark();
            m_nextSubjectRow = PageRows().BmAlbumPage;
        }
    }

    m_locator->hide();
    if (!AlbumView.RedrawNeeded && perPage > 1) {
        parkFocusOnPage();
        for (int i = 0; i < perPage; ++i) {
            if (ImageView *image = m_image1->at(i))
                image->hide();
            if (PlainImage *plain = m_image2->at(i))
                plain->hide();
            if (QTextEdit *notes = m_notes->at(i))
                notes->hide();
            if (MediaView *player = m_mp1->at(i)) {
                player->resize(0, 0);
                player->setFileName(QString());
                player->hide();
                player->move(0, 0);
            }
        }
        repaint();
    }
    // A new page forgets what the cells held; a redraw goes on from it.
    if (!AlbumView.RedrawNeeded) {
        PageModel().forgetCells();
        m_mediaShown.clear();
    }
    NextCell = 0;
    m_cellFolders.clear();
    m_chosenCell = -1;
    AlbumView.MediaBusy = false;

    if (perPage > 1 && !AlbumView.AutoPlayOn) {
        if (photos && photos->eof())
            SelectCell(AlbumView.SelCell, CellChoice::Select);
        ShowAutoPlayControls(true);
    }

    AlbumView.PageLoading = true;
    SetScreenBusy(true);
    CellSlot.NoPlay = false;
    CellSlot.MediaShown = false;
    decodePageNow();
    // The page's first cell comes at once, the next ones at the loader's ticks.
    if (FormTimer *loader = formTimer(this, QStringLiteral("Timer2")))
        loader->tickSoon();
}
