// The album page's delete commands: the row of the item a command names, after a question, and
// with it its file, which goes to the desktop's trash. The steps themselves are the data
// layer's (PageItemSteps); the window asks and reports.

#include "viewer/frmPhoto.h"

#include "platform/forms/PlainText.h"
#include "data/AlbumRows.h"
#include "data/Commands.h"
#include "runtime/Global.h"
#include "runtime/Posting.h"
#include "data/AlbumPageModel.h"
#include "data/PageItemSteps.h"
#include "data/ViewPlace.h"
#include "data/Navigator.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "platform/db/Database.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/picture/PlainImage.h"
#include "viewer/CellDisplay.h"
#include "viewer/PageSettings.h"
#include "viewer/PhotoInfo.h"
#include "tree/SubTreeView.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QTreeWidget>

void frmPhoto::emptyCells()
{
    for (int i = 0; i < AlbumView.PicsPerPage; ++i) {
        if (ImageView *image = m_image1->at(i)) {
            image->setFileName(QString());
            image->setProperty("Tag", QString());
        }
        if (PlainImage *plain = m_image2->at(i)) {
            plain->loadPicture(QString());
            plain->setProperty("Tag", QString());
        }
        if (QTextEdit *notes = m_notes->at(i))
            notes->clear();
        if (MediaView *player = m_mp1->at(i)) {
            // Nothing of the deleted (or newly closed) subject plays on, nor keeps its play bar.
            ReleaseCellPlayer(player);
            player->setProperty("Tag", QString());
        }
        PageModel().forgetCell(i);
        m_mediaShown.remove(i);
    }
    PageModel().clearCurrent();
    m_locator->hide();
    m_lblFileName->setText(QString());
}

void frmPhoto::showNothingLeft()
{
    // The view forgets the deleted rows: a later add must not go there.
    ForgetViewPlace();
    OutlineKey.clear();
    AlbumView.AutoPlayOn = false;
    AlbumView.PageLoading = false;
    m_timer1->setEnabled(false);
    m_timer2->setEnabled(false);
    emptyCells();
    m_lblTitle->setText(QString());
    EmptyTree(m_tree[1]);
    AlbumView.SelCell = -1;
    PageRows().BmPhoto.reset();
    PageRows().BmPhotoPage.reset();
    PageRows().BmAlbum.reset();
    PageRows().BmAlbumPage.reset();
    ShowAutoPlayControls(false);
    if (!m_tree[0]->isHidden())
        RebuildOutline();
}

bool frmPhoto::deletePhoto(const PageItem &item, bool fileToo)
{
    RecordsetPtr &photos = PageRows().RsPhoto;
    RecordsetPtr &subjects = PageRows().RsAlbum;
    if (!photos || !item.isValid())
        return false;
    // A photo gone before the question is asked is said so at once.
    QString why;
    const PageItem now = PageItem::fromRow(item.PhotoID, &why);
    if (!now.isValid() || !now.sameAs(item)) {
        ShowMsg(ItemGoneText(item, why.isEmpty() ? QStringLiteral("its file is now '%1'").arg(ShownName(now.PicName)) : why),
                MsgOkOnly, this);
        return false;
    }
    // The photo named in the question is the one the command was given on, wherever the page
    // has gone meanwhile; it is found again by its key once the answer is in.
    // A file that is not the album's own is named with its full place.
    const QString question = fileToo ? DeleteFileQuestion(item)
                                     : QStringLiteral("Are you sure to delete photo '%1'?").arg(ShownName(item.PicName));
    if (ShowMsg(question, MsgYesNo, this) != 1)
        return false;
    if (const StepResult deleted = DeleteItemRow(item); deleted.failed()) {
        ShowMsg(deleted.message(), MsgOkOnly, this);
        return false;
    }
    qint16 status = 0;
    PageModel().forgetCell(PageModel().cellOf(item.PhotoID));
    if (PageModel().current().PhotoID == item.PhotoID)
        PageModel().clearCurrent();

    // Each move's outcome is its status; what it would say is not shown here.
    const auto move = [&](qint16 action) {
        status = static_cast<qint16>(get_PhotoRecFiltered(action, AlbumView.Pos, subjects, photos).number());
    };
    move(NavNext);
    move(status == NavAtEnd ? NavLast : NavPrevious);
    if (status != 0)
        move(NavFirst);
    // Auto play goes on where the scope has run empty: to the next subject that holds an item,
    // after the last one back to the first, which becomes the scope at the view's level.
    if (status != 0 && AlbumView.AutoPlayOn)
        status = autoPlayOnToNextSubject();

    if (status != 0 && AlbumView.AutoPlayOn) {
        // Nothing left to play: auto play ends, and the controls say so.
        AlbumView.AutoPlayOn = false;
        AlbumView.PageLoading = false;
        m_timer1->setEnabled(false);
        m_timer2->setEnabled(false);
        ShowAutoPlayControls(false);
    }
    if (status != 0) {
        // The view has no file left: every cell is emptied.
        emptyCells();
        // The view's own album and subject.
        ShowPageTitle(m_lblTitle, AlbumView.Pos.AlbumName, AlbumView.Pos.SubjectName);
    } else {
        PageRows().BmPhotoPage = photos->bookmark();
        PageRows().BmPhoto = PageRows().BmPhotoPage;
        PageRows().BmAlbumPage = subjects->bookmark();
        PageRows().BmAlbum = PageRows().BmAlbumPage;
        AlbumView.RedrawNeeded = false;
        ApplyDisplaySize();
    }
    PostViewerCommand(VcReselect, this);
    return true;
}

qint16 frmPhoto::autoPlayOnToNextSubject()
{
    RecordsetPtr &photos = PageRows().RsPhoto;
    RecordsetPtr &subjects = PageRows().RsAlbum;
    PhotoPos &pos = AlbumView.Pos;
    qint16 status = NavAtEnd;
    const QString level = pos.SelLevel;
    try {
        if (subjects && !subjects->eof() && !subjects->bof())
            status = static_cast<qint16>(get_PhotoRecFiltered(NavNextSubject, pos, subjects, photos).number());
        if (status != 0) {
            pos.SelLevel = QStringLiteral("C");
            status = static_cast<qint16>(get_PhotoRecFiltered(NavFirst, pos, subjects, photos).number());
        }
        if (status == 0) {
            pos.AlbumName = StoredName::fromField(subjects->field(QStringLiteral("AlbumName")));
            pos.SubjectName = StoredName::fromField(subjects->field(QStringLiteral("SubjectName")));
            pos.SelAlbumID = subjects->field(QStringLiteral("AlbumID")).toInt();
            pos.SelSubjectID = subjects->field(QStringLiteral("SubjectID")).toInt();
        }
    } catch (const DbError &) {
        status = NavAtEnd;
    }
    pos.SelLevel = level;
    return status;
}

void frmPhoto::deletePhotoFile(const PageItem &item)
{
    // The row first, with its question, which says where the file goes.
    if (!deletePhoto(item, true))
        return;
    // Then its file, to the trash, unless a pasted copy of the photo or a pending cut still uses
    // it; its voice note and cover picture go with it. The question named a file outside the
    // album folder with its place: the Yes was given to that.
    QString message;
    const ItemFileFate fate = TrashItemFile(item, message, RowsWithFiles::Outside::Agreed);
    if (fate == ItemFileFate::InUse || fate == ItemFileFate::Kept || !message.isEmpty())
        ShowMsg(message, MsgOkOnly, this);
}
