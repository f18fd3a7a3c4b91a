/*
 * Builds a box of viewers that share one place, empties it, and takes the file shown on to the
 * enlarge window or the album page. The controls must be built before the cell is asked for,
 * because the cell is measured from the frame. Enlarging and opening work on the shared
 * CurPicPath, PickPos and AlbumView, so the first two must describe the picture before the call.
 */
#include "contacts/ContactPicture.h"
#include "data/AlbumPageModel.h"

#include "data/Commands.h"
#include "data/FileKinds.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "runtime/Posting.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/picture/PlainImage.h"
#include "platform/forms/ScreenPointer.h"
#include "viewer/CellDisplay.h"

#include <QFrame>

namespace {

// The frame's border, twips on every side.
constexpr qint32 BorderTwips = 15;

} // namespace

void PictureBox::build(QWidget *parent, const TwipRect &frame, QWidget *form, const std::function<void()> &enlarge)
{
    // The border is taken off on both sides: a frame 3000 twips wide leaves 2970, starting 15
    // further in.
    const TwipRect inside{frame.Left + BorderTwips, frame.Top + BorderTwips, frame.Width - 2 * BorderTwips,
                          frame.Height - 2 * BorderTwips};
    shape = Named(new QFrame(parent), QStringLiteral("Shape1"));
    SetTwipGeometry(shape, frame);
    image = Named(new ImageView(parent), QStringLiteral("Image1"));
    // The cell display sizes the view to the fitted picture, which fills it.
    image->setDisplayMode(2);
    image->hide();
    SetTwipGeometry(image, inside);
    plain = Named(new PlainImage(parent), QStringLiteral("Image2"));
    plain->hide();
    SetTwipGeometry(plain, inside);
    player = Named(new MediaView(parent), QStringLiteral("MP1"));
    player->hide();
    SetTwipGeometry(player, inside);
    QObject::connect(image, &ImageView::DblClick, form, Guarded(form, enlarge));
    QObject::connect(player, &MediaView::DblClick, form, Guarded(form, enlarge));
}

void PictureBox::clear()
{
    // Each control is tested for null, so the box may be cleared before it is built.
    if (player) {
        player->setFileName(QString());
        player->hide();
    }
    if (image) {
        image->setFileName(QString());
        image->hide();
        // What memory kept of a protected picture shown here goes with it.
        if (image->privateFile()) {
            // The mark is dropped here, so keepPrivately() has to come after clear() and before
            // the next file is loaded.
            image->setPrivateFile(false);
            ImageView::forgetPrivate();
        }
    }
    if (plain) {
        plain->loadPicture(QString());
        plain->hide();
    }
}

void PictureBox::keepPrivately(bool isProtected)
{
    if (image)
        image->setPrivateFile(isProtected);
}

PhotoSlot PictureBox::slot() const
{
    // Measured from the frame as it stands now, not as given to build(), so the cell follows a
    // frame moved or resized since.
    const TwipRect frame = pixelsToTwips(shape->geometry());
    PhotoSlot cell;
    cell.PlainImage = plain;
    cell.ImageView = image;
    cell.MediaView = player;
    cell.FitMode = 1;
    cell.CellLeft = frame.Left + BorderTwips;
    cell.CellTop = frame.Top + BorderTwips;
    cell.CellWidth = frame.Width - 2 * BorderTwips;
    cell.CellHeight = frame.Height - 2 * BorderTwips;
    return cell;
}

void EnlargeShownPicture(QWidget *owner, MediaView *player)
{
    if (CurPicPath->isEmpty())
        return;
    QString folder;
    QString fileName;
    SplitFolderFilePath(CurPicPath, folder, fileName);
    if (IsSoundFile(FileExtOf(fileName)))
        return;
    FormMode = DmNormal;
    const bool movie = player->isVisible();
    if (movie) {
        // Paused before its position is read, so that LastVideoPos holds the place where the movie
        // stopped.
        player->Pause();
        AlbumView.LastVideoPos = float(player->currentPosition());
    }
    // A copy, so that the page is handed the file that was enlarged even if CurPicPath changes
    // while the window is open.
    const QString shown = CurPicPath;
    WindowHooks::showForm(QStringLiteral("frmEnlarge"), owner);
    PageModel().handOver(shown);
    if (movie && player->isVisible() && player->PlayState() == 1)
        player->Play();
}

void OpenShownPicture(const NodeKey &key, QWidget *owner)
{
    SetScreenBusy(true);
    PhotoPos &pos = AlbumView.Pos;
    // Key and names are filled in before GotoPhotoRec(), which gets them as part of AlbumView.
    pos.SelAlbumID = key.AlbumID;
    pos.SelSubjectID = key.SubjectID;
    pos.SelPhotoID = key.PhotoID;
    pos.AlbumName = PickPos.AlbumName;
    pos.SubjectName = PickPos.SubjectName;
    pos.PicName = PickPos.PicName;
    PageModel().openIn(PickPos.AlbumName.raw(), PickPos.SubjectName.raw());
    AlbumView.SelCell = 0;
    AlbumView.PresetCell = 0;
    const StepResult shown = GotoPhotoRec(AlbumView, true);
    // A failed move only shows its message: the pointer is still reset and the outline rebuild
    // still posted below.
    if (shown.failed())
        ShowMsg(shown.message(), MsgOkOnly, owner);
    SetScreenBusy(false);
    PostViewerCommand(VcRebuildOutline);
}
