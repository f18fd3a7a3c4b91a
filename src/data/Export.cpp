#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/AlbumRows.h"
#include "data/AlbumState.h"
#include "data/StepFailure.h"
#include "platform/base/FileLock.h"
#include "platform/base/InsideFolder.h"
#include "platform/base/PathRules.h"
#include "platform/base/SafeWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>

#include <cstdio>
#include <utility>

// The export of albums and subjects into the album database of another folder (the CD
// distribution): the user's clipboard rows travel into the target's clipboard tables, are
// rebuilt there as albums, subjects, folders and files through the ordinary data routines in
// one transaction, and the target file is then compacted and replaced in one step.

namespace {

const QString HelpDbName = QStringLiteral("PhoHlpDB.MDB");
const QString TargetAlias = QStringLiteral("ExportTarget");
constexpr int NameWidth = 64; // AlbumName and SubjectName

// The columns of the clipboard tables, in their order.
const QString PhotoColumns = QStringLiteral(
    "UserName, PhotoID, AlbumID, SubjectID, PicName, PicDate, PicTime, AlbumName, SubjectName, PathID, "
    "DefaultPathID, PicDesc, Link_AdrID, SeqNo, Playspeed, BGMusicFile, UnitPrice, SalesPrice");
const QString SubjectColumns = QStringLiteral(
    "UserName, AlbumID, OldAlbumID, SubjectID, OldSubjectID, AlbumName, SubjectName, DefaultPathID");

// Tables without which a file is no album database that an export can fill.
const QStringList AlbumTables = {QStringLiteral("AlbumID"),      QStringLiteral("AlbumSubjectID"),
                                 QStringLiteral("Photo"),        QStringLiteral("PathID"),
                                 QStringLiteral("CutCopyPhoto"), QStringLiteral("CutCopySubjectID")};

QString albumDbName()
{
    return DBName.isEmpty() ? QStringLiteral("PhotoDB.mdb") : DBName;
}

// Looks at the file untouched (nothing is written into or beside it, a journal another
// program left is not put back) for the album tables. False for a file that is no database or
// lacks them; other engine errors are thrown.
bool isAlbumDatabase(const QString &path)
{
    DatabasePtr probe;
    try {
        probe = Database::openUntouched(path);
        bool complete = true;
        for (const QString &table : AlbumTables) {
            if (!probe->tableExists(table)) {
                complete = false;
                break;
            }
        }
        probe->close();
        return complete;
    } catch (const DbError &e) {
        if (probe) {
            try {
                probe->close();
            } catch (const DbError &) {
            }
        }
        if (e.number() == DbErr::NotADatabase)
            return false;
        throw;
    }
}

// The user's clipboard rows into the target's clipboard tables, through the program's own
// connection with the target attached. Rows a failed export of this user left behind there
// are replaced, so the target holds exactly this export's rows.
void copyRowsToTarget(Database &own, const QString &targetDb, const QString &userName)
{
    own.attach(targetDb, TargetAlias);
    try {
        Transaction tx(own);
        own.execute(QStringLiteral("DELETE FROM %1.CutCopyPhoto WHERE UserName = ?").arg(TargetAlias), {userName});
        own.execute(QStringLiteral("DELETE FROM %1.CutCopySubjectID WHERE UserName = ?").arg(TargetAlias),
                    {userName});
        try {
            own.execute(QStringLiteral("INSERT INTO %1.CutCopyPhoto (%2) SELECT %2 FROM main.CutCopyPhoto "
                                       "WHERE UserName = ? ORDER BY rowid")
                            .arg(TargetAlias, PhotoColumns),
                        {userName});
        } catch (const DbError &e) {
            if (e.number() != DbErr::DuplicateKey) // rows already there count as copied
                throw;
        }
        own.execute(QStringLiteral("INSERT INTO %1.CutCopySubjectID (%2) SELECT %2 FROM main.CutCopySubjectID "
                                   "WHERE UserName = ? ORDER BY rowid")
                        .arg(TargetAlias, SubjectColumns),
                    {userName});
        tx.commit();
    } catch (...) {
        try {
            own.detach(TargetAlias);
        } catch (const DbError &) {
        }
        throw;
    }
    own.detach(TargetAlias);
}

// A password of an exported album (SubjectID 0) or subject, by its IDs in the album exported
// from; Password is the stored value (a hash).
struct ExportedProtection
{
    qint32 AlbumID = 0;
    qint32 SubjectID = 0;
    QString Password;
};

// The passwords of the albums and subjects on the user's clipboard, read from the album
// exported from: they go with the rows, so that the copy asks for them as the original does.
QList<ExportedProtection> clipboardProtection(Database &own, const QString &userName, const ChangePermit &)
{
    QList<ExportedProtection> found;
    const RecordsetPtr rows = own.openQuery(
        QStringLiteral("SELECT DISTINCT P.AlbumID, P.SubjectID, P.Password FROM ProtectedAlbumSubject P, "
                       "CutCopySubjectID S WHERE S.UserName = ? AND P.AlbumID = S.OldAlbumID "
                       "AND (P.SubjectID = 0 OR P.SubjectID = S.OldSubjectID) ORDER BY P.AlbumID, P.SubjectID"),
        {userName});
    for (; !rows->eof(); rows->moveNext())
        found.append({rows->field(0).toInt(), rows->field(1).toInt(), rows->field(2).toString()});
    rows->close();
    return found;
}

// On the target, inside the rebuild's transaction: each password set on the album or subject
// the exported one became, unless that one is protected there already.
void protectOnTarget(Database &db, const QString &userName, const QList<ExportedProtection> &protection,
                     const ChangePermit &)
{
    for (const ExportedProtection &p : protection) {
        const RecordsetPtr target = db.openQuery(
            p.SubjectID == 0 ? QStringLiteral("SELECT AlbumID, 0 FROM CutCopySubjectID WHERE UserName = ? "
                                              "AND OldAlbumID = ? ORDER BY rowid LIMIT 1")
                             : QStringLiteral("SELECT AlbumID, SubjectID FROM CutCopySubjectID WHERE UserName = ? "
                                              "AND OldAlbumID = ? AND OldSubjectID = ? ORDER BY rowid LIMIT 1"),
            p.SubjectID == 0 ? QVariantList{userName, p.AlbumID} : QVariantList{userName, p.AlbumID, p.SubjectID});
        if (target->eof()) {
            target->close();
            continue;
        }
        const qint32 albumID = target->field(0).toInt();
        const qint32 subjectID = target->field(1).toInt();
        target->close();
        if (db.scalar(QStringLiteral("SELECT 1 FROM ProtectedAlbumSubject WHERE AlbumID = ? AND SubjectID = ?"),
                      {albumID, subjectID})
                .isValid())
            continue;
        db.execute(QStringLiteral("INSERT INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) VALUES (?, ?, ?)"),
                   {albumID, subjectID, p.Password});
    }
}

// Runs on the target's connection (AlbumView.DbPhoto): albums, folders and subjects found or
// made by name, then the file rows and the passwords, then the target's clipboard rows emptied.
void rebuildOnTarget(const QString &userName, const QList<ExportedProtection> &protection,
                     const ChangePermit &permit)
{
    Database &db = *AlbumView.DbPhoto;
    const RecordsetPtr rows = db.openQuery(
        QStringLiteral("SELECT rowid AS RowNo, AlbumName, SubjectName FROM CutCopySubjectID "
                       "WHERE UserName = ? ORDER BY rowid"),
        {userName});
    qint16 status = 0;
    QString message;
    bool first = true;
    QString previousAlbum;
    qint32 albumID = 0;
    for (; !rows->eof(); rows->moveNext()) {
        const QString albumName = rows->field(QStringLiteral("AlbumName")).toString();
        const QString subjectName = rows->field(QStringLiteral("SubjectName")).toString();
        if (first || albumName != previousAlbum) {
            AddAlbum(status, albumName, albumID, message, permit);
            CheckStep(status, message);
        }
        first = false;
        previousAlbum = albumName;

        qint32 pathID = 0;
        GetOrAddPathID(status, albumName + PathRules::Sep + subjectName + PathRules::Sep, pathID, message);
        CheckStep(status, message);
        qint32 subjectID = 0;
        AddSubject(status, albumID, albumName, subjectName, pathID, subjectID, message, permit);
        CheckStep(status, message);
        CheckSubjectAlbum(db, subjectID, albumID, albumName, subjectName);
        db.execute(QStringLiteral("UPDATE CutCopySubjectID SET AlbumID = ?, SubjectID = ?, DefaultPathID = ? "
                                  "WHERE rowid = ?"),
                   {albumID, subjectID, pathID, rows->field(QStringLiteral("RowNo"))});
    }
    rows->close();

    // Files already in their target subject (an earlier export) are passed over, so that a
    // repeated export adds the files that are new since then instead of none at all.
    try {
        db.execute(QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, "
                                  "PicDesc, Link_AdrID, SeqNo, Playspeed, BGMusicFile, UnitPrice, SalesPrice) "
                                  "SELECT S.AlbumID, S.SubjectID, P.PicName, P.PicDate, P.PicTime, S.DefaultPathID, "
                                  "P.PicDesc, P.Link_AdrID, P.SeqNo, P.Playspeed, P.BGMusicFile, P.UnitPrice, "
                                  "P.SalesPrice FROM CutCopyPhoto P, CutCopySubjectID S "
                                  "WHERE P.UserName = ? AND S.UserName = ? AND S.OldAlbumID = P.AlbumID "
                                  "AND S.OldSubjectID = P.SubjectID AND NOT EXISTS (SELECT 1 FROM Photo X "
                                  "WHERE X.AlbumID = S.AlbumID AND X.SubjectID = S.SubjectID "
                                  "AND X.PicName = P.PicName) ORDER BY P.rowid"),
                   {userName, userName});
    } catch (const DbError &e) {
        if (e.number() != DbErr::DuplicateKey) // two clipboard files of one name: none is added twice
            throw;
    }

