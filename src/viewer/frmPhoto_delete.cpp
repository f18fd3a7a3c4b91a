// The album page's delete commands: a photo's row after a question, and with it its file,
// which goes to the desktop's trash.

#include "viewer/frmPhoto.h"

#include "data/AccessPhoto1.h"
#include "data/Commands.h"
#include "runtime/Global.h"
#include "data/ViewPlace.h"
#include "data/Navigator.h"
#include "runtime/ShowMsg.h"
#include "data/SubCommon.h"
#include "platform/db/Database.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/picture/PlainImage.h"
#include "viewer/Sub.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QTreeWidget>

frmPhoto::PinnedPhoto frmPhoto::pinCurrentPhoto() const
{
    PinnedPhoto pin;
    const RecordsetPtr &photos = AlbumView.RsPhoto;
    if (!photos)
        return pin;
    try {
        pin.photoRow = photos->bookmark();
        if (AlbumView.RsAlbum)
            pin.subjectRow = AlbumView.RsAlbum->bookmark();
        pin.photoID = photos->field(QStringLiteral("PhotoID")).toInt();
        pin.pathID = photos->field(QStringLiteral("PathID")).toInt();
        pin.picName = photos->field(QStringLiteral("PicName")).toString();
    } catch (const DbError &) {
        return pin;
    }
    pin.folder = AlbumView.CurFolder;
    pin.valid = true;
    return pin;
}

bool frmPhoto::reachPinned(const PinnedPhoto &pin)
{
    RecordsetPtr &photos = AlbumView.RsPhoto;
    QString error;
    try {
        if (photos) {
            photos->setBookmark(pin.photoRow);
            if (photos->field(QStringLiteral("PhotoID")).toInt() != pin.photoID
                || photos->field(QStringLiteral("PicName")).toString() != pin.picName)
                error = QStringLiteral("it has changed meanwhile");
        } else {
            error = QStringLiteral("the album is closed");
        }
        if (error.isEmpty() && pin.subjectRow && AlbumView.RsAlbum)
            AlbumView.RsAlbum->setBookmark(*pin.subjectRow);
    } catch (const DbError &e) {
        error = e.description();
    }
    if (error.isEmpty()) {
        AlbumView.BmPhoto = pin.photoRow;
        if (pin.subjectRow)
            AlbumView.BmAlbum = pin.subjectRow;
        return true;
    }
    ShowMsg(QStringLiteral("The photo '%1' cannot be reached now (%2); nothing was changed.").arg(pin.picName, error),
            MsgOkOnly, this);
    return false;
}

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
            // Nothing of the deleted subject plays on.
            player->setFileName(QString());
            player->setProperty("Tag", QString());
        }
        m_kept.remove(i);
    }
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
    m_tree[1]->clear();
    AlbumView.SelCell = -1;
    AlbumView.BmPhoto.reset();
    AlbumView.BmPhotoPage.reset();
    AlbumView.BmAlbum.reset();
    AlbumView.BmAlbumPage.reset();
    ShowAutoPlayControls(false);
    if (!m_tree[0]->isHidden())
        RebuildOutline();
}

bool frmPhoto::deletePhoto()
{
    RecordsetPtr &photos = AlbumView.RsPhoto;
    RecordsetPtr &subjects = AlbumView.RsAlbum;
    if (!photos)
        return false;
    try {
        if (AlbumView.BmPhoto)
            photos->setBookmark(*AlbumView.BmPhoto);
        if (AlbumView.BmAlbum && subjects)
            subjects->setBookmark(*AlbumView.BmAlbum);
    } catch (const DbError &e) {
        // The selected photo's row has gone meanwhile (deleted elsewhere): nothing to delete.
        ShowMsg(e.description(), MsgOkOnly, this);
        return false;
    }
    // The photo named in the question is the one deleted, wherever the page has gone while the
    // question was up: its row, folder and name are pinned now.
    const PinnedPhoto pin = pinCurrentPhoto();
    if (!pin.valid)
        return false;
    if (ShowMsg(QStringLiteral("Are you sure to delete photo '") + pin.picName + QStringLiteral("'?"), MsgYesNo, this) != 1)
        return false;
    if (!reachPinned(pin))
        return false;
    DeletedPhotoPath = pin.folder + pin.picName;
    m_deletedPathID = pin.pathID;
    m_deletedPicName = pin.picName;
    try {
        photos->deleteRow();
    } catch (const DbError &e) {
        ShowMsg(e.description(), MsgOkOnly, this);
        return false;
    }

    QString message;
    qint16 status = 0;
    const auto move = [&](qint16 action) {
        get_PhotoRecFiltered(status, action, AlbumView.Pos, subjects, photos, message);
    };
    move(NavNext);
    move(status == 4 ? NavLast : NavPrevious);
    if (status != 0)
        move(NavFirst);

    if (status != 0) {
        // The view has no file left: every cell is emptied.
        emptyCells();
        // The view's own album and subject.
        m_lblTitle->setText(AlbumView.Pos.AlbumName + QStringLiteral(" - ") + AlbumView.Pos.SubjectName);
    } else {
        AlbumView.BmPhotoPage = photos->bookmark();
        AlbumView.BmPhoto = AlbumView.BmPhotoPage;
        AlbumView.BmAlbumPage = subjects->bookmark();
        AlbumView.BmAlbum = AlbumView.BmAlbumPage;
        AlbumView.RedrawNeeded = false;
        ApplyDisplaySize();
    }
    CmdCode = VcReselect;
    if (FormTimer *commands = Control<FormTimer>(this, QStringLiteral("Timer4")))
        commands->setEnabled(true);
    return true;
}

void frmPhoto::deletePhotoFile()
{
    // The row first, inside this run, with the prologue of a run of its own.
    CmdCode = VcDeletePhoto;
    if (FormTimer *commands = Control<FormTimer>(this, QStringLiteral("Timer4"))) {
        commands->setEnabled(false);
        commands->setInterval(50);
    }
    AlbumView.OwnerForm = MainForm;
    if (!deletePhoto())
        return;

    // The file of the deleted row itself, wherever the cell last loaded came from.
    qint16 status = 0;
    QString folder;
    QString message;
    GetAlbumPath(status, m_deletedPathID, folder, message);
    if (status != 0) {
        ShowMsg(message, MsgOkOnly, this);
        return;
    }
    const QString path = AbsFromAlbumDir(folder) + m_deletedPicName;
    // Pasted copies of the photo in other albums share its file.
    const qint64 users = AlbumView.DbPhoto
        ? AlbumView.DbPhoto->scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE PathID = ? AND PicName = ?"),
                                    {m_deletedPathID, m_deletedPicName})
              .toLongLong()
        : 0;
    if (users > 0) {
        ShowMsg(QStringLiteral("The file '") + path
                    + QStringLiteral("' is kept: other photos in the albums still use it."),
                MsgOkOnly, this);
        return;
    }
    // The voice note and the other companion files stay.
    QFile file(path);
    if (file.exists() && !file.moveToTrash())
        ShowMsg(QStringLiteral("Cannot move the file '") + path + QStringLiteral("' to the trash. (")
                    + file.errorString() + QStringLiteral(")"),
                MsgOkOnly, this);
}
