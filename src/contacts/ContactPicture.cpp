#include "contacts/ContactPicture.h"

#include "data/Commands.h"
#include "data/FileKinds.h"
#include "data/Global.h"
#include "data/Navigator.h"
#include "data/Posting.h"
#include "data/SubCommon.h"
#include "data/WindowHooks.h"
#include "platform/MediaView.h"
#include "platform/ScreenPointer.h"
#include "viewer/CellDisplay.h"

void EnlargeShownPicture(QWidget *owner, MediaView *player)
{
    if (CurPicPath.isEmpty())
        return;
    QString folder;
    QString fileName;
    SplitFolderFilePath(CurPicPath, folder, fileName);
    if (IsSoundFile(FileExtOf(fileName)))
        return;
    FormMode = DmNormal;
    const bool movie = player->isVisible();
    if (movie) {
        player->Pause();
        AlbumView.LastVideoPos = float(player->currentPosition());
    }
    const QString shown = CurPicPath;
    WindowHooks::showForm(QStringLiteral("frmEnlarge"), owner);
    CurPicPath = shown;
    if (movie && player->isVisible() && player->PlayState() == 1)
        player->Play();
}

void OpenShownPicture(const NodeKey &key, QWidget *owner)
{
    SetScreenBusy(true);
    PhotoPos &pos = AlbumView.Pos;
    pos.SelAlbumID = key.AlbumID;
    pos.SelSubjectID = key.SubjectID;
    pos.SelPhotoID = key.PhotoID;
    pos.AlbumName = PickPos.AlbumName;
    pos.SubjectName = PickPos.SubjectName;
    pos.PicName = PickPos.PicName;
    AlbumView.CurAlbumName = PickPos.AlbumName;
    AlbumView.CurSubjectName = PickPos.SubjectName;
    AlbumView.SelCell = 0;
    AlbumView.PresetCell = 0;
    qint16 status = 0;
    QString message;
    GotoPhotoRec(status, AlbumView, true, message);
    if (status != 0)
        ShowMsg(message, MsgOkOnly, owner);
    SetScreenBusy(false);
    PostViewerCommand(VcRebuildOutline);
}
