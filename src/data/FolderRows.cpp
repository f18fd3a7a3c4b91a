#include "data/AccessAdr.h"
#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/AlbumRows.h"
#include "data/AlbumState.h"
#include "data/TextsAndPaths.h"

// Folder rows: every file's folder has a number in table PathID. Folder texts are stored
// relative to the album folder (ending with "/") and made absolute on use.

void GetAlbumPath(qint16 &ErrNo, qint32 pathID, QString &albumPath, QString &ErrMsg)
{
    ErrNo = 0;
    RecordsetPtr rs;
    OpenSQLRecordset(ErrNo, QStringLiteral("SELECT AlbumPath FROM PathID WHERE PathID = ?"), rs, ErrMsg,
                     {pathID});
    if (ErrNo != 0)
        return;
    try {
        if (!rs->eof()) {
            albumPath = rs->field(QStringLiteral("AlbumPath")).toString();
        } else {
            ErrNo = DbNotFound;
            ErrMsg = QStringLiteral("PathID is not found");
        }
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
    }
}

// The folder text is compared exactly as passed; no conversion to the stored form here.
void GetPathID(qint16 &ErrNo, const QString &folder, qint32 &pathID, QString &ErrMsg)
{
    ErrNo = 0;
    RecordsetPtr rs;
    OpenSQLRecordset(ErrNo, QStringLiteral("SELECT PathID FROM PathID WHERE AlbumPath = ?"), rs, ErrMsg,
                     {folder});
    if (ErrNo != 0)
        return;
    try {
        if (!rs->eof())
            pathID = rs->field(QStringLiteral("PathID")).toInt();
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
    }
}

void GetDefaultPath(qint16 &ErrNo, qint32 albumID, qint32 subjectID, qint32 &pathID, QString &albumPath,
                    QString &ErrMsg)
{
    ErrNo = 0;
    RecordsetPtr rs;
    OpenSQLRecordset(ErrNo,
                     QStringLiteral("SELECT A.PathID, A.AlbumPath FROM PathID A, AlbumSubjectID B "
                                    "WHERE B.AlbumID = ? AND B.SubjectID = ? AND A.PathID = B.DefaultPathID"),
                     rs, ErrMsg, {albumID, subjectID});
    if (ErrNo != 0)
        return;
    try {
        if (!rs->eof()) {
            pathID = rs->field(QStringLiteral("PathID")).toInt();
            albumPath = rs->field(QStringLiteral("AlbumPath")).toString();
        }
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
    }
}

void GetOrAddPathID(qint16 &ErrNo, const QString &folder, qint32 &pathID, QString &ErrMsg)
{
    const StepValue<qint32> found = RowAdder().getOrAddPathID(folder);
    ErrNo = qint16(found.result.number());
    pathID = found.value;
    if (found.result.failed())
        ErrMsg = found.result.message();
}

