#include "data/AccessCommon.h"
#include "data/PhotoDetailsRow.h"

#include "data/AlbumCheck.h"
#include "data/AlbumState.h"
#include "platform/base/FileLock.h"
#include "platform/base/SafeWrite.h"
#include "platform/base/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <mutex>

#include <sys/statvfs.h>

// The schema scripts live in a static library: their resource must be pulled in by name.
static void initSchemaResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(schema); });
}

namespace {

const char *const kHelpDbName = "PhoHlpDB.MDB";
const char *const kDefaultDbName = "PhotoDB.mdb";
const char *const kDefaultConnect = ";pwd=qlr38T17;";

// The engine's default workspace: one for the whole run.
WorkspacePtr defaultWorkspace()
{
    static const WorkspacePtr workspace = std::make_shared<Workspace>();
    return workspace;
}

QString albumFolder()
{
    QString folder = AlbumDir;
    if (folder.endsWith(QLatin1Char('/')) && folder.size() > 1)
        folder.chop(1);
    return folder;
}

QString albumDbName()
{
    return DBName.isEmpty() ? QString::fromLatin1(kDefaultDbName) : DBName;
}

// Room the album needs to take a change: below it the disk counts as full.
constexpr quint64 LeastFreeBytes = 256 * 1024;

// "The disk holding the album folder ... is full" when it has no room left for a change, else "".
QString diskFullText(const QString &folder)
{
    struct statvfs st;
    if (::statvfs(QFile::encodeName(folder).constData(), &st) != 0
        || quint64(st.f_bavail) * quint64(st.f_frsize) >= LeastFreeBytes)
        return QString();
    return QStringLiteral("The disk holding the album folder %1 is full: nothing can be saved on it. Free some space "
                          "on it, then start the album program again.")
        .arg(QDir::toNativeSeparators(folder));
}

// Whether the database file is kept with a write-ahead log (its header's read and write
// versions, bytes 18 and 19, are 2), whether or not a log lies beside it now.
bool keptWithLog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(20);
    return header.size() == 20 && (header.at(18) == 2 || header.at(19) == 2);
}

// Proves the folder writable with a folder of a unique name, so that a probe folder left
// behind by a crash cannot make the album read-only for good.
bool probeWritable(const QString &folder, QString &reason)
{
    struct statvfs disk;
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) == 0 && (disk.f_flag & ST_RDONLY) != 0) {
        reason = QStringLiteral("The disk holding the album folder %1 can only be read (it is mounted read-only): the "
                                "album can be looked at, not changed.")
                     .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    QTemporaryDir probe(folder + QStringLiteral("/tmp30-XXXXXX"));
    probe.setAutoRemove(false);
    if (!probe.isValid()) {
        reason = QStringLiteral("The album folder %1 is not writable: %2")
                     .arg(folder, probe.errorString());
        return false;
    }
    if (!probe.remove()) {
        reason = QStringLiteral("The folder %1 cannot be removed").arg(probe.path());
        return false;
    }
    return true;
}

// Opens one of the two databases. A failure comes back as a plain sentence naming the file,
// with the engine's words after it. A file of no bytes is refused before the engine sees it: it
// would take it for a new, empty database and the upgrade would write tables into it.
DatabasePtr openNamed(const QString &path, bool exclusive, bool readOnly, const QString &connect)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (info.isFile() && info.size() == 0)
        throw DbError(DbErr::NotADatabase,
                      QStringLiteral("The database file %1 is empty: it holds no database. The file was left as it is; "
                                     "put the right file back, or move this one away.")
                          .arg(shown));
    try {
        return OpenAlbumDatabase(path, exclusive, readOnly, connect);
    } catch (const DbError &e) {
        throw DbError(e.number(), UnusableDatabaseText(path, e));
    }
}

// The help database is the album's guide, not the album: one that is missing, damaged or not
// the help's leaves the album open, and the help saying why it cannot be shown.
void openHelp(const QString &path, bool exclusive, const QString &connect)
{
    AlbumView.DbHelp.reset();
    AlbumView.HelpUnusable.clear();
    DatabasePtr help;
    try {
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            throw DbError(DbErr::FileNotFound, QStringLiteral("The help database %1 is missing.").arg(QDir::toNativeSeparators(path)));
        help = openNamed(path, exclusive, true, connect);
        // The engine reads a file only at its first statement: a damaged one is found here.
        help->openQuery(QStringLiteral("SELECT HelpNo, HelpTopic, HelpText FROM Help LIMIT 1"))->close();
        AlbumView.DbHelp = help;
    } catch (const DbError &e) {
        CloseQuietly(help);
        AlbumView.HelpUnusable = e.description();
    }
}

