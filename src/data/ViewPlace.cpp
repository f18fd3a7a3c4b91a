#include "data/ViewPlace.h"
#include "data/AlbumState.h"

void ForgetViewPlace()
{
    AlbumView.CurAlbumName.clear();
    AlbumView.CurSubjectName.clear();
    AlbumView.CurFile.clear();
    AlbumView.CurFolder.clear();
    AlbumView.SelFilePath.clear();
    AlbumView.CurKey = NodeKey();
    PhotoPos &pos = AlbumView.Pos;
    pos.AlbumName.clear();
    pos.SubjectName.clear();
    pos.PicName.clear();
    pos.SelAlbumID = 0;
    pos.SelSubjectID = 0;
    pos.SelPhotoID = 0;
    pos.PosValid = false;
}
