/*
 * Resets the page model's place and, through a reference, the names, keys and valid flag in
 * AlbumView.Pos itself.
 */
#include "data/ViewPlace.h"
#include "data/AlbumState.h"
#include "data/AlbumPageModel.h"

void ForgetViewPlace()
{
    PageModel().forgetPlace();
    PhotoPos &pos = AlbumView.Pos;
    pos.AlbumName.clear();
    pos.SubjectName.clear();
    pos.PicName.clear();
    pos.SelAlbumID = 0;
    pos.SelSubjectID = 0;
    pos.SelPhotoID = 0;
    pos.PosValid = false;
}