// Called by the move of a file into a subject, in its transaction once its gate let it through:
// a subject without files takes the file's folder as its default folder. An error reports its number only; ErrMsg stays as it was.
void SetDefaultPathIfEmpty(qint16 &ErrNo, const NodeKey &subjectKey, qint32 photoID, QString &ErrMsg)
{
    ErrNo = 0;
    RecordsetPtr table;
    try {
        // The subject's default folder changes only where the gate answers for the subject.
        const ChangeAnswer gate = OpenForChange(subjectKey.AlbumID, subjectKey.SubjectID);
        const ChangePermit permit = gate.permit();
        qint16 status = 0;
        QString text;
        OpenTable(status, QStringLiteral("Photo"), QStringLiteral("PhotoID"), table, text);
        if (status != 0)
            throw DbError(status, text);
        qint32 pathID = 0;
        table->seek(SeekOp::Eq, {photoID});
        if (!table->noMatch())
            pathID = table->field(QStringLiteral("PathID")).toInt();
        table->close();

        OpenTable(status, QStringLiteral("Photo"), QStringLiteral("PicName"), table, text);
        if (status != 0)
            throw DbError(status, text);
        table->seek(SeekOp::Ge, {subjectKey.AlbumID, subjectKey.SubjectID});
        const bool hasFiles = !table->noMatch() && !table->eof()
            && table->field(QStringLiteral("AlbumID")).toInt() == subjectKey.AlbumID
            && table->field(QStringLiteral("SubjectID")).toInt() == subjectKey.SubjectID;
        if (!hasFiles) {
            table->close();
            OpenTable(status, QStringLiteral("AlbumSubjectID"), QStringLiteral("ID"), table, text);
            if (status != 0)
                throw DbError(status, text);
            table->seek(SeekOp::Eq, {subjectKey.AlbumID, subjectKey.SubjectID});
            // A subject that is not there is no current record to change: that is an error.
            if (table->noMatch())
                throw DbError(DbErr::NoCurrentRecord, QStringLiteral("No current record."));
            table->edit();
            table->setField(QStringLiteral("DefaultPathID"), pathID);
            table->update();
        }
        table->close();
    } catch (const DbError &e) {
        QString ignored;
        SetDbError(ErrNo, ignored, e);
        if (table && table->isOpen()) {
            try {
                table->close();
            } catch (const DbError &) {
            }
        }
    }
    Q_UNUSED(ErrMsg);
}

// Repoints the subject's files from the old folder to the new one. Both texts come as the
// user sees them: values are bound, so apostrophes need no doubling.
void ChangeAlbumPath(qint16 &ErrNo, const NodeKey &key, const QString &newFolder, const QString &oldFolder,
                     QString &ErrMsg)
{
    ErrNo = 0;
    const QString newStored = MakeRelativeToAlbumDir(newFolder);
    const QString oldStored = MakeRelativeToAlbumDir(oldFolder);
    // The subject's rows change only where the gate answers for the subject.
    const ChangeAnswer gate = OpenForChange(key.AlbumID, key.SubjectID);
    if (gate.failed()) {
        ErrNo = DbRefused;
        ErrMsg = gate.text();
        return;
    }
    const ChangePermit permit = gate.permit();

    if (newStored != oldStored) {
        // Without a row for the new folder no file changes, and that is no failure; the
        // message is kept back so that a success leaves the caller's text as it was.
        QString message;
        ExecuteSQL(ErrNo,
                   QStringLiteral("UPDATE Photo AS A SET PathID = B.PathID FROM PathID B, PathID C "
                                  "WHERE A.AlbumID = ? AND A.SubjectID = ? AND B.AlbumPath = ? "
                                  "AND A.PathID = C.PathID AND C.AlbumPath = ?"),
                   message, {key.AlbumID, key.SubjectID, newStored, oldStored});
        if (ErrNo == DbNotFound)
            ErrNo = 0;
        if (ErrNo != 0)
            ErrMsg = message;
        return;
    }

    // Same folder: put the files and the default folder on its row, whether that row was
    // stored with or without the trailing separator.
    const QString alternative = newStored.left(newStored.size() - 1);
    const QVariantList params = {key.AlbumID, key.SubjectID, newStored, alternative};
    ExecuteSQL(ErrNo,
               QStringLiteral("UPDATE Photo AS A SET PathID = B.PathID FROM PathID B "
                              "WHERE A.AlbumID = ? AND A.SubjectID = ? AND (B.AlbumPath = ? OR B.AlbumPath = ?)"),
               ErrMsg, params);
    if (ErrNo != 0)
        return;
    ExecuteSQL(ErrNo,
               QStringLiteral("UPDATE AlbumSubjectID AS A SET DefaultPathID = B.PathID FROM PathID B "
                              "WHERE A.AlbumID = ? AND A.SubjectID = ? AND (B.AlbumPath = ? OR B.AlbumPath = ?)"),
               ErrMsg, params);
}