    protectOnTarget(db, userName, protection, permit);

    ClearClipboard(status, userName, message);
    CheckStep(status, message);
}

// Compacts the target database into a copy beside it ("2" and its name), checks that the
// copy opens as an album database, and renames it over the old file in one step, so that
// the folder always holds a whole album database. Failures leave the old file as it was.
void replaceCompacted(const QString &folder, const QString &targetDb)
{
    const QString copy = folder + QStringLiteral("2") + albumDbName();
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral("-journal"));
    bool ready = false;
    DatabasePtr db;
    try {
        db = Database::open(targetDb, false, false);
        db->vacuumInto(copy);
        db->close();
        ready = isAlbumDatabase(copy);
    } catch (const DbError &) {
        CloseQuietly(db);
        ready = false;
    }
    if (!ready || !SafeWrite::replaceWith(copy, targetDb).isEmpty())
        QFile::remove(copy);
}

// Album and subject names become the target's folder texts ("album/subject/"): each must be a
// plain folder name (no separator, not "." or "..", no control character) that fits its
// 64-character column, and the folder must stay inside the target. The first name that is
// not, as a message; empty text when all are.
QString unsafeExportName(Database &own, const QString &userName, const QString &folder)
{
    const RecordsetPtr rows = own.openQuery(
        QStringLiteral("SELECT DISTINCT AlbumName, SubjectName FROM CutCopySubjectID WHERE UserName = ?"), {userName});
    for (; !rows->eof(); rows->moveNext()) {
        const QString album = rows->field(0).toString();
        const QString subject = rows->field(1).toString();
        for (const auto &[kind, name] : {std::pair{QStringLiteral("album"), album},
                                         std::pair{QStringLiteral("subject"), subject}}) {
            if (!PathRules::isSafeName(name) || name.size() > NameWidth)
                return QStringLiteral("The %1 name \"%2\" cannot be used as a folder name in the target (a name "
                                      "must not be empty, \".\" or \"..\", hold \"/\", \"\\\" or a control "
                                      "character, or be longer than %3 characters); nothing was exported.")
                    .arg(kind, name, QString::number(NameWidth));
        }
        if (!PathRules::isInside(folder, album + PathRules::Sep + subject))
            return QStringLiteral("The folder \"%1/%2\" would lie outside the target folder; nothing was exported.")
                .arg(album, subject);
    }
    return QString();
}

