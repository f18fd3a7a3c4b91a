#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/AlbumRows.h"
#include "data/ProtectionRows.h"
#include "data/AlbumPageModel.h"
#include "data/AlbumState.h"
#include "data/RowsWithFiles.h"
#include "data/StepFailure.h"
#include "data/TextsAndPaths.h"
#include "platform/base/PathRules.h"

// Deleting the rows of a node, and the tree clipboard kept in the album database: one set of
// rows per user name (tables CutCopyPhoto and CutCopySubjectID), so that the users of a shared
// album folder keep separate clipboards. Only rows change here, never a file on disk.

namespace {

const QString CopyOf = QStringLiteral("Copy of ");
const QString NothingPastedText =
    QStringLiteral("Cannot the paste Picture file. The target file may already existed");
const QString StaysProtectedText = QStringLiteral(
    "The picture \"%1\" is protected by a password: it can be pasted only into a subject that a password "
    "protects as well. Remove the password first to make it open to everyone.");

// The gate's answer for what the key names: an album as a whole, a subject, or the subject a
// file lies in; for the collection, a new album's place, where nothing is closed.
ChangeAnswer openForChange(const NodeKey &key)
{
    if (key.Level == QLatin1String("A"))
        return OpenForChange(qAbs(key.AlbumID), 0);
    if (key.Level == QLatin1String("S"))
        return OpenForChange(key.AlbumID, key.SubjectID);
    if (key.Level == QLatin1String("P"))
        return key.PhotoID > 0 ? OpenPhotoForChange(key.PhotoID) : OpenForChange(key.AlbumID, key.SubjectID);
    return OpenForChange(0, 0, false);
}

// The step's permit from the gate's yes; a no stops the step.
ChangePermit checkGate(const ChangeAnswer &gate)
{
    if (gate.failed())
        throw StepFailure{DbRefused, gate.text()};
    return gate.permit();
}

// Password rows that name nothing any more (nor one a clipboard holds) go: the gate's own
// bookkeeping of its rows, whatever step let them go.
void dropUnnamedProtection(Database &db)
{
    DropUnnamedProtection(db, PermitForOwnWork(GateWork::Passwords));
}

// The pasted subjects (and the album of an album copy) get the protection their sources have:
// the clipboard's subject rows name both, the source by its old ids.
QList<CarriedProtection> carryPastedProtection(Database &db, const QString &userName, const QString &sourceLevel,
                                               const ChangePermit &permit)
{
    QList<CarriedProtection> carried;
    const RecordsetPtr rows = db.openQuery(QStringLiteral("SELECT OldAlbumID, OldSubjectID, AlbumID, SubjectID "
                                                          "FROM CutCopySubjectID WHERE UserName = ? ORDER BY rowid"),
                                           {userName});
    bool albumDone = sourceLevel != QLatin1String("A");
    for (; !rows->eof(); rows->moveNext()) {
        const qint32 oldAlbum = rows->field(0).toInt();
        const qint32 oldSubject = rows->field(1).toInt();
        const qint32 album = rows->field(2).toInt();
        const qint32 subject = rows->field(3).toInt();
        if (!albumDone) {
            // The album's own password first: it then protects every pasted subject.
            carried << CarryProtection(db, oldAlbum, 0, album, 0, false, permit);
            albumDone = true;
        }
        carried << CarryProtection(db, oldAlbum, oldSubject, album, subject, false, permit);
    }
    return carried;
}

// Whether a file of the user's clipboard lies in a protected album or subject: its first name.
QString protectedClipFile(Database &db, const QString &userName, const ChangePermit &permit)
{
    const RecordsetPtr rows = db.openQuery(
        QStringLiteral("SELECT DISTINCT AlbumID, SubjectID, PicName FROM CutCopyPhoto WHERE UserName = ? ORDER BY rowid"),
        {userName});
    for (; !rows->eof(); rows->moveNext()) {
        if (ProtectedInDb(db, rows->field(0).toInt(), rows->field(1).toInt(), permit))
            return rows->field(2).toString();
    }
    return QString();
}

void clearRows(Database &db, const QString &userName)
{
    db.execute(QStringLiteral("DELETE FROM CutCopyPhoto WHERE UserName = ?"), {userName});
    db.execute(QStringLiteral("DELETE FROM CutCopySubjectID WHERE UserName = ?"), {userName});
}

// The name an album has in its own row: subject rows repeat it, so it is taken from there
// rather than from a caller's text.
QString albumNameOf(Database &db, qint32 albumID, const QString &fallback)
{
    const QVariant name =
        db.scalar(QStringLiteral("SELECT AlbumName FROM AlbumID WHERE AlbumID = ?"), {albumID});
    return name.isValid() && !name.isNull() ? name.toString() : fallback;
}

// Finds or creates the album and subjects for the user's clipboard subject rows and writes
// their ids into the rows. Every row is placed by name, also one that still carries the ids
// of an earlier paste, so that pasted file rows always carry the album of their subject.
void pasteSubjectRows(Database &db, qint32 targetAlbumID, const QString &targetName,
                      const QString &userName, const QString &sourceLevel, qint32 &albumID,
                      qint32 &subjectID, QString &newName, const ChangePermit &permit)
{
    albumID = 0;
    const RecordsetPtr rows = db.openQuery(
        QStringLiteral("SELECT rowid AS RowNo, AlbumID, OldAlbumID, SubjectID, AlbumName, SubjectName, "
                       "DefaultPathID FROM CutCopySubjectID WHERE UserName = ? ORDER BY rowid"),
        {userName});
    QString pastedAlbumName; // the "Copy of " album of an album copy
    QString targetAlbumName;
    for (; !rows->eof(); rows->moveNext()) {
        const qint32 rowAlbumID = rows->field(QStringLiteral("AlbumID")).toInt();
        const qint32 rowSubjectID = rows->field(QStringLiteral("SubjectID")).toInt();
        const qint32 oldAlbumID = rows->field(QStringLiteral("OldAlbumID")).toInt();
        const qint32 defaultPathID = rows->field(QStringLiteral("DefaultPathID")).toInt();
        qint16 status = 0;
        QString message;

        if (albumID == 0 && (sourceLevel == QLatin1String("A") || rowAlbumID == 0)) {
            newName = CopyOf + rows->field(QStringLiteral("AlbumName")).toString();
            pastedAlbumName = newName;
            AddAlbum(status, newName, albumID, message, permit);
            CheckStep(status, message);
        } else if (albumID == 0) {
            albumID = targetAlbumID;
            targetAlbumName = albumNameOf(db, targetAlbumID, targetName);
        }

        subjectID = rowSubjectID;
        QString subjectName = rows->field(QStringLiteral("SubjectName")).toString();
        if (oldAlbumID == albumID) {
            // A subject pasted into the album it came from: the caller passes its name.
            if (!newName.isEmpty())
                subjectName = CopyOf + newName;
            newName = subjectName;
        }

        if (sourceLevel == QLatin1String("S")) {
            const QString albumName = targetAlbumName.isEmpty() ? pastedAlbumName : targetAlbumName;
            AddSubject(status, albumID, albumName, subjectName, defaultPathID, subjectID, message, permit);
            CheckStep(status, message);
            if (SubjectExisted) {
                // A "Copy of " name that exists as well is used as it is.
                subjectName = CopyOf + subjectName;
                AddSubject(status, albumID, albumName, subjectName, defaultPathID, subjectID, message, permit);
                CheckStep(status, message);
                newName = subjectName;
            }
            CheckSubjectAlbum(db, subjectID, albumID, albumName, subjectName);
        } else if (sourceLevel == QLatin1String("A")) {
            AddSubject(status, albumID, pastedAlbumName, subjectName, defaultPathID, subjectID, message, permit);
            CheckStep(status, message);
            CheckSubjectAlbum(db, subjectID, albumID, pastedAlbumName, subjectName);
        }

        if (rowAlbumID != albumID || rowSubjectID != subjectID) {
            db.execute(QStringLiteral("UPDATE CutCopySubjectID SET AlbumID = ?, SubjectID = ? WHERE rowid = ?"),
                       {albumID, subjectID, rows->field(QStringLiteral("RowNo"))});
        }
    }
}

// The clipboard's file rows (clipRows: their rowids in the order the paste inserted from them)
// take the numbers of the rows just pasted from them, all numbered above lastBefore. A cut
// counts as in the album again by these numbers, so a start after a program killed between the
// paste and the release of its pending-cut mark does not put the pasted cut back a second time.
void notePastedRows(Database &db, const QList<qint64> &clipRows, qint64 lastBefore)
{
    QList<qint64> pasted;
    {
        const RecordsetPtr rows =
            db.openQuery(QStringLiteral("SELECT PhotoID FROM Photo WHERE PhotoID > ? ORDER BY PhotoID"), {lastBefore});
        for (; !rows->eof(); rows->moveNext())
            pasted << rows->field(0).toLongLong();
    }
    if (pasted.size() != clipRows.size())
        return;
    for (qsizetype i = 0; i < pasted.size(); ++i)
        db.execute(QStringLiteral("UPDATE CutCopyPhoto SET PhotoID = ? WHERE rowid = ?"), {pasted.at(i), clipRows.at(i)});
}

QList<qint64> rowidsOf(Database &db, const QString &sql, const QVariantList &params)
{
    QList<qint64> ids;
    const RecordsetPtr rows = db.openQuery(sql, params);
    for (; !rows->eof(); rows->moveNext())
        ids << rows->field(0).toLongLong();
    return ids;
}

// The user's clipboard file rows of a copy whose files are not there (a disk pulled, a file
// deleted since the copy): their rowids, and their files' paths for the message. A row whose
// source is no longer in the album (a cut took it out) moves as it is.
QList<qint64> rowsWithoutFiles(Database &db, const QString &userName, QStringList &files)
{
    QList<qint64> rows;
    const RecordsetPtr rs = db.openQuery(
        QStringLiteral("SELECT C.rowid, C.PicName, H.AlbumPath FROM CutCopyPhoto C LEFT JOIN PathID H "
                       "ON H.PathID = C.PathID WHERE C.UserName = ? "
                       "AND EXISTS (SELECT 1 FROM Photo P WHERE P.PhotoID = C.PhotoID) ORDER BY C.rowid"),
        {userName});
    for (; !rs->eof(); rs->moveNext()) {
        const QVariant stored = rs->field(2);
        const QString folder = stored.isNull() || stored.toString().trimmed().isEmpty()
            ? AlbumDir
            : AbsFromAlbumDir(stored.toString().trimmed());
        const QString path = PathRules::join(folder, rs->field(1).toString());
        if (!RowsWithFiles::isWhole(path)) {
            rows << rs->field(0).toLongLong();
            files << path;
        }
    }
    return rows;
}

// " AND P.rowid NOT IN (...)" for the rows left out; their numbers come from the database.
QString leaveOut(const QList<qint64> &rows)
{
    if (rows.isEmpty())
        return QString();
    QStringList numbers;
    for (const qint64 row : rows)
        numbers << QString::number(row);
    return QStringLiteral(" AND P.rowid NOT IN (%1)").arg(numbers.join(QLatin1Char(',')));
}

QString leftOutText(const QStringList &files)
{
    constexpr int Shown = 3;
    return QStringLiteral("%1 photo(s) were not pasted: their files are not there (the disk holding them may have "
                          "been removed): %2%3")
        .arg(files.size())
        .arg(files.mid(0, Shown).join(QStringLiteral(", ")), files.size() > Shown ? QStringLiteral(", ...") : QString());
}

void resetRows(Database &db, const QString &userName, const QString &sourceLevel)
{
    if (sourceLevel == QLatin1String("A"))
        db.execute(QStringLiteral("UPDATE CutCopySubjectID SET AlbumID = 0 WHERE UserName = ?"), {userName});
    else if (sourceLevel == QLatin1String("S"))
        db.execute(QStringLiteral("UPDATE CutCopySubjectID SET SubjectID = 0 WHERE UserName = ?"), {userName});
}

} // namespace

