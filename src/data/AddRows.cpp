#include "data/AccessAdr.h"
#include "data/AccessCommon.h"
#include "data/AccessPhoto1.h"
#include "data/Global.h"

// Adding albums, subjects and files, and the running sequence number every new file carries.

namespace {

const QString SeqKey = QStringLiteral("Next_Seq_No");

void cancelQuietly(const RecordsetPtr &cursor)
{
    if (!cursor)
        return;
    try {
        cursor->cancelUpdate();
    } catch (const DbError &) {
    }
}

constexpr int NameWidth = 64;       // AlbumName and SubjectName hold at most 64 characters
constexpr int FieldTooSmall = 3163; // the engine's number for a text too long for its field

// Refuses a name longer than its column, as the engine refuses a text too long for its field.
bool nameTooLong(qint16 &ErrNo, const QString &kind, const QString &name, QString &ErrMsg)
{
    if (name.size() <= NameWidth)
        return false;
    ErrNo = FieldTooSmall;
    ErrMsg = QStringLiteral("The %1 name is longer than %2 characters. Please use a shorter name.")
                 .arg(kind, QString::number(NameWidth));
    return true;
}

} // namespace

// Album names are compared exactly, letter case included (the column itself compares without
// case), so the lookup asks for a binary comparison.
void AddAlbum(qint16 &ErrNo, const QString &albumName, qint32 &albumID, QString &ErrMsg)
{
    ErrNo = 0;
    if (nameTooLong(ErrNo, QStringLiteral("Album"), albumName, ErrMsg))
        return;
    RecordsetPtr table;
    OpenTable(ErrNo, QStringLiteral("AlbumID"), QStringLiteral("PrimaryKey"), table, ErrMsg);
    if (ErrNo != 0)
        return;

    RecordsetPtr found;
    OpenSQLRecordset(ErrNo,
                     QStringLiteral("SELECT AlbumID FROM AlbumID WHERE AlbumName = ? COLLATE BINARY "
                                    "ORDER BY AlbumID LIMIT 1"),
                     found, ErrMsg, {albumName});
    try {
        if (ErrNo == 0 && !found->eof()) {
            albumID = found->field(QStringLiteral("AlbumID")).toInt();
        } else if (ErrNo == 0) {
            table->addNew();
            albumID = table->field(QStringLiteral("AlbumID")).toInt();
            table->setField(QStringLiteral("AlbumName"), albumName);
            table->update();
        }
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
        cancelQuietly(table);
    }
    CloseRecordset(ErrNo, table, ErrMsg);
}

void AddSubject(qint16 &ErrNo, qint32 albumID, const QString &albumName, const QString &subjectName,
                qint32 defaultPathID, qint32 &subjectID, QString &ErrMsg)
{
    ErrNo = 0;
    SubjectExisted = false;
    if (nameTooLong(ErrNo, QStringLiteral("Album"), albumName, ErrMsg)
        || nameTooLong(ErrNo, QStringLiteral("Subject"), subjectName, ErrMsg))
        return;
    RecordsetPtr table;
    OpenTable(ErrNo, QStringLiteral("AlbumSubjectID"), QStringLiteral("PrimaryKey"), table, ErrMsg);
    if (ErrNo != 0)
        return;
    try {
        table->seek(SeekOp::Eq, {albumName, subjectName});
        if (table->noMatch()) {
            table->addNew();
            table->setField(QStringLiteral("AlbumID"), albumID);
            table->setField(QStringLiteral("AlbumName"), albumName);
            table->setField(QStringLiteral("SubjectName"), subjectName);
            table->setField(QStringLiteral("DefaultPathID"), defaultPathID);
            subjectID = table->field(QStringLiteral("SubjectID")).toInt();
            table->update();
        } else {
            // The row stays as it is, its AlbumID and DefaultPathID included.
            SubjectExisted = true;
            subjectID = table->field(QStringLiteral("SubjectID")).toInt();
        }
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
        cancelQuietly(table);
    }
    CloseRecordset(ErrNo, table, ErrMsg);
}

// One cursor on Photo over a run of additions: RowOpen, RowAdd per file, RowClose.
void PhotoTable(qint16 &ErrNo, qint16 action, RecordsetPtr &cursor, qint32 &photoID, qint32 albumID,
                const QString &subjectID, const QString &picName, const QDate &picDate, const QTime &picTime,
                qint32 pathID, const QString &picDesc, qint32 linkAdrID, QString &ErrMsg)
{
    ErrNo = 0;
    switch (action) {
    case RowOpen:
        OpenTable(ErrNo, QStringLiteral("Photo"), QStringLiteral("PicName"), cursor, ErrMsg);
        return;
    case RowClose:
        CloseRecordset(ErrNo, cursor, ErrMsg);
        return;
    case RowAdd:
        break;
    default:
        return;
    }

    qint32 seqNo = 0;
    NextSeqNo(ErrNo, seqNo, ErrMsg);
    if (ErrNo != 0)
        return;
    if (!cursor) {
        SetDbError(ErrNo, ErrMsg, ObjectNotSetError());
        return;
    }

    // SubjectID comes as text of decimal digits; anything else must not reach the number
    // column (SQLite would keep the text), so it fails as the engine's conversion error.
    bool isNumber = false;
    const qint32 subjectNumber = subjectID.trimmed().toInt(&isNumber, 10);
    try {
        cursor->addNew();
        cursor->setField(QStringLiteral("AlbumID"), albumID);
        if (!isNumber)
            throw DbError(DbErr::TypeConversion, QStringLiteral("Data type conversion error."));
        cursor->setField(QStringLiteral("SubjectID"), subjectNumber);
        cursor->setField(QStringLiteral("PicName"), picName);
        cursor->setField(QStringLiteral("PicDate"), picDate);
        cursor->setField(QStringLiteral("PicTime"), picTime);
        cursor->setField(QStringLiteral("PathID"), pathID);
        cursor->setField(QStringLiteral("PicDesc"), picDesc);
        cursor->setField(QStringLiteral("Link_AdrID"), linkAdrID);
        cursor->setField(QStringLiteral("SeqNo"), seqNo);
        photoID = cursor->field(QStringLiteral("PhotoID")).toInt();
        cursor->update();
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
        cancelQuietly(cursor);
    }
}

// The increment holds only while the counter still has the value read, so two writers never
// hand out the same number; the one that finds it moved gets DbNotFound and must not use it.
void NextSeqNo(qint16 &ErrNo, qint32 &seqNo, QString &ErrMsg)
{
    ErrNo = 0;
    RecordsetPtr rs;
    OpenSQLRecordset(ErrNo, QStringLiteral("SELECT NextID FROM IDs WHERE KeyName = ?"), rs, ErrMsg, {SeqKey});
    if (ErrNo != 0)
        return;
    try {
        seqNo = rs->field(QStringLiteral("NextID")).toInt(); // no counter row: no current record
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
        return;
    }
    ExecuteSQL(ErrNo, QStringLiteral("UPDATE IDs SET NextID = NextID + 1 WHERE KeyName = ? AND NextID = ?"), ErrMsg,
               {SeqKey, seqNo});
}
