// The album page window's page step (Timer1's tick), the move to the wanted page and the start
// and stop of auto play.

#include "viewer/frmPhoto.h"

#include "data/Global.h"
#include "data/Commands.h"
#include "data/Navigator.h"
#include "data/SubCommon.h"
#include "platform/Database.h"
#include "platform/FormTimer.h"
#include "platform/Forms.h"
#include "platform/ImageView.h"
#include "platform/MediaView.h"
#include "platform/MenuItems.h"
#include "platform/PlainImage.h"
#include "platform/ScreenPointer.h"
#include "viewer/MainWindowItems.h"
#include "viewer/Sub.h"

#include <QAction>
#include <QFrame>
#include <QSlider>
#include <QTextEdit>
#include <QToolBar>

#include <algorithm>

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

void setItemEnabled(int index, bool enabled)
{
    if (QAction *item = MainWindowItems::item(QStringLiteral("Ply_AutoPlay"), index))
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
    // The timer's Interval also carries the page machine's states: a delay never reads as one.
    qint64 delay = std::clamp<qint64>(milliseconds, 0, 65535);
    if (delay <= 10 || delay == 60)
        delay = delay == 60 ? 61 : 11;
    return qint32(delay);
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
    if (AlbumView.Pos.SelLevel != QLatin1String("S")) {
        CmdCode = 4;
        if (FormTimer *commands = formTimer(PhotoForm.data(), QStringLiteral("Timer4")))
            commands->setEnabled(true);
    }
}

qint16 frmPhoto::navigate(qint16 action)
{
    NavResult = 0;
    get_PhotoRecFiltered(NavResult, action, AlbumView.Pos, AlbumView.RsAlbum, AlbumView.RsPhoto,
                         NavErrText);
    return NavResult;
}

void frmPhoto::SelectCell(int index)
{
    // The selection frame and the cell's own state come with the cell input; the page step
    // needs the view to know which cell is selected.
    if (index >= 0 && index < LoadedCells)
        AlbumView.SelCell = qint16(index);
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
        PendingMainAction = 13;
        if (FormTimer *mainTimer = formTimer(MainForm.data(), QStringLiteral("Timer1")))
            mainTimer->setEnabled(true);
        return;
    }

    LoadNavStatus = 0;
    PhotoPos &pos = AlbumView.Pos;
    if (pos.RelayoutNeeded) {
        pos.RelayoutNeeded = false;
        CmdCode = 0;
        ArrangePage();
        PendingMainAction = 14;
        if (FormTimer *mainTimer = formTimer(MainForm.data(), QStringLiteral("Timer1")))
            mainTimer->setEnabled(true);
    } else {
        pos.PosValid = false;
    }

    // Cells beyond the page's count.
    for (int i = AlbumView.PicsPerPage; i < LoadedCells; ++i) {
        m_frame->unload(i);
        m_image1->unload(i);
        m_image2->unload(i);
        m_notes->unload(i);
        m_mp1->unload(i);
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
        SelectCell(LastLoadedCell);
        AlbumView.AutoPlayOn = false;
    } else {
        ShowPage();
    }
    m_timer1->setInterval(1);
}

void frmPhoto::ShowPage()
{
    RecordsetPtr &photos = AlbumView.RsPhoto;
    const qint16 perPage = AlbumView.PicsPerPage;
    switch (AlbumView.Pos.PageCmd) {
    case PageFirst:
        navigate(NavFirst);
        break;
    case PageNext:
        seek(photos, AlbumView.BmPhotoPage);
        seek(AlbumView.RsAlbum, AlbumView.BmAlbumPage);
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
        seek(photos, AlbumView.BmPhotoPage);
        seek(AlbumView.RsAlbum, AlbumView.BmAlbumPage);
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
            seek(photos, AlbumView.BmPhoto);
            seek(AlbumView.RsAlbum, AlbumView.BmAlbum);
        }
        break;
    default:
        break;
    }

    m_locator->hide();
    if (!AlbumView.RedrawNeeded && perPage > 1) {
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
    NextCell = 0;
    AlbumView.MediaBusy = false;

    if (perPage > 1 && !AlbumView.AutoPlayOn) {
        if (photos && photos->eof())
            SelectCell(AlbumView.SelCell);
        ShowAutoPlayControls(true);
    }

    AlbumView.PageLoading = true;
    SetScreenBusy(true);
    CellSlot.NoPlay = false;
    CellSlot.MediaShown = false;
    if (FormTimer *loader = formTimer(this, QStringLiteral("Timer2")))
        loader->setEnabled(true);
}
