#include "data/AccessCommon.h"
#include "data/AccessPhoto1.h"
#include "data/Global.h"
#include "data/StepFailure.h"

// Putting an unpasted cut back where it came from. A cut takes its rows out of the album at
// once and keeps them only in the user's clipboard rows; before those rows are replaced or
// cleared, the rows go back with their own ids, names, notes, dates and sequence numbers.

namespace {

QString stayText()
{
    return QStringLiteral(" The cut is kept on the clipboard.");
}

void putBackSubjects(Database &db, const QString &userName, bool remakeAlbum)
{
    const RecordsetPtr rows = db.openQuery(
        QStringLiteral("SELECT OldAlbumID, OldSubjectID, AlbumName, SubjectName, DefaultPathID "
                       "FROM CutCopySubjectID WHERE UserName = ? ORDER BY rowid"),
        {userName});
    for (; !rows->eof(); rows->moveNext()) {
        const qint32 albumID = rows->field(QStringLiteral("OldAlbumID")).toInt();
        const qint32 subjectID = rows->field(QStringLiteral("OldSubjectID")).toInt();
        const QString albumName = rows->field(QStringLiteral("AlbumName")).toString();
        const QString subjectName = rows->field(QStringLiteral("SubjectName")).toString();
        const bool albumThere =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM AlbumID WHERE AlbumID = ?"), {albumID}).toInt() > 0;
        if (!albumThere) {
            if (!remakeAlbum) {
                throw StepFailure{DbNotFound, QStringLiteral("The subject \"%1\" cannot be put back: its album \"%2\" "
                                                             "no longer exists.")
                                                      .arg(subjectName, albumName)
                                                  + stayText()};
            }
            // The cut took the album with it: it is made again under its own number and name.
            db.execute(QStringLiteral("INSERT INTO AlbumID (AlbumID, AlbumName) VALUES (?, ?)"), {albumID, albumName});
        }
        db.execute(QStringLiteral("INSERT INTO AlbumSubjectID (AlbumID, SubjectID, AlbumName, SubjectName, "
                                  "DefaultPathID) VALUES (?, ?, ?, ?, ?)"),
                   {albumID, subjectID, albumName, subjectName, rows->field(QStringLiteral("DefaultPathID"))});
    }
}

void checkFileSubjects(Database &db, const QString &userName)
{
    const RecordsetPtr rows = db.openQuery(
        QStringLiteral("SELECT DISTINCT P.AlbumID, P.SubjectID, P.SubjectName, P.PicName FROM CutCopyPhoto P "
                       "WHERE P.UserName = ? AND NOT EXISTS (SELECT 1 FROM AlbumSubjectID S "
                       "WHERE S.AlbumID = P.AlbumID AND S.SubjectID = P.SubjectID)"),
        {userName});
    if (!rows->eof()) {
        throw StepFailure{DbNotFound, QStringLiteral("The file \"%1\" cannot be put back: its subject \"%2\" "
                                                     "no longer exists.")
                                              .arg(rows->field(QStringLiteral("PicName")).toString(),
                                                   rows->field(QStringLiteral("SubjectName")).toString())
                                          + stayText()};
    }
}

} // namespace

void PutBackClipboard(qint16 &ErrNo, const QString &userName, bool remakeAlbum, QString &ErrMsg)
{
    ErrNo = 0;
    try {
        Database &db = PhotoDb();
        Transaction tx(db);
        putBackSubjects(db, userName, remakeAlbum);
        checkFileSubjects(db, userName);
        db.execute(QStringLiteral("INSERT INTO Photo (PhotoID, AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, "
                                  "PicDesc, Link_AdrID, SeqNo, Playspeed, BGMusicFile, UnitPrice, SalesPrice) "
                                  "SELECT PhotoID, AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, PicDesc, "
                                  "Link_AdrID, SeqNo, Playspeed, BGMusicFile, UnitPrice, SalesPrice "
                                  "FROM CutCopyPhoto WHERE UserName = ? ORDER BY rowid"),
                   {userName});
        db.execute(QStringLiteral("DELETE FROM CutCopyPhoto WHERE UserName = ?"), {userName});
        db.execute(QStringLiteral("DELETE FROM CutCopySubjectID WHERE UserName = ?"), {userName});
        tx.commit();
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
        ErrMsg += stayText();
    } catch (const StepFailure &f) {
        ErrNo = f.number;
        ErrMsg = f.message;
    }
}
