#include "data/AlbumGate.h"

#include "data/AlbumPageModel.h"
#include "data/Navigator.h"
#include "data/NodeKey.h"

namespace {

// The passwords of the run, read from the album when nothing has read them yet.
AlbumPasswords &runPasswords()
{
    AlbumPasswords &list = PageModel().passwords();
    if (!list.loaded()) {
        qint16 errNo = 0;
        QString errMsg;
        FillPswdList(errNo, list, errMsg);
    }
    return list;
}

NodeKey keyOf(qint32 albumID, qint32 subjectID)
{
    NodeKey key;
    key.Level = subjectID > 0 ? QStringLiteral("S") : QStringLiteral("A");
    key.AlbumID = albumID;
    key.SubjectID = subjectID;
    return key;
}

} // namespace

bool IsProtected(qint32 albumID, qint32 subjectID)
{
    const AlbumPasswords &list = runPasswords();
    const AlbumPassword *entry = list.entryFor(keyOf(albumID, subjectID));
    return entry && !entry->Hash.isEmpty();
}

bool IsOpenInRun(qint32 albumID, qint32 subjectID)
{
    const AlbumPasswords &list = runPasswords();
    const AlbumPassword *entry = list.entryFor(keyOf(albumID, subjectID));
    return !entry || entry->Hash.isEmpty() || entry->RunState == AlbumPassword::Given;
}