// The program's connections and folder, put back whatever happens to the export.
class SavedAlbumState
{
public:
    SavedAlbumState()
        : m_ws(AlbumView.WsPhoto),
          m_photo(AlbumView.DbPhoto),
          m_help(AlbumView.DbHelp),
          m_readOnly(AlbumView.ReadOnlyDB),
          m_albumDir(AlbumDir),
          m_reason(ReadOnlyReason)
    {
    }
    ~SavedAlbumState() { restore(); }
    SavedAlbumState(const SavedAlbumState &) = delete;
    SavedAlbumState &operator=(const SavedAlbumState &) = delete;

    void restore()
    {
        AlbumView.WsPhoto = m_ws;
        AlbumView.DbPhoto = m_photo;
        AlbumView.DbHelp = m_help;
        AlbumView.ReadOnlyDB = m_readOnly;
        AlbumDir = m_albumDir;
        ReadOnlyReason = m_reason;
    }

private:
    WorkspacePtr m_ws;
    DatabasePtr m_photo;
    DatabasePtr m_help;
    bool m_readOnly;
    QString m_albumDir;
    QString m_reason;
};

} // namespace

void ExportClipboard(qint16 &ErrNo, const QString &userName, const QString &targetFolder,
                     QString &ErrMsg)
{
    ErrNo = 0;
    const QString folder = PathRules::withTrailingSep(targetFolder);
    const QString targetDb = folder + albumDbName();

    // Nothing is written into a folder that cannot take the export, nor through a link there:
    // a linked database name would take the rows into another folder's album.
    for (const QString &path : {targetDb, folder + HelpDbName}) {
        if (QFileInfo(path).isSymLink()) {
            ErrNo = DbRefused;
            ErrMsg = InsideFolder::linkMessage(path) + QStringLiteral(" Nothing was exported.");
            return;
        }
    }
    if (!QFileInfo(targetDb).isFile()) {
        ErrNo = DbErr::FileNotFound;
        ErrMsg = QStringLiteral("The album database %1 is not found; nothing was exported.").arg(targetDb);
        return;
    }
    if (!QFileInfo(folder + HelpDbName).isFile()) {
        ErrNo = DbErr::FileNotFound;
        ErrMsg = QStringLiteral("The help database %1 is not found; nothing was exported.").arg(folder + HelpDbName);
        return;
    }
    // The lock file the export's own connections make beside the target goes with them (a
    // distribution's folder would carry an empty file); one that was there stays.
    const QString targetLock = DatabaseLockPath(targetDb);
    const bool lockWasThere = QFileInfo(targetLock).exists() || QFileInfo(targetLock).isSymLink();
    const auto lockGone = qScopeGuard([&] {
        if (!lockWasThere)
            RemoveLockFileIfFree(targetLock);
    });
    QList<ExportedProtection> protection;
    // The clipboard's rows (those open in this run, asked for when copied) written into the
    // other album, with their passwords.
    const ChangePermit permit = PermitForOwnWork(GateWork::Export);
    try {
        // The program's own database cannot take its own rows: it is held open and locked.
        if (QFileInfo(targetDb).canonicalFilePath() == QFileInfo(PhotoDb().path()).canonicalFilePath()) {
            ErrNo = DbRefused;
            ErrMsg = QStringLiteral("The folder %1 is the album folder itself; nothing was exported.").arg(folder);
            return;
        }
        if (!isAlbumDatabase(targetDb)) {
            ErrNo = DbErr::NotADatabase;
            ErrMsg = QStringLiteral("The file %1 is not an album database; nothing was exported into it.")
                         .arg(targetDb);
            return;
        }
        const QString unsafe = unsafeExportName(PhotoDb(), userName, folder);
        if (!unsafe.isEmpty()) {
            ErrNo = DbRefused;
            ErrMsg = unsafe;
            return;
        }
        protection = clipboardProtection(PhotoDb(), userName, permit);
        copyRowsToTarget(PhotoDb(), targetDb, userName);
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
        return;
    }

    {
        SavedAlbumState saved;
        // The program's connections must not be taken for the target's, nor closed with them.
        AlbumView.DbPhoto.reset();
        AlbumView.DbHelp.reset();
        AlbumView.ReadOnlyDB = false;
        AlbumDir = PathRules::withoutTrailingSep(folder);

        OpenDatabases(ErrNo, ErrMsg); // the target's schema upgrade runs here
        if (ErrNo == 0 && AlbumView.ReadOnlyDB) {
            ErrNo = DbErr::ReadOnly;
            ErrMsg = QStringLiteral("The album database %1 cannot be written: %2").arg(targetDb, ReadOnlyReason);
        }
        if (ErrNo == 0) {
            try {
                // One transaction: a program ended halfway leaves the target as it was, never
                // albums without their files.
                Transaction tx(*AlbumView.DbPhoto);
                rebuildOnTarget(userName, protection, permit);
                tx.commit();
            } catch (const DbError &e) {
                SetDbError(ErrNo, ErrMsg, e);
            } catch (const StepFailure &f) {
                ErrNo = f.number;
                ErrMsg = f.message;
            }
        }

        // Only connections opened here for the target are closed; an earlier failure stays
        // the one reported.
        if (AlbumView.DbPhoto) {
            try {
                AlbumView.DbPhoto->close();
            } catch (const DbError &e) {
                if (ErrNo == 0)
                    SetDbError(ErrNo, ErrMsg, e);
                CloseQuietly(AlbumView.DbPhoto);
            }
        }
        CloseQuietly(AlbumView.DbHelp);
        AlbumView.DbPhoto.reset();
        AlbumView.DbHelp.reset();
        saved.restore();
    }
    replaceCompacted(folder, targetDb);
}