// A negative (or 0) AlbumID empties the album and keeps its row; the caller's key gets the
// positive id back.
void DeleteNodeRows(qint16 &ErrNo, NodeKey &key, QString &ErrMsg)
{
    ErrNo = 0;
    try {
        // A closed album, subject or file stays, whole, until its password is given.
        const ChangePermit permit = checkGate(openForChange(key));
        Database &db = PhotoDb();
        Transaction tx(db);
        if (key.Level == QLatin1String("A")) {
            if (key.AlbumID > 0)
                db.execute(QStringLiteral("DELETE FROM AlbumID WHERE AlbumID = ?"), {key.AlbumID});
            else
                key.AlbumID = -key.AlbumID;
            db.execute(QStringLiteral("DELETE FROM AlbumSubjectID WHERE AlbumID = ?"), {key.AlbumID});
            db.execute(QStringLiteral("DELETE FROM Photo WHERE AlbumID = ?"), {key.AlbumID});
        } else if (key.Level == QLatin1String("S")) {
            db.execute(QStringLiteral("DELETE FROM AlbumSubjectID WHERE AlbumID = ? AND SubjectID = ?"),
                       {key.AlbumID, key.SubjectID});
            db.execute(QStringLiteral("DELETE FROM Photo WHERE AlbumID = ? AND SubjectID = ?"),
                       {key.AlbumID, key.SubjectID});
        } else if (key.Level == QLatin1String("P")) {
            db.execute(QStringLiteral("DELETE FROM Photo WHERE PhotoID = ?"), {key.PhotoID});
        }
        // Their passwords go with them (a cut's stay with the clipboard).
        if (key.Level != QLatin1String("P"))
            DropUnnamedProtection(db, permit);
        tx.commit();
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
    } catch (const StepFailure &f) {
        ErrNo = f.number;
        ErrMsg = f.message;
        return;
    }
    if (ErrNo == 0 && key.Level != QLatin1String("P") && AnyProtection())
        RereadRunPasswords();
}

