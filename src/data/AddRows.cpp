#include "data/AlbumGate.h"
#include "data/AccessAdr.h"
#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "data/AlbumPageModel.h"
#include "data/AlbumState.h"
#include "data/TextsAndPaths.h"
#include "platform/db/PreparedStatement.h"
#include "platform/base/ComposedText.h"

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


} // namespace

StepResult CheckNodeName(const QString &kind, const QString &name, NameRule rule)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return StepResult::failure(QStringLiteral("The new name cannot be empty."), QString(), DbRefused);
    if (rule == NameRule::NotEmpty)
        return StepResult::success();
    // Longer than its column: refused as the engine refuses a text too long for its field.
    if (name.size() > NameWidth)
        return StepResult::failure(QStringLiteral("The %1 name is longer than %2 characters. Please use a shorter name.")
                                       .arg(kind, QString::number(NameWidth)),
                                   QString(), FieldTooSmall);
    if (rule == NameRule::Kept)
        return StepResult::success();
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return StepResult::failure(
            QStringLiteral("The %1 name \"%2\" cannot be used: a name must not hold \"/\" or \"\\\".").arg(kind, name),
            QString(), DbRefused);
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return StepResult::failure(
                QStringLiteral("The %1 name cannot be used: a name must not hold a control character.").arg(kind),
                QString(), DbRefused);
    }
    if (trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        return StepResult::failure(QStringLiteral("The %1 name \"%2\" cannot be used.").arg(kind, trimmed), QString(),
                                   DbRefused);
    return StepResult::success();
}

// Album names are compared exactly, letter case included (the column itself compares without
// case), so the lookup asks for a binary comparison; names are stored and sought composed.
void AddAlbum(qint16 &ErrNo, const QString &typedName, qint32 &albumID, QString &ErrMsg, const ChangePermit &)
{
    const QString albumName = ComposedText(typedName);
    // An album of that name already there is used as it is; a new one follows the whole rule.
    ErrNo = 0;
    if (const StepResult named = CheckNodeName(QStringLiteral("Album"), albumName, NameRule::Kept); named.failed()) {
        ErrNo = qint16(named.number());
        ErrMsg = named.message();
        return;
    }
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
            // A new album follows the name rule; an album of that name already there is used.
            if (const StepResult named = CheckNodeName(QStringLiteral("Album"), albumName); named.failed()) {
                ErrNo = qint16(named.number());
                ErrMsg = named.message();
            }
        }
        if (ErrNo == 0 && found->eof()) {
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
                qint32 defaultPathID, qint32 &subjectID, QString &ErrMsg, const ChangePermit &permit)
{
    const StepValue<qint32> added = RowAdder().addSubject(albumID, albumName, subjectName, defaultPathID, permit);
    ErrNo = qint16(added.result.number());
    if (added.ok())
        subjectID = added.value;
    else
        ErrMsg = added.result.message();
}

// One cursor on Photo over a run of additions: RowOpen, RowAdd per file, RowClose.
void PhotoTable(qint16 &ErrNo, qint16 action, RecordsetPtr &cursor, qint32 &photoID, qint32 albumID,
                const QString &subjectID, const QString &picName, const QDate &picDate, const QTime &picTime,
                qint32 pathID, const QString &picDesc, qint32 linkAdrID, QString &ErrMsg, const ChangePermit &)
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
        return;
    }
    PageModel().followAddition(albumID, subjectNumber);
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

// ---- a long run of additions ----------------------------------------------------------------

RowAdder::RowAdder() = default;
RowAdder::RowAdder(Database &db)
    : m_db(&db)
{
}
RowAdder::~RowAdder() = default;

Database &RowAdder::db()
{
    return m_db ? *m_db : PhotoDb();
}

PreparedStatement &RowAdder::statement(std::unique_ptr<PreparedStatement> &kept, const QString &sql)
{
    if (!kept)
        kept = std::make_unique<PreparedStatement>(db(), sql);
    return *kept;
}

qint32 RowAdder::findPath(const QString &folder)
{
    return statement(m_findPath, QStringLiteral("SELECT PathID FROM PathID WHERE AlbumPath = ?"))
        .scalar({folder})
        .toInt();
}

// The folder text is looked up as given, then in its other form (with or without the trailing
// separator), then in its stored form; a new row holds the stored form.
StepValue<qint32> RowAdder::getOrAddPathID(const QString &folder)
{
    qint32 pathID = 0;
    try {
        pathID = findPath(folder);
        if (pathID != 0)
            return {pathID, StepResult::success()};
        // Empty text is already the album folder's stored form.
        const bool albumFolder = folder.trimmed().isEmpty();
        const QString stored = albumFolder ? QStringLiteral("") : MakeRelativeToAlbumDir(folder);
        if (!albumFolder) {
            // Older rows may lack the trailing separator, newer callers may omit it.
            const QString other = folder.endsWith(QLatin1Char('/')) ? folder.left(folder.size() - 1)
                                                                     : MakeRelativeToAlbumDir(folder);
            pathID = findPath(other);
            // A folder inside the album folder given as a full path with its trailing separator
            // is found by neither search above; its stored form finds the row it already has.
            if (pathID == 0 && stored != folder && stored != other)
                pathID = findPath(stored);
        } else if (folder != stored) {
            pathID = findPath(stored);
        }
        if (pathID != 0)
            return {pathID, StepResult::success()};
        PreparedStatement &add = statement(m_addPath, QStringLiteral("INSERT INTO PathID (AlbumPath) VALUES (?)"));
        add.run({stored.isNull() ? QStringLiteral("") : stored});
        pathID = qint32(add.lastInsertId());
    } catch (const DbError &e) {
        return {0, DbFailure(e)};
    }
    return {pathID, StepResult::success()};
}