// The look at the album database before it is opened (LookAtAlbumFile): a file refused is
// reported into ErrNo/ErrMsg and left as it is; a damaged one is opened read-only in memory
// (OpenDamagedAlbum). True when the album is open or refused, false when it is to be opened as
// usual.
bool lookBeforeOpening(const QString &photoPath, const QString &helpPath, const QString &connect, qint16 &ErrNo,
                       QString &ErrMsg)
{
    const StepValue<AlbumLook> look = LookAtAlbumFile(photoPath, !ScreenSaverRun);
    if (!look.ok()) {
        ErrNo = qint16(look.result.number() > 0 && look.result.number() <= 32767 ? look.result.number() : 32767);
        ErrMsg = look.result.text();
        return true;
    }
    if (look.value.state == AlbumFileState::Sound)
        return false;
    DatabasePtr opened;
    try {
        AlbumView.WsPhoto = defaultWorkspace();
        opened = OpenDamagedAlbum(photoPath, look.value.damage, !ScreenSaverRun);
        AlbumView.ReadOnlyDB = true;
        if (!ScreenSaverRun)
            ReadOnlyReason = look.value.damage;
        AlbumView.DbPhoto = opened;
        openHelp(helpPath, false, connect);
    } catch (const DbError &e) {
        if (opened && AlbumView.DbPhoto != opened)
            CloseQuietly(opened);
        SetDbError(ErrNo, ErrMsg, DbError(e.number(), look.value.damage + QStringLiteral("\n\n") + UnusableDatabaseText(photoPath, e)));
    }
    return true;
}

} // namespace

DatabasePtr OpenAlbumDatabase(const QString &path, bool exclusive, bool readOnly, const QString &connect)
{
    // A reader only needs the file not to be swapped while it opens it; one that later finds
    // it replaced opens the new one. A writer keeps the compaction out for as long as it has
    // the file open, since what it writes into a replaced file would be lost. Where no lock
    // file can be had (a folder nobody may write), nobody compacts either.
    FileLock::Outcome outcome = FileLock::Outcome::Unavailable;
    QString why;
    std::shared_ptr<FileLock> lock = FileLock::take(DatabaseLockPath(path), FileLock::Mode::Shared,
                                                    AlbumDatabaseLockWaitMs, !readOnly, outcome, why);
    if (outcome == FileLock::Outcome::Busy)
        throw DbError(DbErr::Busy, QStringLiteral("The album program is compacting the file; try again when it has "
                                                  "ended (%1)")
                                       .arg(path));
    DatabasePtr db = defaultWorkspace()->openDatabase(path, exclusive, readOnly, connect);
    if (lock && !readOnly)
        db->holdUntilClosed(std::move(lock));
    return db;
}