void ClearClipboard(qint16 &ErrNo, const QString &userName, QString &ErrMsg)
{
    ErrNo = 0;
    try {
        Database &db = PhotoDb();
        Transaction tx(db);
        clearRows(db, userName);
        dropUnnamedProtection(db);
        tx.commit();
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
    }
}

namespace {

// The source's rows into the user's clipboard rows (its earlier ones cleared). openOnly: only
// rows of albums and subjects open in this run, asking nothing; otherwise the gate asks first.
StepResult copyRows(const QString &userName, const NodeKey &source, bool openOnly)
{
    QString condition;
    QVariantList params{userName};
    if (source.Level == QLatin1String("A")) {
        condition = QStringLiteral("A.AlbumID = ?");
        params << source.AlbumID;
    } else if (source.Level == QLatin1String("S")) {
        condition = QStringLiteral("A.AlbumID = ? AND A.SubjectID = ?");
        params << source.AlbumID << source.SubjectID;
    } else if (source.Level == QLatin1String("P")) {
        condition = QStringLiteral("A.PhotoID = ?");
        params << source.PhotoID;
    }

    try {
        // What is cut or copied may be pasted where no password guards it: a closed album or
        // subject gives its rows to the clipboard only once its password is given.
        if (!openOnly)
            checkGate(openForChange(source));
        const QString open = openOnly ? QStringLiteral(" AND ") + OpenRowsSql(QStringLiteral("B.AlbumID"),
                                                                               QStringLiteral("B.SubjectID"))
                                      : QString();
        Database &db = PhotoDb();
        Transaction tx(db);
        clearRows(db, userName);
        dropUnnamedProtection(db);
        if (!condition.isEmpty()) {
            db.execute(QStringLiteral("INSERT INTO CutCopyPhoto (UserName, PhotoID, AlbumID, SubjectID, PicName, "
                                      "PicDate, PicTime, AlbumName, SubjectName, PathID, DefaultPathID, PicDesc, "
                                      "Link_AdrID, SeqNo, Playspeed, BGMusicFile, UnitPrice, SalesPrice) "
                                      "SELECT ?, A.PhotoID, A.AlbumID, A.SubjectID, A.PicName, A.PicDate, "
                                      "A.PicTime, B.AlbumName, B.SubjectName, A.PathID, B.DefaultPathID, "
                                      "A.PicDesc, A.Link_AdrID, A.SeqNo, A.Playspeed, A.BGMusicFile, "
                                      "A.UnitPrice, A.SalesPrice FROM Photo A, AlbumSubjectID B "
                                      "WHERE A.AlbumID = B.AlbumID AND A.SubjectID = B.SubjectID AND ")
                           + condition + open + QStringLiteral(" ORDER BY A.PhotoID"),
                       params);
        }
        if (source.Level == QLatin1String("A")) {
            db.execute(QStringLiteral("INSERT INTO CutCopySubjectID (UserName, AlbumID, OldAlbumID, SubjectID, "
                                      "OldSubjectID, AlbumName, SubjectName, DefaultPathID) "
                                      "SELECT ?, 0, B.AlbumID, 0, B.SubjectID, B.AlbumName, B.SubjectName, B.DefaultPathID "
                                      "FROM AlbumSubjectID B WHERE B.AlbumID = ?")
                           + open + QStringLiteral(" ORDER BY B.SubjectID"),
                       {userName, source.AlbumID});
        } else if (source.Level == QLatin1String("S")) {
            db.execute(QStringLiteral("INSERT INTO CutCopySubjectID (UserName, AlbumID, OldAlbumID, SubjectID, "
                                      "OldSubjectID, AlbumName, SubjectName, DefaultPathID) "
                                      "SELECT ?, A.AlbumID, A.AlbumID, 0, B.SubjectID, A.AlbumName, "
                                      "B.SubjectName, B.DefaultPathID FROM AlbumID A, AlbumSubjectID B "
                                      "WHERE A.AlbumID = ? AND B.AlbumID = A.AlbumID AND B.SubjectID = ?")
                           + open,
                       {userName, source.AlbumID, source.SubjectID});
        }
        tx.commit();
    } catch (const DbError &e) {
        return DbFailure(e);
    } catch (const StepFailure &f) {
        return StepResult::failure(f.message, QString(), f.number);
    }
    return StepResult::success();
}

} // namespace