// Album and subject names compare without letter case, as the key of the subject table does.
StepValue<qint32> RowAdder::addSubject(qint32 albumID, const QString &typedAlbum, const QString &typedSubject,
                                       qint32 defaultPathID, const ChangePermit &)
{
    const QString albumName = ComposedText(typedAlbum);
    const QString subjectName = ComposedText(typedSubject);
    m_subjectExisted = false;
    if (!m_db)
        SubjectExisted = false;
    // The album is there already: its name is held to the rule for kept names only.
    StepResult named = CheckNodeName(QStringLiteral("Album"), albumName, NameRule::Kept);
    if (named.ok())
        named = CheckNodeName(QStringLiteral("Subject"), subjectName, NameRule::NotEmpty);
    if (named.failed())
        return {0, named};
    try {
        const QVariant found =
            statement(m_findSubject, QStringLiteral("SELECT SubjectID FROM AlbumSubjectID "
                                                    "WHERE AlbumName = ? AND SubjectName = ? LIMIT 1"))
                .scalar({albumName, subjectName});
        if (found.isValid()) {
            // The row stays as it is, its AlbumID and DefaultPathID included.
            m_subjectExisted = true;
            if (!m_db)
                SubjectExisted = true;
            return {found.toInt(), StepResult::success()};
        }
        // A new subject follows the name rule; one of that name already there is used.
        if (named = CheckNodeName(QStringLiteral("Subject"), subjectName); named.failed())
            return {0, named};
        PreparedStatement &add =
            statement(m_addSubject, QStringLiteral("INSERT INTO AlbumSubjectID (AlbumID, AlbumName, SubjectName, "
                                                   "DefaultPathID) VALUES (?, ?, ?, ?)"));
        add.run({albumID, albumName, subjectName, defaultPathID});
        return {qint32(add.lastInsertId()), StepResult::success()};
    } catch (const DbError &e) {
        return {0, DbFailure(e)};
    }
}

StepValue<qint32> RowAdder::takeSeqNumbers(qint32 count)
{
    try {
        const QVariant next =
            statement(m_readSeq, QStringLiteral("SELECT NextID FROM IDs WHERE KeyName = ?")).scalar({SeqKey});
        if (!next.isValid())
            throw DbError(DbErr::NoCurrentRecord, QStringLiteral("No current record."));
        // As NextSeqNo: the block holds only while the counter still has the value read.
        const int moved = statement(m_moveSeq, QStringLiteral("UPDATE IDs SET NextID = NextID + ? "
                                                              "WHERE KeyName = ? AND NextID = ?"))
                              .run({count, SeqKey, next});
        if (moved == 0)
            return {0, StepResult::failure(QStringLiteral("The sequence number was taken meanwhile."), QString(), DbNotFound)};
        return {next.toInt(), StepResult::success()};
    } catch (const DbError &e) {
        return {0, DbFailure(e)};
    }
}

StepResult RowAdder::addPhotos(qint32 albumID, qint32 subjectID, qint32 pathID, qint32 firstSeqNo,
                               const NewPhotoRow *rows, int count, const ChangePermit &)
{
    if (count <= 0)
        return StepResult::success();
    if (count > RowsPerStatement)
        return StepResult::failure(QStringLiteral("Too many rows for one statement."), QString(), DbRefused);
    try {
        std::unique_ptr<PreparedStatement> &kept = m_addPhotos[count];
        if (!kept) {
            QString sql = QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, "
                                         "PicDesc, Link_AdrID, SeqNo) VALUES ");
            for (int i = 0; i < count; ++i)
                sql += i == 0 ? QStringLiteral("(?, ?, ?, ?, ?, ?, '', 0, ?)") : QStringLiteral(", (?, ?, ?, ?, ?, ?, '', 0, ?)");
            kept = std::make_unique<PreparedStatement>(db(), sql);
        }
        PreparedStatement &add = *kept;
        for (int i = 0; i < count; ++i) {
            const int at = i * 7;
            add.bindInt(at + 1, albumID);
            add.bindInt(at + 2, subjectID);
            add.bindText(at + 3, rows[i].PicName);
            add.bindDate(at + 4, rows[i].PicDate);
            add.bindTime(at + 5, rows[i].PicTime);
            add.bindInt(at + 6, pathID);
            add.bindInt(at + 7, firstSeqNo + i);
        }
        add.exec();
    } catch (const DbError &e) {
        return DbFailure(e);
    }
    return StepResult::success();
}

StepResult RowAdder::addPhoto(qint32 albumID, qint32 subjectID, const QString &picName, const QDate &picDate,
                              const QTime &picTime, qint32 pathID, qint32 seqNo, const ChangePermit &)
{
    try {
        PreparedStatement &add = statement(
            m_addPhoto, QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, "
                                       "PicDesc, Link_AdrID, SeqNo) VALUES (?, ?, ?, ?, ?, ?, '', 0, ?)"));
        add.bindInt(1, albumID);
        add.bindInt(2, subjectID);
        add.bindText(3, picName);
        add.bindDate(4, picDate);
        add.bindTime(5, picTime);
        add.bindInt(6, pathID);
        add.bindInt(7, seqNo);
        add.exec();
    } catch (const DbError &e) {
        return DbFailure(e);
    }
    return StepResult::success();
}
