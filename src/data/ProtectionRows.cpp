/*
 * Reads, copies and removes password rows without opening a transaction, so a caller such as
 * moveSubject has to hold one for its rows to change together. The yes-or-no check and the
 * carrying both go through one lookup, so they agree on which password counts. The pair returned
 * by a carry tells the caller which protection gained a new place.
 */
#include "data/ProtectionRows.h"

#include "platform/db/Database.h"

// Null and empty passwords are passed over, so an empty album row does not hide a subject's own
// password.
QString ProtectingPassword(Database &db, qint32 albumID, qint32 subjectID, const ChangePermit &)
{
    // The album's row wins over a subject's own, as the passwords of the run read them.
    const QVariant stored = db.scalar(QStringLiteral("SELECT Password FROM ProtectedAlbumSubject "
                                                     "WHERE AlbumID = ? AND (SubjectID = 0 OR SubjectID = ?) "
                                                     "AND ifnull(Password, '') <> '' ORDER BY SubjectID LIMIT 1"),
                                      {albumID, subjectID});
    return stored.isValid() ? stored.toString() : QString();
}

bool ProtectedInDb(Database &db, qint32 albumID, qint32 subjectID, const ChangePermit &permit)
{
    return !ProtectingPassword(db, albumID, subjectID, permit).isEmpty();
}

QList<CarriedProtection> CarryProtection(Database &db, qint32 fromAlbum, qint32 fromSubject, qint32 toAlbum,
                                         qint32 toSubject, bool move, const ChangePermit &permit)
{
    // Read before the delete below, which may remove the very row that holds it.
    const QString password = ProtectingPassword(db, fromAlbum, fromSubject, permit);
    // An album's row is left alone, as it still protects the subjects that stay. The delete comes
    // before the early returns, so the old row goes even when nothing is written at the target.
    if (move && fromSubject > 0) {
        db.execute(QStringLiteral("DELETE FROM ProtectedAlbumSubject WHERE AlbumID = ? AND SubjectID = ?"),
                   {fromAlbum, fromSubject});
    }
    if (password.isEmpty())
        return {};
    // A subject under an album protected as a whole is protected by the album's password.
    if (toSubject > 0 && db.scalar(QStringLiteral("SELECT 1 FROM ProtectedAlbumSubject WHERE AlbumID = ? AND SubjectID = 0 "
                                                  "AND ifnull(Password, '') <> ''"),
                                   {toAlbum})
                             .isValid())
        return {};
    // Even a row with an empty password counts here and stops the insert.
    if (db.scalar(QStringLiteral("SELECT 1 FROM ProtectedAlbumSubject WHERE AlbumID = ? AND SubjectID = ?"),
                  {toAlbum, toSubject})
            .isValid())
        return {};
    // Subject 7 of album 3, covered only by row (3, 0), gets row (5, 7) with that password when
    // moved to album 5.
    db.execute(QStringLiteral("INSERT INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) VALUES (?, ?, ?)"),
               {toAlbum, toSubject, password});
    return {CarriedProtection{fromAlbum, fromSubject, toAlbum, toSubject}};
}

void DropUnnamedProtection(Database &db, const ChangePermit &)
{
    db.execute(QStringLiteral(
        "DELETE FROM ProtectedAlbumSubject WHERE "
        "(SubjectID = 0 AND NOT EXISTS (SELECT 1 FROM AlbumID A WHERE A.AlbumID = ProtectedAlbumSubject.AlbumID) "
        " AND NOT EXISTS (SELECT 1 FROM CutCopySubjectID C WHERE C.OldAlbumID = ProtectedAlbumSubject.AlbumID)) "
        "OR (SubjectID <> 0 AND NOT EXISTS (SELECT 1 FROM AlbumSubjectID S "
        "     WHERE S.AlbumID = ProtectedAlbumSubject.AlbumID AND S.SubjectID = ProtectedAlbumSubject.SubjectID) "
        " AND NOT EXISTS (SELECT 1 FROM CutCopySubjectID C WHERE C.OldAlbumID = ProtectedAlbumSubject.AlbumID "
        "     AND C.OldSubjectID = ProtectedAlbumSubject.SubjectID))"));
}
