/*
 * Takes chosen subjects or single file rows out of one user's clipboard tables; album rows and
 * other users' clipboards stay.
 */
#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "platform/db/Database.h"

void LeaveOutClipboardSubjects(const QString &userName, const QList<qint32> &subjectIDs)
{
    for (const qint32 subjectID : subjectIDs) {
        PhotoDb().execute(QStringLiteral("DELETE FROM CutCopyPhoto WHERE UserName = ? AND SubjectID = ?"),
                          {userName, subjectID});
        // A fresh copy has 0 in SubjectID and its source's number in OldSubjectID: copied subject
        // 7 is found only by the second test.
        PhotoDb().execute(QStringLiteral("DELETE FROM CutCopySubjectID WHERE UserName = ? "
                                         "AND (SubjectID = ? OR OldSubjectID = ?)"),
                          {userName, subjectID, subjectID});
    }
}

// The numbers are rowids of CutCopyPhoto, not PhotoIDs; subject rows stay even when their last
// file row goes.
void LeaveOutClipboardRows(const QString &userName, const QList<qint64> &rowNumbers)
{
    for (const qint64 row : rowNumbers)
        PhotoDb().execute(QStringLiteral("DELETE FROM CutCopyPhoto WHERE UserName = ? AND rowid = ?"), {userName, row});
}