// The cut-or-copy code is not read: a cut removes the source rows itself afterwards.
void CopyToClipboard(qint16 &ErrNo, qint16 cutOrCopy, const QString &userName, const NodeKey &source,
                     QString &ErrMsg)
{
    Q_UNUSED(cutOrCopy);
    const StepResult copied = copyRows(userName, source, false);
    ErrNo = qint16(copied.number());
    if (copied.failed())
        ErrMsg = copied.message();
}

StepResult CopyOpenRowsToClipboard(const QString &userName, const NodeKey &source)
{
    return copyRows(userName, source, true);
}

// A paste applies whole or not at all: when a file row cannot be added (a name already in its
// target subject, 3022), the albums and subjects made for it go too and the clipboard rows
// keep the ids they had, so the next paste starts from the same state.
void PasteClipboard(qint16 &ErrNo, const QString &userName, const NodeKey &source,
                    const QString &targetName, const NodeKey &target, QString &newName,
                    qint32 &albumID, qint32 &subjectID, QString &ErrMsg)
{
    ErrNo = 0;
    const bool subjects = source.Level == QLatin1String("A") || source.Level == QLatin1String("S");
    const bool oneFile = source.Level == QLatin1String("P");
    if (!subjects && !oneFile)
        return;

    // Outputs change only with a paste that holds.
    QString pastedName = newName;
    qint32 pastedAlbumID = albumID;
    qint32 pastedSubjectID = subjectID;
    QList<CarriedProtection> carried;
    try {
        // Where the paste goes is asked for first: a subject, or an album a subject comes into.
        const ChangePermit permit =
            checkGate(target.Level == QLatin1String("S")   ? OpenForChange(target.AlbumID, target.SubjectID)
                      : target.Level == QLatin1String("A") ? OpenForChange(target.AlbumID, 0, false)
                                                           : OpenForChange(0, 0, false));
        Database &db = PhotoDb();
        Transaction tx(db);
        const qint64 lastBefore = db.scalar(QStringLiteral("SELECT ifnull(MAX(PhotoID), 0) FROM Photo")).toLongLong();
        // A copy's new rows name the files of their sources: only files that are there. A cut
        // moves its rows, whatever they name.
        QStringList missing;
        const QList<qint64> without = rowsWithoutFiles(db, userName, missing);
        if (oneFile && !without.isEmpty())
            throw StepFailure{DbNotFound, RowsWithFiles::notThereText(missing.first())};
        if (subjects) {
            pasteSubjectRows(db, target.AlbumID, targetName, userName, source.Level, pastedAlbumID,
                             pastedSubjectID, pastedName, permit);
            const QList<qint64> clipRows =
                rowidsOf(db, QStringLiteral("SELECT P.rowid FROM CutCopyPhoto P, CutCopySubjectID S "
                                            "WHERE P.UserName = ? AND S.UserName = ? AND S.OldAlbumID = P.AlbumID "
                                            "AND S.OldSubjectID = P.SubjectID")
                                 + leaveOut(without) + QStringLiteral(" ORDER BY P.rowid"),
                         {userName, userName});
            db.execute(QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, "
                                      "PicDesc, Link_AdrID, SeqNo, Playspeed, BGMusicFile, UnitPrice, SalesPrice) "
                                      "SELECT S.AlbumID, S.SubjectID, P.PicName, P.PicDate, P.PicTime, P.PathID, "
                                      "P.PicDesc, P.Link_AdrID, P.SeqNo, P.Playspeed, P.BGMusicFile, "
                                      "P.UnitPrice, P.SalesPrice FROM CutCopyPhoto P, CutCopySubjectID S "
                                      "WHERE P.UserName = ? AND S.UserName = ? AND S.OldAlbumID = P.AlbumID "
                                      "AND S.OldSubjectID = P.SubjectID")
                           + leaveOut(without) + QStringLiteral(" ORDER BY P.rowid"),
                       {userName, userName});
            notePastedRows(db, clipRows, lastBefore);
            carried = carryPastedProtection(db, userName, source.Level, permit);
            resetRows(db, userName, source.Level);
        } else {
            // A protected picture never comes out into the open by a paste.
            if (const QString guarded = protectedClipFile(db, userName, permit);
                !guarded.isEmpty() && !ProtectedInDb(db, target.AlbumID, target.SubjectID, permit))
                throw StepFailure{DbRefused, StaysProtectedText.arg(ShownName(guarded))};
            const int added =
                db.execute(QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, "
                                          "PathID, PicDesc, Link_AdrID, SeqNo, Playspeed, BGMusicFile, "
                                          "UnitPrice, SalesPrice) "
                                          "SELECT ?, ?, PicName, PicDate, PicTime, PathID, PicDesc, Link_AdrID, "
                                          "SeqNo, Playspeed, BGMusicFile, UnitPrice, SalesPrice "
                                          "FROM CutCopyPhoto WHERE UserName = ? ORDER BY rowid"),
                           {target.AlbumID, target.SubjectID, userName});
            if (added == 0)
                throw StepFailure{DbNothingPasted, NothingPastedText};
            notePastedRows(db,
                           rowidsOf(db, QStringLiteral("SELECT rowid FROM CutCopyPhoto WHERE UserName = ? ORDER BY rowid"),
                                    {userName}),
                           lastBefore);
        }
        tx.commit();
        if (!missing.isEmpty())
            ErrMsg = leftOutText(missing);
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
        if (e.number() == DbErr::GenericBase + 13) // the disk is full: named as such
            ErrMsg = RowsWithFiles::albumWriteText(e.number(), e.description())
                + QStringLiteral(" Nothing was pasted.\n\n(") + e.description() + QLatin1Char(')');
        return;
    } catch (const StepFailure &f) {
        ErrNo = f.number;
        ErrMsg = f.message;
        return;
    }
    if (subjects) {
        newName = pastedName;
        albumID = pastedAlbumID;
        subjectID = pastedSubjectID;
    }
    if (!carried.isEmpty())
        RereadRunPasswords(carried);
    // A file list that lists the subject the rows came into lists them too.
    if (oneFile)
        PageModel().followAddition(target.AlbumID, target.SubjectID);
    else
        PageModel().followAddition(pastedAlbumID, pastedSubjectID);
}

void PasteSubjects(qint16 &ErrNo, qint32 targetAlbumID, const QString &targetName,
                   const QString &userName, const QString &sourceLevel, qint32 &albumID,
                   qint32 &subjectID, QString &newName, QString &ErrMsg)
{
    ErrNo = 0;
    try {
        // As a paste: the album the subjects come into is asked for first.
        const ChangePermit permit = checkGate(OpenForChange(targetAlbumID, 0, false));
        Database &db = PhotoDb();
        Transaction tx(db);
        pasteSubjectRows(db, targetAlbumID, targetName, userName, sourceLevel, albumID, subjectID, newName, permit);
        tx.commit();
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
    } catch (const StepFailure &f) {
        ErrNo = f.number;
        ErrMsg = f.message;
    }
}

void ResetClipboardIDs(qint16 &ErrNo, const QString &userName, const QString &sourceLevel,
                       QString &ErrMsg)
{
    ErrNo = 0;
    try {
        resetRows(PhotoDb(), userName, sourceLevel);
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
    }
}
