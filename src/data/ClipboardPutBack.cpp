#include "data/AlbumGate.h"
#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "data/AlbumPageModel.h"
#include "data/AlbumState.h"
#include "data/StepFailure.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>

#include <map>
#include <memory>

// Putting an unpasted cut back where it came from. A cut takes its rows out of the album at
// once and keeps them only in the user's clipboard rows; before those rows are replaced or
// cleared, the rows go back with their own ids, names, notes, dates and sequence numbers.

namespace {

QString stayText()
{
    return QStringLiteral(" The cut is kept on the clipboard.");
}

void putBackSubjects(Database &db, const QString &userName, bool remakeAlbum, const ChangePermit &)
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
                                                      .arg(ShownName(subjectName), ShownName(albumName))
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
                                              .arg(ShownName(rows->field(QStringLiteral("PicName")).toString()),
                                                   ShownName(rows->field(QStringLiteral("SubjectName")).toString()))
                                          + stayText()};
    }
}

// The pending-cut mark of a user: a lock file in the album folder. Its holder's process id is in
// it, so a mark whose program is gone is told from one held by a program still running.
QString cutMarkPath(const QString &userName)
{
    const QByteArray hash = QCryptographicHash::hash(userName.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir(AlbumDir).filePath(QStringLiteral(".CutPending-") + QString::fromLatin1(hash) + QStringLiteral(".lock"));
}

std::map<QString, std::unique_ptr<QLockFile>> &heldMarks()
{
    static std::map<QString, std::unique_ptr<QLockFile>> marks;
    return marks;
}

// Takes the user's mark for this run; a mark left by a program that is gone is taken over.
bool holdMark(const QString &userName)
{
    auto &marks = heldMarks();
    const QString path = cutMarkPath(userName);
    auto found = marks.find(path);
    if (found != marks.end())
        return true;
    auto mark = std::make_unique<QLockFile>(path);
    mark->setStaleLockTime(0); // only a holder that is gone makes a mark stale, never its age
    if (!mark->tryLock(0)) {
        // A mark that names no holder (its program ended between making the file and writing
        // its process id into it) is nobody's: taken over, or the cut it guards would never be
        // put back.
        qint64 pid = 0;
        QString host;
        QString app;
        if (mark->error() != QLockFile::LockFailedError || mark->getLockInfo(&pid, &host, &app)
            || !mark->removeStaleLockFile() || !mark->tryLock(0))
            return false;
    }
    marks.emplace(path, std::move(mark));
    return true;
}

// Whether the rows of the user's clipboard are still in the album: the cut never took them out.
bool clipboardRowsInAlbum(Database &db, const QString &userName)
{
    const int subjects = db.scalar(QStringLiteral("SELECT COUNT(*) FROM CutCopySubjectID C JOIN AlbumSubjectID S "
                                                  "ON S.AlbumID = C.OldAlbumID AND S.SubjectID = C.OldSubjectID "
                                                  "WHERE C.UserName = ?"),
                                   {userName})
                             .toInt();
    const int files = db.scalar(QStringLiteral("SELECT COUNT(*) FROM CutCopyPhoto C JOIN Photo P ON P.PhotoID = C.PhotoID "
                                               "WHERE C.UserName = ?"),
                                {userName})
                          .toInt();
    return subjects > 0 || files > 0;
}

} // namespace

void MarkCutPending(const QString &userName, bool pending)
{
    if (pending) {
        holdMark(userName);
        return;
    }
    auto &marks = heldMarks();
    auto found = marks.find(cutMarkPath(userName));
    if (found != marks.end())
        marks.erase(found); // unlocking removes the file
}

StepValue<bool> PutBackLeftCut(const QString &userName)
{
    const QString path = cutMarkPath(userName);
    if (heldMarks().count(path) || !QFile::exists(path))
        return {false, StepResult::success()};
    // A program still running holds its own mark: its cut is its own to paste or put back.
    if (!holdMark(userName))
        return {false, StepResult::success()};
    bool putBack = false;
    try {
        Database &db = PhotoDb();
        if (!clipboardRowsInAlbum(db, userName)) {
            const int rows =
                db.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM CutCopyPhoto WHERE UserName = ?) + "
                                         "(SELECT COUNT(*) FROM CutCopySubjectID WHERE UserName = ?)"),
                          {userName, userName})
                    .toInt();
            if (rows > 0) {
                // The album the cut took with it is made again: nothing cut is lost.
                if (const StepResult back = PutBackClipboard(userName, true); back.failed())
                    return {false, StepResult::failure(back.message(), QString(), back.number())};
                putBack = true;
            }
        }
    } catch (const DbError &e) {
        return {false, DbFailure(e)};
    }
    MarkCutPending(userName, false);
    return {putBack, StepResult::success()};
}

StepResult PutBackClipboard(const QString &userName, bool remakeAlbum)
{
    // The subjects the rows go back into.
    QList<std::pair<qint32, qint32>> into;
    try {
        // The rows go back where they were cut from, under their own numbers: no place
        // changes but their own.
        const ChangePermit permit = PermitForOwnWork(GateWork::ClipboardPutBack);
        Database &db = PhotoDb();
        Transaction tx(db);
        putBackSubjects(db, userName, remakeAlbum, permit);
        checkFileSubjects(db, userName);
        const RecordsetPtr subjects = db.openQuery(
            QStringLiteral("SELECT DISTINCT AlbumID, SubjectID FROM CutCopyPhoto WHERE UserName = ?"), {userName});
        for (; !subjects->eof(); subjects->moveNext())
            into.append({subjects->field(0).toInt(), subjects->field(1).toInt()});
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
        qint16 number = 0;
        QString message;
        SetDbError(number, message, e);
        return StepResult::failure(message + stayText(), QString(), number);
    } catch (const StepFailure &f) {
        return StepResult::failure(f.message, QString(), f.number);
    }
    // A file list that lists one of them lists its rows again.
    for (const auto &[albumID, subjectID] : std::as_const(into))
        PageModel().followAddition(albumID, subjectID);
    return StepResult::success();
}
