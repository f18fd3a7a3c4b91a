// One file looked up by its PhotoID for the windows outside the album page (the address book,
// the diary, the mail dialog, the print job), and the password check they make before they
// show it.

#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/AlbumRows.h"
#include "data/AlbumState.h"
#include "data/Navigator.h"
#include "data/TextsAndPaths.h"
#include "data/PhotoLookup.h"
#include "data/DataHooks.h"

FoundPhoto GetPhotoByID(qint32 photoID, qint32 adrID)
{
    FoundPhoto found;
    qint16 &ErrNo = found.ErrNo;
    QString &ErrMsg = found.ErrMsg;
    NodeKey &key = found.Key;
    RecordsetPtr rs;
    OpenTable(ErrNo, QStringLiteral("Photo"), QStringLiteral("PhotoID"), rs, ErrMsg);
    if (ErrNo != 0)
        return found;
    try {
        rs->seek(SeekOp::Eq, {photoID});
        if (rs->noMatch()) {
            CloseRecordset(ErrNo, rs, ErrMsg);
            return found;
        }
        key.Level = QStringLiteral("P");
        key.AlbumID = rs->field(QStringLiteral("AlbumID")).toInt();
        key.SubjectID = rs->field(QStringLiteral("SubjectID")).toInt();
        key.PhotoID = rs->field(QStringLiteral("PhotoID")).toInt();
        key.PathID = rs->field(QStringLiteral("PathID")).toInt();
        found.PicDesc = rs->field(QStringLiteral("PicDesc")).toString();
        found.PicName = StoredName::fromField(rs->field(QStringLiteral("PicName")));
        // A read-only album cannot keep the link; showing the file does not depend on it.
        const QVariant linked = rs->field(QStringLiteral("Link_AdrID"));
        // A closed album or subject keeps its rows as they are: the link is noted only on a row
        // open in this run (nothing is asked for it).
        if (adrID > 0 && !AlbumView.ReadOnlyDB && (linked.isNull() || linked.toInt() != adrID)
            && IsOpenInRun(key.AlbumID, key.SubjectID)) {
            const ChangeAnswer gate = OpenForChange(key.AlbumID, key.SubjectID);
            const ChangePermit permit = gate.permit();
            rs->edit();
            rs->setField(QStringLiteral("Link_AdrID"), adrID);
            rs->update();
        }
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
    }
    CloseRecordset(ErrNo, rs, ErrMsg);
    if (ErrNo != 0)
        return found;

    OpenTable(ErrNo, QStringLiteral("AlbumSubjectID"), QStringLiteral("ID"), rs, ErrMsg);
    if (ErrNo != 0)
        return found;
    try {
        rs->seek(SeekOp::Eq, {key.AlbumID, key.SubjectID});
        if (rs->noMatch()) {
            key.AlbumID = 0;
        } else {
            found.AlbumName = StoredName::fromField(rs->field(QStringLiteral("AlbumName")));
            found.SubjectName = StoredName::fromField(rs->field(QStringLiteral("SubjectName")));
            QString folder;
            GetAlbumPath(ErrNo, key.PathID, folder, ErrMsg);
            found.Folder = StoredName(folder);
        }
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
    }
    CloseRecordset(ErrNo, rs, ErrMsg);
    return found;
}