DbError ObjectNotSetError()
{
    return DbError(DbErr::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
}

Database &PhotoDb()
{
    if (!AlbumView.DbPhoto)
        throw ObjectNotSetError();
    return *AlbumView.DbPhoto;
}

void CloseQuietly(const DatabasePtr &db)
{
    if (!db)
        return;
    try {
        db->close();
    } catch (const DbError &) {
        // A connection that will not close must not stop the caller (the read-only opening,
        // the export's clean-up).
    }
}

StepResult DbFailure(const DbError &e)
{
    const int number = e.number();
    if (number > 0 && number <= 32767)
        return StepResult::failure(e.text(), QString(), number);
    return StepResult::failure(QStringLiteral("%1 (engine error %2)").arg(e.text()).arg(number), QString(), 32767);
}

void SetDbError(qint16 &ErrNo, QString &ErrMsg, const DbError &e)
{
    const StepResult failure = DbFailure(e);
    ErrNo = qint16(failure.number());
    ErrMsg = failure.message();
}

void OpenDatabases(qint16 &ErrNo, QString &ErrMsg)
{
    ErrNo = 0;
    const QString connect =
        GetSetting(QStringLiteral("Settings"), QStringLiteral("DBConnect"), QLatin1String(kDefaultConnect));
    const QString folder = albumFolder();
    const QString photoPath = folder + QLatin1Char('/') + albumDbName();
    const QString helpPath = folder + QLatin1Char('/') + QLatin1String(kHelpDbName);

    QString reason;
    DatabasePtr openedPhoto;
    DatabasePtr openedHelp;
    if (ScreenSaverRun) {
        // The screen-saver program only reads, and never holds the album program up: both
        // databases read-only and shared, each read a short transaction of its own (an
        // exclusive opening would keep its read lock for the whole show).
        AlbumView.ReadOnlyDB = true;
        ReadOnlyReason = QStringLiteral("The screen saver only reads the album.");
        if (lookBeforeOpening(photoPath, helpPath, connect, ErrNo, ErrMsg))
            return;
        try {
            AlbumView.WsPhoto = defaultWorkspace();
            openedPhoto = openNamed(photoPath, false, true, connect);
            RequireAlbumTables(*openedPhoto, photoPath);
            AlbumView.DbPhoto = openedPhoto;
            openHelp(helpPath, false, connect);
        } catch (const DbError &e) {
            if (openedPhoto && AlbumView.DbPhoto != openedPhoto)
                CloseQuietly(openedPhoto);
            SetDbError(ErrNo, ErrMsg, e);
        }
        return;
    }
    // Nothing is written into or beside a file that is refused or damaged: it is looked at
    // first, untouched.
    if (lookBeforeOpening(photoPath, helpPath, connect, ErrNo, ErrMsg))
        return;
    // A full disk takes no change: the album is shown read-only and says why.
    reason = diskFullText(folder);
    try {
        if (reason.isEmpty() && probeWritable(folder, reason)) {
            AlbumView.WsPhoto = defaultWorkspace();
            openedPhoto = openNamed(photoPath, false, false, connect);
            // Another program's database in the album's place is named and left as it is: no
            // upgrade writes the album's tables into it, and no read-only opening shows it.
            try {
                RequireAlbumTables(*openedPhoto, photoPath);
            } catch (const DbError &e) {
                // Not even at its close: a log another program left beside it stays unfolded.
                auto refused = std::make_shared<WriteVerdict>();
                refused->refuse(e.description());
                openedPhoto->holdWritesFor(refused);
                CloseQuietly(openedPhoto);
                SetDbError(ErrNo, ErrMsg, e);
                return;
            }
            // Nothing is written into the album before its check has found it sound (a
            // damaged one stays read-only); the check runs beside the start, and switches a
            // sound album to the write-ahead log.
            auto verdict = std::make_shared<WriteVerdict>();
            openedPhoto->holdWritesFor(verdict);
            openedPhoto->holdUntilClosed(StartAlbumCheck(photoPath, verdict));
            AlbumView.DbPhoto = openedPhoto;
            // The help database opens for writing only while the main window offers help
            // editing, and it never does.
            openHelp(helpPath, false, connect);
            openedHelp = AlbumView.DbHelp;

            qint16 upgradeErr = 0;
            QString upgradeMsg;
            UpgradeSchema(upgradeErr, false, upgradeMsg);
            if (upgradeErr == 0)
                return;
            reason = upgradeMsg;
        }
    } catch (const DbError &e) {
        reason = e.description();
    } catch (const std::exception &e) {
        reason = QString::fromLocal8Bit(e.what());
    }

    // Read-only fallback: both databases exclusive and read-only, no upgrade.
    CloseQuietly(openedHelp);
    CloseQuietly(openedPhoto);
    AlbumView.ReadOnlyDB = true;
    ReadOnlyReason = reason;
    try {
        AlbumView.WsPhoto = defaultWorkspace();
        // A reader of a file kept with its log makes side files beside it (the log's index,
        // and the log itself when none is there), which a full disk has no room for: the album
        // is then read from its bytes in memory, its log with it when there is one.
        const QString full = diskFullText(folder);
        if (!full.isEmpty() && (QFileInfo::exists(photoPath + QStringLiteral("-wal")) || keptWithLog(photoPath))) {
            ReadOnlyReason = full;
            openedPhoto = OpenDamagedAlbum(photoPath, full, false);
        } else {
            openedPhoto = openNamed(photoPath, true, true, connect);
        }
        RequireAlbumTables(*openedPhoto, photoPath);
        AlbumView.DbPhoto = openedPhoto;
        openHelp(helpPath, true, connect);
    } catch (const DbError &e) {
        if (openedPhoto && AlbumView.DbPhoto != openedPhoto)
            CloseQuietly(openedPhoto);
        SetDbError(ErrNo, ErrMsg, e);
    }
}

bool ReopenReplacedDatabases()
{
    const QString connect =
        GetSetting(QStringLiteral("Settings"), QStringLiteral("DBConnect"), QLatin1String(kDefaultConnect));
    const QString folder = albumFolder();
    bool photoReopened = false;
    const struct
    {
        DatabasePtr &db;
        QString path;
    } databases[] = {
        {AlbumView.DbPhoto, folder + QLatin1Char('/') + albumDbName()},
        {AlbumView.DbHelp, folder + QLatin1Char('/') + QLatin1String(kHelpDbName)},
    };
    for (const auto &[db, path] : databases) {
        // Only a reader that shares the file: one that holds it alone keeps the compaction out.
        if (!db || !db->isOpen() || !db->isReadOnly() || !db->replacedOnDisk())
            continue;
        try {
            DatabasePtr reopened = openNamed(path, false, true, connect);
            CloseQuietly(db);
            db = reopened;
            photoReopened = photoReopened || &db == &AlbumView.DbPhoto;
        } catch (const DbError &) {
            // The old file still reads as it was; the next look tries again.
        }
    }
    return photoReopened;
}

void CloseDatabases(qint16 &ErrNo, QString &ErrMsg)
{
    // A details save still under way is written (or told) before its album goes.
    WaitForPhotoDetailsSaves();
    try {
        if (AlbumView.DbPhoto)
            AlbumView.DbPhoto->close();
    } catch (const DbError &e) {
        if (ErrNo == 0)
            SetDbError(ErrNo, ErrMsg, e);
    }
    CloseQuietly(AlbumView.DbHelp);
}

void OpenTable(qint16 &ErrNo, const QString &table, const QString &indexName, RecordsetPtr &cursor,
               QString &ErrMsg)
{
    ErrNo = 0;
    try {
        cursor = PhotoDb().openTable(table);
        if (!indexName.isEmpty())
            cursor->setIndex(indexName);
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
    }
}

void CloseRecordset(qint16 &ErrNo, RecordsetPtr &cursor, QString &ErrMsg)
{
    try {
        if (cursor)
            cursor->close();
    } catch (const DbError &e) {
        if (ErrNo == 0)
            SetDbError(ErrNo, ErrMsg, e);
    }
}

QString AlbumSchemaScript()
{
    initSchemaResources();
    QFile file(QStringLiteral(":/schema/album.sql"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QStringList AlbumSchemaStatements(const QString &table)
{
    initSchemaResources();
    QFile file(QStringLiteral(":/schema/album.sql"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (!line.trimmed().startsWith(QLatin1String("--")))
            lines << line;
    }
    const QRegularExpression ownStatement(
        QStringLiteral("^CREATE\\s+(TABLE\\s+%1\\s*\\(|(UNIQUE\\s+)?INDEX\\s+%1_\\w+\\s+ON\\s+%1\\s*\\()")
            .arg(QRegularExpression::escape(table)),
        QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    for (const QString &part : lines.join(QLatin1Char('\n')).split(QLatin1Char(';'))) {
        const QString statement = part.trimmed();
        if (ownStatement.match(statement).hasMatch())
            statements << statement;
    }
    return statements;
}

bool LayDownDatabases(const QString &folder, QString &reason)
{
    initSchemaResources();

    QString dir = folder;
    if (dir.endsWith(QLatin1Char('/')) && dir.size() > 1)
        dir.chop(1);
    if (!QDir().mkpath(dir)) {
        reason = QStringLiteral("The folder %1 cannot be made").arg(dir);
        return false;
    }

    struct Target
    {
        QString finalPath;
        QString script;
        QString tempPath;
    };
    QList<Target> targets{
        {dir + QLatin1Char('/') + albumDbName(), QStringLiteral(":/schema/album.sql"), {}},
        {dir + QLatin1Char('/') + QLatin1String(kHelpDbName), QStringLiteral(":/schema/help.sql"), {}},
    };
    for (const Target &t : targets) {
        if (QFileInfo::exists(t.finalPath)) {
            reason = QStringLiteral("The database %1 already exists").arg(t.finalPath);
            return false;
        }
    }

    const auto removeTemps = [&targets] {
        for (const Target &t : targets) {
            if (!t.tempPath.isEmpty()) {
                QFile::remove(t.tempPath);
                QFile::remove(t.tempPath + QStringLiteral("-journal"));
            }
        }
    };

    // Each file is built under a name of its own and renamed when complete, so a failure
    // leaves no half-made database behind.
    for (Target &t : targets) {
        QFile scriptFile(t.script);
        if (!scriptFile.open(QIODevice::ReadOnly)) {
            reason = QStringLiteral("The schema %1 is missing").arg(t.script);
            removeTemps();
            return false;
        }
        const QString sql = QString::fromUtf8(scriptFile.readAll());
        t.tempPath = QStringLiteral("%1/.%2.%3-%4.new")
                         .arg(dir, QFileInfo(t.finalPath).fileName())
                         .arg(QCoreApplication::applicationPid())
                         .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        try {
            DatabasePtr db = Database::create(t.tempPath);
            // One transaction: one sync to disk instead of one per statement.
            Transaction tx(*db);
            db->executeScript(sql);
            tx.commit();
            db->close();
        } catch (const DbError &e) {
            reason = e.description();
            removeTemps();
            return false;
        }
    }

    QStringList placed;
    for (const Target &t : targets) {
        // Never over a file of that name: one that appeared meanwhile is someone's.
        if (!SafeWrite::syncPath(t.tempPath).isEmpty() || SafeWrite::renameNoReplace(t.tempPath, t.finalPath) != 0) {
            reason = QStringLiteral("The database %1 cannot be put in place").arg(t.finalPath);
            for (const QString &p : placed)
                QFile::remove(p);
            removeTemps();
            return false;
        }
        placed << t.finalPath;
    }
    return true;
}
