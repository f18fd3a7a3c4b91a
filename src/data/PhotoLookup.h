#pragma once

// One file looked up by its PhotoID, for the windows outside the album page.

#include "data/NodeKey.h"
#include "platform/base/StoredName.h"

#include <QString>
#include <QtGlobal>

// One file found by its PhotoID (GetPhotoByID).
struct FoundPhoto
{
    qint16 ErrNo = 0;
    QString ErrMsg;
    NodeKey Key;         // Level "P" and the row's ids; AlbumID 0 when not found
    StoredName AlbumName;
    StoredName SubjectName;
    StoredName PicName;
    StoredName Folder;   // as stored
    QString PicDesc;     // the notes
};

// One file by its PhotoID. A file, or an album and subject row, that is not found gives
// Key.AlbumID 0, which is no error. An adrID above 0 is stored as the file's Link_AdrID when it
// differs (not while the album is open read-only). What a step does not reach stays empty; a
// missing folder row gives ErrNo 3 "PathID is not found" with the names filled.
FoundPhoto GetPhotoByID(qint32 photoID, qint32 adrID = 0);
