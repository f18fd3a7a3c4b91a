// The album database is checked before anything writes into it: another program's file in its
// place is refused and left byte for byte; a damaged album (a broken free list, index or table
// page) is named, kept read-only and never switched to the write-ahead log, with a repaired
// copy made beside it on request; damage met later names the file.

#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "DamagedAlbum.h"
#include "FolderSnapshot.h"
#include "ThreadClock.h"
#include "WindowStretch.h"

#include "data/AccessAdr.h"
#include "data/AccessCommon.h"
#include "data/AlbumCheck.h"
#include "data/AlbumRows.h"
#include "data/AlbumState.h"
#include "platform/base/DiskPriority.h"
#include "platform/base/FileLock.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/ModalSeam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

#include <QScopeGuard>

#include <sqlite3.h>
#include <sys/mount.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace DamagedAlbum;

namespace {

QList<ModalRequest> messagesNaming(const QString &path)
{
    QList<ModalRequest> found;
    for (const ModalRequest &r : ModalSeam::history()) {
        if (r.text.contains(QDir::toNativeSeparators(path)))
            found << r;
    }
    return found;
}

// ---- an album whose latest work lies in its log -----------------------------------------------

// Photos in the file itself, and changes (one photo with a long note each) in its log.
constexpr int InFile = 100;
constexpr int InLog = 50;

QString changeNote(int change)
{
    return QStringLiteral("change %1 ").arg(change).repeated(40);
}

bool run(sqlite3 *db, const QString &sql)
{
    char *error = nullptr;
    const bool ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!ok)
        qWarning("%s", error);
    sqlite3_free(error);
    return ok;
}

// The album kept with the log, as this program keeps it, left as a power failure or a kill
// leaves it: InFile photos folded into the file, then InLog changes committed into the log only.
// With olderRound, the log was folded in whole once after those changes and begun anew with a
// few more, so frames of its older round stay behind the new ones.
bool albumWithWorkInLog(const QString &path, bool olderRound)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    bool ok = run(db, QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; BEGIN;"
                                     "INSERT INTO AlbumID (AlbumName) VALUES ('Trip');"
                                     "INSERT INTO PathID (AlbumPath) VALUES ('Trip/');"
                                     "INSERT INTO AlbumSubjectID (AlbumID, AlbumName, SubjectName, DefaultPathID) "
                                     "VALUES (1, 'Trip', 'Beach', 1);"));
    for (int i = 0; ok && i < InFile; ++i)
        ok = run(db, QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PathID, SeqNo) "
                                    "VALUES (1, 1, 'img%1.jpg', '2004-03-05', 1, %1)")
                         .arg(i, 4, 10, QLatin1Char('0')));
    ok = ok && run(db, QStringLiteral("COMMIT; PRAGMA wal_checkpoint(TRUNCATE);"));
    const auto change = [&](int j) {
        return run(db, QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PathID, PicDesc, SeqNo) "
                                      "VALUES (1, 1, 'log%1.jpg', '2004-03-06', 1, '%2', %3)")
                           .arg(j, 2, 10, QLatin1Char('0'))
                           .arg(changeNote(j))
                           .arg(InFile + j));
    };
    const int first = olderRound ? InLog - 3 : InLog;
    for (int j = 0; ok && j < first; ++j)
        ok = change(j);
    if (olderRound)
        ok = ok && run(db, QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    for (int j = first; ok && j < InLog; ++j)
        ok = change(j);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(db);
    return ok;
}

// Offsets of the log's frames; pageSize from its header.
QList<qsizetype> logFrames(const QByteArray &log)
{
    const qsizetype pageSize = qsizetype(quint8(log[8])) << 24 | qsizetype(quint8(log[9])) << 16
        | qsizetype(quint8(log[10])) << 8 | quint8(log[11]);
    QList<qsizetype> frames;
    for (qsizetype at = 32; at + 24 + pageSize <= log.size(); at += 24 + pageSize)
        frames << at;
    return frames;
}

bool commitFrame(const QByteArray &log, qsizetype frame)
{
    return log[frame + 4] || log[frame + 5] || log[frame + 6] || log[frame + 7];
}

// Damages the log's bytes: "none"; "note text" (a byte of change 25's note where its page
// first stands in the log); "frame salts", "frame checksum" (of the first frame of change 25);
// "log header" (a salt in it); "torn last change" (a byte of the last frame's page); "cut
// short" (the last frame's end missing).
bool damageLog(QByteArray &log, const QString &kind)
{
    const QList<qsizetype> frames = logFrames(log);
    if (frames.size() < InLog)
        return false;
    // The first frame of change 25: after the 25th frame that ends a change.
    qsizetype change25 = -1;
    int ended = 0;
    for (qsizetype frame : frames) {
        if (ended == 25) {
            change25 = frame;
            break;
        }
        ended += commitFrame(log, frame) ? 1 : 0;
    }
    if (kind == QLatin1String("none"))
        return true;
    if (kind == QLatin1String("note text")) {
        const qsizetype at = log.indexOf(changeNote(25).toUtf8());
        if (at < 0 || at < change25)
            return false;
        log[at + 3] = char(log[at + 3] ^ 0x20);
        return true;
    }
    if (kind == QLatin1String("frame salts") || kind == QLatin1String("frame checksum")) {
        const qsizetype at = change25 + (kind == QLatin1String("frame salts") ? 9 : 17);
        log[at] = char(log[at] ^ 0x01);
        return true;
    }
    if (kind == QLatin1String("log header")) {
        log[17] = char(log[17] ^ 0x10);
        return true;
    }
    if (kind == QLatin1String("cut short")) {
        log.chop(1000);
        return true;
    }
    if (kind == QLatin1String("torn last change")) {
        const qsizetype at = frames.last() + 24 + 1000;
        log[at] = char(log[at] ^ 0x55);
        return true;
    }
    return false;
}

// Folds the log into the file and switches it back to the rollback journal, as the exit does.
bool fold(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    const bool ok = run(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE;"));
    sqlite3_close(db);
    return ok && !QFileInfo::exists(path + QStringLiteral("-wal"));
}

// The album as a run that closed it normally leaves it: every change folded into the file, the
// file still kept with its log (the engine removes the log and its shared-memory file at the
// last close).
bool closeKeepingLogMode(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    const bool ok = run(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
    sqlite3_close(db);
    QFile file(path);
    if (!ok || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(20);
    // Bytes 18 and 19 are 2 for a file kept with its log.
    return header.size() == 20 && header.at(18) == 2 && !QFileInfo::exists(path + QStringLiteral("-wal"))
        && !QFileInfo::exists(path + QStringLiteral("-shm"));
}

QStringList photoRows(Database &db)
{
    QStringList rows;
    const RecordsetPtr rs = db.openQuery(QStringLiteral("SELECT PicName, ifnull(PicDesc, '') FROM Photo ORDER BY PhotoID"));
    for (; !rs->eof(); rs->moveNext())
        rows << rs->field(0).toString() + QLatin1Char('|') + rs->field(1).toString();
    return rows;
}

QStringList expectedRows(int logChanges)
{
    QStringList rows;
    for (int i = 0; i < InFile; ++i)
        rows << QStringLiteral("img%1.jpg|").arg(i, 4, 10, QLatin1Char('0'));
    for (int j = 0; j < logChanges; ++j)
        rows << QStringLiteral("log%1.jpg|").arg(j, 2, 10, QLatin1Char('0')) + changeNote(j);
    return rows;
}

// The folder's entries apart from those named.
QStringList snapshotWithout(const QString &folder, const QStringList &names)
{
    QStringList lines = FolderSnapshot(folder);
    lines.removeIf([&names](const QString &line) {
        for (const QString &name : names) {
            if (line.startsWith(QStringLiteral("file %1 ").arg(name)))
                return true;
        }
        return false;
    });
    return lines;
}

qint16 tryToWrite(QString &message)
{
    qint16 status = 0;
    // A write the gate allows: what stops it, if anything, is the album's own state.
    const ChangePermit permit = FixturePermit();
    ExecuteSQL(status, QStringLiteral("INSERT INTO AlbumID (AlbumName) VALUES (?)"), message, {QStringLiteral("New")});
    return status;
}

// The album at path as this program keeps it: with its write-ahead log.
bool keepWithWriteAheadLog(const QString &path)
{
    DatabasePtr keeper = Database::open(path, false, false);
    const bool logged = keeper->useWriteAheadLog();
    keeper->close();
    return logged;
}

} // namespace

class TestAlbumCheck : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        ScreenSaverRun = false;
        ModalSeam::reset();
    }

    // ---- another program's file ------------------------------------------------------------

    void foreignFileIsLeftAsItIs_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<bool>("log"); // its program keeps it with a write-ahead log, rows still in the log
        // its program was cut off in a transaction: pages of the file changed, their old
        // contents in the journal beside it, which the next opening for writing would put back
        QTest::addColumn<bool>("journal");
        QTest::addColumn<bool>("saver");
        QTest::addColumn<QString>("why");
        const QString foo = QStringLiteral("CREATE TABLE Foo (Id INTEGER PRIMARY KEY, Text TEXT);"
                                           "INSERT INTO Foo (Text) VALUES ('kept');");
        const QString none = QStringLiteral("holds none of the album's tables");
        QTest::newRow("one table of its own") << foo << false << false << false << none;
        QTest::newRow("one table of its own, rows in its log") << foo << true << false << false << none;
        QTest::newRow("one table of its own, a transaction cut short") << foo << false << true << false << none;
        QTest::newRow("one table of its own, in the screen saver") << foo << false << false << true << none;
        QTest::newRow("one table of its own, a transaction cut short, in the screen saver")
            << foo << false << true << true << none;
        QTest::newRow("a table of its own named Photo")
            << QStringLiteral("CREATE TABLE Photo (Id INTEGER, Data BLOB); INSERT INTO Photo VALUES (1, x'00');")
            << false << false << false
            << "lacks the album's tables AlbumID, AlbumSubjectID, PathID, CutCopyPhoto, CutCopySubjectID";
    }

    // Before, the upgrade took the file for an old album: it said "The Sequence Number will be
    // assigned..." and wrote the album's tables into it.
    void foreignFileIsLeftAsItIs()
    {
        QFETCH(QString, schema);
        QFETCH(bool, log);
        QFETCH(bool, journal);
        QFETCH(bool, saver);
        QFETCH(QString, why);
        AlbumFixture f(false);
        QVERIFY2(f.ok(), qPrintable(f.error()));
        const QString path = f.path(QStringLiteral("PhotoDB.mdb"));
        QVERIFY(QFile::remove(path));
        {
            // Another program's file: its rows are its own, whatever its tables are called.
            const ChangePermit permit = FixturePermit();
            DatabasePtr other = Database::create(path);
            other->executeScript(schema);
            other->close();
        }
        if (log) {
            sqlite3 *other = nullptr;
            QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            QCOMPARE(sqlite3_exec(other, "PRAGMA journal_mode=WAL; INSERT INTO Foo (Text) VALUES ('in the log')", nullptr,
                                  nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_close(other);
            QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
        }
        if (journal) {
            sqlite3 *other = nullptr;
            QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            // More changed pages than its cache holds: some reach the file before the commit.
            QCOMPARE(sqlite3_exec(other, "PRAGMA cache_size=2; BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                  "FROM n WHERE i < 2000) INSERT INTO Foo (Text) SELECT printf('%.500c', 'x') FROM n",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
            const QByteArray cutFile = readAll(path);
            const QByteArray cutJournal = readAll(path + QStringLiteral("-journal"));
            sqlite3_close(other);
            QVERIFY(writeAll(path, cutFile));
            QVERIFY(writeAll(path + QStringLiteral("-journal"), cutJournal));
            QVERIFY(cutJournal.startsWith(QByteArray::fromHex("d9d505f920a163d7")));
        }
        const QByteArray before = readAll(path);
        const QByteArray logBefore = readAll(path + QStringLiteral("-wal"));
        const QByteArray journalBefore = readAll(path + QStringLiteral("-journal"));
        const QStringList folderBefore = FolderSnapshot(f.dir());
        ScreenSaverRun = saver;
        qint16 status = 0;
        QString message;
        OpenDatabases(status, message);
        QCOMPARE(int(status), int(DbErr::NotADatabase));
        QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
        QVERIFY2(message.contains(QLatin1String("is not an album database this program can read")), qPrintable(message));
        QVERIFY2(message.contains(why), qPrintable(message));
        WaitForAlbumCheck();
        CloseDatabases(status, message);
        // Nothing was asked or said on the way, nothing written, nothing laid beside it.
        QVERIFY(ModalSeam::history().isEmpty());
        QVERIFY(readAll(path) == before);
        if (journal)
            QVERIFY(readAll(path + QStringLiteral("-journal")) == journalBefore);
        else
            QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
        // Nor beside it: no log, index or lock was made, nothing was put back.
        QCOMPARE(FolderSnapshot(f.dir()), folderBefore);
        if (log) {
            QVERIFY(readAll(path + QStringLiteral("-wal")) == logBefore);
        } else {
            QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
            QVERIFY(!QFileInfo::exists(path + QStringLiteral("-shm")));
        }
    }

    // ---- a damaged album -------------------------------------------------------------------

    void damagedAlbumOpensReadOnly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("broken free list") << "free list";
        QTest::newRow("broken index") << "index";
        QTest::newRow("malformed table page") << "table page";
    }

    // Before, a damaged album opened without a word, was switched to the write-ahead log and
    // took every change.
    void damagedAlbumOpensReadOnly()
    {
        QFETCH(QString, kind);
        AlbumFixture f(false);
        QVERIFY2(f.ok(), qPrintable(f.error()));
        const QString path = f.path(QStringLiteral("PhotoDB.mdb"));
        QVERIFY(fillAlbum(path));
        QByteArray bytes = readAll(path);
        QVERIFY(damage(bytes, path, kind));
        QVERIFY(writeAll(path, bytes));
        QVERIFY(integrity(path) != QLatin1String("ok"));

        ModalSeam::queueAnswer(2); // no repaired copy now
        qint16 status = -1;
        QString message;
        OpenDatabases(status, message);
        QCOMPARE(status, qint16(0));
        WaitForAlbumCheck();
        QVERIFY(AlbumView.ReadOnlyDB);
        QVERIFY2(ReadOnlyReason.contains(QDir::toNativeSeparators(path)) && ReadOnlyReason.contains(QLatin1String("damaged")),
                 qPrintable(ReadOnlyReason));
        const QList<ModalRequest> said = messagesNaming(path);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().text.contains(QLatin1String("is damaged")) && said.first().text.contains(QLatin1String("read-only"))
                     && said.first().text.contains(QDir::toNativeSeparators(f.path(QStringLiteral("PhotoDB-repaired.mdb")))),
                 qPrintable(said.first().text));
        // A change is refused with the reason, not made.
        QCOMPARE(tryToWrite(message), qint16(DbErr::ReadOnly));
        QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
        // Said once, even when the start asks again.
        QVERIFY(!ReportAlbumCheck(nullptr));
        CloseDatabases(status, message);
        QVERIFY(readAll(path) == bytes);
        QVERIFY(!keptWithLog(readAll(path)));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
        QVERIFY(!QFileInfo::exists(f.path(QStringLiteral("PhotoDB-repaired.mdb"))));
    }

    // The check reads the whole album file while the window's thread opens the album and reads
    // the page's rows: its reads are served only while no other reader waits on the disk, the
    // window's thread's own reads unchanged.
    void checkReadsWhenTheDiskIsIdle()
    {
        AlbumFixture f(false);
        QVERIFY2(f.ok(), qPrintable(f.error()));
        const QString path = f.path(QStringLiteral("PhotoDB.mdb"));
        QVERIFY(fillAlbum(path));
        QVERIFY(keepWithWriteAheadLog(path));
        std::atomic<int> checkIdle{-1};
        SetAlbumCheckBetweenLooks([&checkIdle] { checkIdle = ReadsWhenDiskIsIdle() ? 1 : 0; });
        const auto unhook = qScopeGuard([] { SetAlbumCheckBetweenLooks({}); });
        qint16 status = -1;
        QString message;
        OpenDatabases(status, message);
        QCOMPARE(status, qint16(0));
        WaitForAlbumCheck();
        QVERIFY(!AlbumView.ReadOnlyDB);
        CloseDatabases(status, message);
        bool classes = false;
        std::thread([&classes] { classes = ReadWhenDiskIsIdle(); }).join();
        if (!classes)
            QSKIP("this system keeps no disk classes");
        QCOMPARE(checkIdle.load(), 1);
        QVERIFY(!ReadsWhenDiskIsIdle());
    }

    // The album as this program keeps it, with the write-ahead log: its writes go ahead after
    // the quick look, and the full look beside them finds a key of an index changed; from then
    // on the album is read-only and says so, once.
    void damageFoundByTheFullLookTakesTheWritesBack()
    {
        AlbumFixture f(false);
        QVERIFY2(f.ok(), qPrintable(f.error()));
        const QString path = f.path(QStringLiteral("PhotoDB.mdb"));
        QVERIFY(fillAlbum(path));
        QVERIFY(keepWithWriteAheadLog(path));
        QByteArray bytes = readAll(path);
        QVERIFY(damage(bytes, path, QStringLiteral("index key")));
        QVERIFY(writeAll(path, bytes));
        QVERIFY2(integrity(path).contains(QLatin1String("missing from index Photo_PicName")), qPrintable(integrity(path)));

        // The full look held back until the writes have been seen to go ahead.
        QSemaphore fullLook;
        SetAlbumCheckBetweenLooks([&fullLook] { fullLook.acquire(); });
        ModalSeam::queueAnswer(2);
        qint16 status = -1;
        QString message;
        OpenDatabases(status, message);
        QCOMPARE(status, qint16(0));
        // The quick look lets the writes go ahead before the full look.
        const bool allowed = AlbumView.DbPhoto->writeVerdict()->await();
        fullLook.release();
        SetAlbumCheckBetweenLooks({});
        QVERIFY(allowed);
        WaitForAlbumCheck();
        QVERIFY(AlbumView.ReadOnlyDB);
        const QList<ModalRequest> said = messagesNaming(path);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().text.contains(QLatin1String("missing from index Photo_PicName")), qPrintable(said.first().text));
        QCOMPARE(tryToWrite(message), qint16(DbErr::ReadOnly));
        QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
        CloseDatabases(status, message);
        QVERIFY(readAll(path) == bytes);
    }

    // ---- when the whole file is read -------------------------------------------------------

    // The album as this program left it at a clean end opens without the whole file being read
    // again (the writes go ahead at once); a reason to read it whole has it read: the last run
    // ended half way (its log left beside the file), another program wrote into it, or a file
    // was put in its place. Before, every start read the whole file.
    void wholeFileReadOnlyWithReason_data()
    {
        QTest::addColumn<QString>("between"); // what happened to the file between the two runs
        QTest::addColumn<bool>("whole");
        QTest::newRow("a clean end") << "nothing" << false;
        QTest::newRow("the last run ended half way") << "log left" << true;
        QTest::newRow("another program wrote into it") << "written" << true;
        QTest::newRow("a copy put in its place") << "replaced" << true;
    }

    void wholeFileReadOnlyWithReason()
    {
        QFETCH(QString, between);
        QFETCH(bool, whole);
        AlbumFixture f(false);
        QVERIFY2(f.ok(), qPrintable(f.error()));
        const QString path = f.path(QStringLiteral("PhotoDB.mdb"));
        QVERIFY(fillAlbum(path));
        std::atomic<int> wholeReads{0};
        SetAlbumCheckBetweenLooks([&wholeReads] { ++wholeReads; });
        const auto unhook = qScopeGuard([] { SetAlbumCheckBetweenLooks({}); });
        qint16 status = -1;
        QString message;
        // The first run: read whole, switched to the log, a change made, a clean end.
        OpenDatabases(status, message);
        QCOMPARE(status, qint16(0));
        WaitForAlbumCheck();
        QCOMPARE(tryToWrite(message), qint16(0));
        CloseDatabases(status, message);
        wholeReads = 0;

        sqlite3 *other = nullptr;
        if (between == QLatin1String("log left") || between == QLatin1String("written")) {
            QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            QVERIFY(run(other, QStringLiteral("UPDATE Photo SET PicDesc = 'changed' WHERE PhotoID = 3")));
            // A run cut off leaves its log unfolded beside the file.
            if (between == QLatin1String("log left"))
                sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_close(other);
            QCOMPARE(QFileInfo(path + QStringLiteral("-wal")).size() > 0, between == QLatin1String("log left"));
        } else if (between == QLatin1String("replaced")) {
            const QByteArray bytes = readAll(path);
            QVERIFY(QFile::remove(path));
            QVERIFY(writeAll(path, bytes));
        }

        OpenDatabases(status, message);
        QCOMPARE(status, qint16(0));
        WaitForAlbumCheck();
        QVERIFY(!AlbumView.ReadOnlyDB);
        QCOMPARE(wholeReads.load() > 0, whole);
        QCOMPARE(AlbumCheckReadWholeFile(), whole);
        // Writes go ahead either way.
        QCOMPARE(tryToWrite(message), qint16(0));
        CloseDatabases(status, message);
    }

    // Damage the disk made where no program wrote (the file as this program left it by every
    // stamp): the start reads it no more than a clean one, and the first read that meets the
    // damage has the whole file read; the album is then said to be damaged, in a user's words,
    // and kept read-only, and the next start reads it whole again.
    void damageMetByAReadHasTheWholeFileRead()
    {
        AlbumFixture f(false);
        QVERIFY2(f.ok(), qPrintable(f.error()));
        const QString path = f.path(QStringLiteral("PhotoDB.mdb"));
        QVERIFY(fillAlbum(path));
        QVERIFY(keepWithWriteAheadLog(path));
        QByteArray bytes = readAll(path);
        QVERIFY(damage(bytes, path, QStringLiteral("two table pages")));
        QVERIFY(writeAll(path, bytes));
        NoteAlbumFileSound(path);
        ModalSeam::queueAnswer(2); // no repaired copy now

        qint16 status = -1;
        QString message;
        OpenDatabases(status, message);
        QCOMPARE(status, qint16(0));
        WaitForAlbumCheck();
        QVERIFY(!AlbumCheckReadWholeFile());
        QVERIFY(!AlbumView.ReadOnlyDB);
        QVERIFY(ModalSeam::history().isEmpty());
        // The photos read: around the damage, which a read meets.
        RecordsetPtr rows;
        OpenSQLRecordset(status, QStringLiteral("SELECT PicName, PicDesc FROM Photo ORDER BY PicName"), rows, message);
        QCOMPARE(status, qint16(0));
        QStringList read;
        for (; !rows->eof(); rows->moveNext())
            read << rows->field(0).toString();
        rows.reset();
        QCOMPARE(read, readableNames(path));
        WaitForAlbumCheck();
        QVERIFY(AlbumCheckReadWholeFile());
        QVERIFY(AlbumView.ReadOnlyDB);
        const QList<ModalRequest> said = messagesNaming(path);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().text.contains(QLatin1String("is damaged: pages of it cannot be read")),
                 qPrintable(said.first().text));
        QCOMPARE(tryToWrite(message), qint16(DbErr::ReadOnly));
        CloseDatabases(status, message);
        QVERIFY(readAll(path) == bytes);

        // No stamp was kept for a damaged file: the next start reads it whole and finds it so.
        ModalSeam::reset();
        ModalSeam::queueAnswer(2);
        AlbumView.ReadOnlyDB = false;
        OpenDatabases(status, message);
        QCOMPARE(status, qint16(0));
        WaitForAlbumCheck();
        QVERIFY(AlbumCheckReadWholeFile());
        QVERIFY(AlbumView.ReadOnlyDB);
        QCOMPARE(messagesNaming(path).size(), 1);
        CloseDatabases(status, message);
        QVERIFY(readAll(path) == bytes);
    }

    // ---- a damaged log ---------------------------------------------------------------------

    void damagedLogIsKeptAndNamed_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("olderRound");
        QTest::addColumn<bool>("damaged"); // the log holds saved changes that recovery would not read
        QTest::addColumn<int>("shown");    // the log's changes the album shows
        QTest::newRow("sound log") << "none" << false << false << InLog;
        QTest::newRow("sound log, an older round behind it") << "none" << true << false << InLog;
        // The frame that closes the last change is damaged: the change was saved, and recovery
        // would drop it without a word.
        QTest::newRow("the last change's closing frame") << "torn last change" << false << true << InLog - 1;
        // A write cut short leaves a frame that is not whole in size: a change never finished.
        QTest::newRow("the last frame cut short, as a write cut short") << "cut short" << false << false << InLog - 1;
        QTest::newRow("a byte of a note in the middle") << "note text" << false << true << 25;
        QTest::newRow("a frame's salts") << "frame salts" << false << true << 25;
        QTest::newRow("a frame's checksum") << "frame checksum" << false << true << 25;
        QTest::newRow("the log's header") << "log header" << false << true << 0;
    }

    // Before, the album opened writable without a word: recovery read the log up to its damage,
    // and the exit folded that part in and deleted the log with the rest of the work.
    void damagedLogIsKeptAndNamed()
    {
        QFETCH(QString, damage);
        QFETCH(bool, olderRound);
        QFETCH(bool, damaged);
        QFETCH(int, shown);
        AlbumFixture f(false);
        QVERIFY2(f.ok(), qPrintable(f.error()));
        const QString path = f.path(QStringLiteral("PhotoDB.mdb"));
        const QString logPath = path + QStringLiteral("-wal");
        QVERIFY(albumWithWorkInLog(path, olderRound));
        QByteArray log = readAll(logPath);
        QVERIFY(damageLog(log, damage));
        QVERIFY(writeAll(logPath, log));
        const QByteArray file = readAll(path);
        const QStringList before = FolderSnapshot(f.dir());
        if (damaged)
            ModalSeam::queueAnswer(1); // yes, the repaired copy

        qint16 status = -1;
        QString message;
        OpenDatabases(status, message);
        QCOMPARE(status, qint16(0));
        WaitForAlbumCheck();
        QCOMPARE(photoRows(*AlbumView.DbPhoto), expectedRows(shown));
        if (!damaged) {
            QVERIFY(!AlbumView.ReadOnlyDB);
            QVERIFY(ModalSeam::history().isEmpty());
            QCOMPARE(tryToWrite(message), qint16(0));
            CloseDatabases(status, message);
            const DatabasePtr again = Database::open(path, false, true);
            QCOMPARE(photoRows(*again), expectedRows(shown));
            return;
        }
        QVERIFY(AlbumView.ReadOnlyDB);
        const QString kept = logPath + QStringLiteral(".kept");
        const QList<ModalRequest> said = messagesNaming(path);
        QVERIFY(!said.isEmpty());
        QVERIFY2(said.first().text.contains(QLatin1String("(PhotoDB.mdb-wal) is damaged"))
                     && said.first().text.contains(QLatin1String("read-only"))
                     && said.first().text.contains(QLatin1String("as PhotoDB.mdb-wal.kept beside the album"))
                     && said.first().text.contains(QStringLiteral("%1 changes saved in it").arg(InLog)),
                 qPrintable(said.first().text));
        QVERIFY(readAll(kept) == log);
        QCOMPARE(tryToWrite(message), qint16(DbErr::ReadOnly));
        WaitForRepairedCopies();
        const QString copy = f.path(QStringLiteral("PhotoDB-repaired.mdb"));
        const QList<ModalRequest> told = messagesNaming(copy);
        QVERIFY(!told.isEmpty());
        QVERIFY2(told.size() == 2 && told.last().text.startsWith(QStringLiteral("The repaired copy "))
                     && told.last().text.contains(QStringLiteral("its log %1 away").arg(QDir::toNativeSeparators(logPath))),
                 qPrintable(told.last().text));
        CloseDatabases(status, message);
        // Nothing was written into or beside the album: the file and its log are as they were,
        // beside them only the kept log and the repaired copy.
        QVERIFY(readAll(path) == file);
        QVERIFY(readAll(logPath) == log);
        QCOMPARE(snapshotWithout(f.dir(), {QStringLiteral("PhotoDB.mdb-wal.kept"), QStringLiteral("PhotoDB-repaired.mdb")}),
                 before);
        // The repaired copy holds all the log held, the changes after its damage included.
        const DatabasePtr repaired = Database::open(copy, false, true);
        QCOMPARE(repaired->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(photoRows(*repaired), expectedRows(InLog));
    }

    // The frame that closes the last change, damaged at any one byte of its header or its page,
    // and the log's own header at any byte of its salts: the change was saved, so the log is
    // kept and named and the album shown read-only, whichever byte it was. Before, a damaged
    // salt of that frame made it count as a frame of an older round: the change was dropped
    // without a word and the album opened writable.
    void lastClosingFrameDamagedAtAnyByte_data()
    {
        QTest::addColumn<bool>("logHeader"); // the byte is the log header's, not the frame's
        QTest::addColumn<int>("at");         // the byte, from the start of the header or frame
        QTest::addColumn<int>("flip");       // the bits flipped; 0: the byte set to nothing
        const char *const fields[] = {"page number", "size", "first salt", "second salt",
                                      "first checksum", "second checksum"};
        for (int at = 0; at < 24; ++at)
            QTest::addRow("frame's %s, byte %d", fields[at / 4], at % 4) << false << at << 0x01;
        QTest::newRow("frame's size set to nothing") << false << 7 << 0;
        QTest::newRow("a byte of the frame's page") << false << 24 + 700 << 0x40;
        for (int at = 16; at < 24; ++at)
            QTest::addRow("log header's %s, byte %d", fields[at / 4 - 2], at % 4) << true << at << 0x80;
    }

    void lastClosingFrameDamagedAtAnyByte()
    {
        QFETCH(bool, logHeader);
        QFETCH(int, at);
        QFETCH(int, flip);
        AlbumFixture f(false);
        QVERIFY2(f.ok(), qPrintable(f.error()));
        const QString path = f.path(QStringLiteral("PhotoDB.mdb"));
        const QString logPath = path + QStringLiteral("-wal");
        QVERIFY(albumWithWorkInLog(path, false));
        QByteArray log = readAll(logPath);
        const QList<qsizetype> frames = logFrames(log);
        QVERIFY(!frames.isEmpty() && commitFrame(log, frames.last()));
        const qsizetype where = (logHeader ? 0 : frames.last()) + at;
        if (flip == 0)
            QVERIFY(log[where] != 0 && (log[where - 1] | log[where - 2] | log[where - 3]) == 0);
        log[where] = flip == 0 ? char(0) : char(log[where] ^ flip);
        QVERIFY(writeAll(logPath, log));
        const QByteArray file = readAll(path);
        ModalSeam::queueAnswer(2); // no repaired copy now

        qint16 status = -1;
        QString message;
        OpenDatabases(status, message);
        QCOMPARE(status, qint16(0));
        WaitForAlbumCheck();
        // What the engine's recovery reads is shown: all but the last change, or none of them
        // when the log's header is damaged.
        const int shown = logHeader ? 0 : InLog - 1;
        QCOMPARE(photoRows(*AlbumView.DbPhoto), expectedRows(shown));
        QVERIFY(AlbumView.ReadOnlyDB);
        const QList<ModalRequest> said = messagesNaming(path);
        QCOMPARE(said.size(), 1);
        const QString counted = logHeader ? QStringLiteral("none of the %1 changes saved in it").arg(InLog)
                                          : QStringLiteral("of the %1 changes saved in it, only the first %2").arg(InLog).arg(shown);
        QVERIFY2(said.first().text.contains(QLatin1String("(PhotoDB.mdb-wal) is damaged"))
                     && said.first().text.contains(counted)
                     && said.first().text.contains(QLatin1String("as PhotoDB.mdb-wal.kept beside the album")),
                 qPrintable(said.first().text));
        QVERIFY(readAll(logPath + QStringLiteral(".kept")) == log);
        QCOMPARE(tryToWrite(message), qint16(DbErr::ReadOnly));
        CloseDatabases(status, message);
        QVERIFY(readAll(path) == file);
        QVERIFY(readAll(logPath) == log);
    }

    // A damaged log met again at a later start is kept beside the copies kept before, under a
    // name of its own; the same log met twice is kept once. Before, the second log's copy was
    // skipped because a kept copy was already there, and the user was told of a copy that held
    // the first log.
    void laterDamagedLogKeptBesideTheFirst()
    {
        AlbumFixture f(false);
        QVERIFY2(f.ok(), qPrintable(f.error()));
        const QString path = f.path(QStringLiteral("PhotoDB.mdb"));
        const QString logPath = path + QStringLiteral("-wal");
        QVERIFY(albumWithWorkInLog(path, false));
        const QByteArray sound = readAll(logPath);
        QByteArray first = sound;
        QVERIFY(damageLog(first, QStringLiteral("note text")));
        QByteArray second = sound;
        QVERIFY(damageLog(second, QStringLiteral("frame checksum")));
        QVERIFY(first != second);

        // The logs found at three starts, and the copy each is kept in.
        const QList<std::pair<QByteArray, QString>> starts{{first, QStringLiteral("PhotoDB.mdb-wal.kept")},
                                                           {second, QStringLiteral("PhotoDB.mdb-wal.kept-2")},
                                                           {second, QStringLiteral("PhotoDB.mdb-wal.kept-2")}};
        for (const auto &[log, keptName] : starts) {
            ModalSeam::reset(); // each start's messages alone
            ModalSeam::setAutoAnswer(true, 1); // yes, the repaired copy
            QVERIFY(writeAll(logPath, log));
            qint16 status = -1;
            QString message;
            OpenDatabases(status, message);
            QCOMPARE(status, qint16(0));
            WaitForAlbumCheck();
            QVERIFY(AlbumView.ReadOnlyDB);
            const QList<ModalRequest> said = messagesNaming(path);
            QVERIFY(!said.isEmpty());
            QVERIFY2(said.first().text.contains(QStringLiteral("as %1 beside the album").arg(keptName)),
                     qPrintable(said.first().text));
            QVERIFY(readAll(f.path(keptName)) == log);
            // The user's alone, as the album it belongs to.
            QCOMPARE(QFileInfo(f.path(keptName)).permissions() & 0x0077, QFileDevice::Permissions());
            WaitForRepairedCopies();
            CloseDatabases(status, message);
        }
        QVERIFY(readAll(f.path(QStringLiteral("PhotoDB.mdb-wal.kept"))) == first);
        QVERIFY(readAll(f.path(QStringLiteral("PhotoDB.mdb-wal.kept-2"))) == second);
        QVERIFY(!QFileInfo::exists(f.path(QStringLiteral("PhotoDB.mdb-wal.kept-3"))));
    }

    // ---- a full disk -----------------------------------------------------------------------

    // The album's disk is full when the program starts (a memory disk of its own, where the
    // system allows mounting one), the album left by a run that ended with its log beside it or
    // folded in: it opens read-only, showing every photo, and says the disk is full; nothing is
    // written into or beside it.
    void fullDiskAtStartOpensReadOnly_data()
    {
        QTest::addColumn<bool>("logged");
        QTest::addColumn<bool>("logMode"); // the file kept with its log, none beside it
        QTest::newRow("kept with the rollback journal") << false << false;
        QTest::newRow("changes still in its log") << true << true;
        QTest::newRow("kept with its log, closed normally") << false << true;
    }

    void fullDiskAtStartOpensReadOnly()
    {
        QFETCH(bool, logged);
        QFETCH(bool, logMode);
        AlbumFixture f(false);
        QVERIFY2(f.ok(), qPrintable(f.error()));
        const QString disk = f.path(QStringLiteral("../disk"));
        QVERIFY(QDir().mkpath(disk));
        if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=8m") != 0)
            QSKIP("a memory disk cannot be mounted here");
        const auto unmount = qScopeGuard([&disk] { ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH); });
        for (const char *name : {"PhotoDB.mdb", "PhoHlpDB.MDB"})
            QVERIFY(QFile::copy(f.path(QLatin1String(name)), disk + QLatin1Char('/') + QLatin1String(name)));
        const QString path = disk + QStringLiteral("/PhotoDB.mdb");
        if (logged) {
            QVERIFY(albumWithWorkInLog(path, false));
            // Its shared-memory file is made again by the next reader, on the disk's space.
            QFile::remove(path + QStringLiteral("-shm"));
        } else if (logMode) {
            QVERIFY(albumWithWorkInLog(path, false) && closeKeepingLogMode(path));
        } else
            QVERIFY(albumWithWorkInLog(path, false) && fold(path));
        // The rest of the disk filled by someone else's file.
        {
            QFile filler(disk + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        const QStringList before = FolderSnapshot(disk);
        AlbumDir = disk;
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        qint16 status = -1;
        QString message;
        OpenDatabases(status, message);
        QVERIFY2(status == 0, qPrintable(message));
        WaitForAlbumCheck();
        QVERIFY(AlbumView.ReadOnlyDB);
        QVERIFY2(ReadOnlyReason.contains(QLatin1String("is full")), qPrintable(ReadOnlyReason));
        QCOMPARE(photoRows(*AlbumView.DbPhoto), expectedRows(InLog));
        CloseDatabases(status, message);
        QCOMPARE(FolderSnapshot(disk), before);
    }

    // The album on a disk mounted read-only: it opens read-only saying so, and a change (a copy
    // in the tree) is refused in the same words, not the engine's.
    void readOnlyMountIsSaidInWords()
    {
        AlbumFixture f(false);
        QVERIFY2(f.ok(), qPrintable(f.error()));
        const QString disk = f.path(QStringLiteral("../disk"));
        QVERIFY(QDir().mkpath(disk));
        if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=8m") != 0)
            QSKIP("a memory disk cannot be mounted here");
        const auto unmount = qScopeGuard([&disk] { ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH); });
        for (const char *name : {"PhotoDB.mdb", "PhoHlpDB.MDB"})
            QVERIFY(QFile::copy(f.path(QLatin1String(name)), disk + QLatin1Char('/') + QLatin1String(name)));
        QVERIFY(albumWithWorkInLog(disk + QStringLiteral("/PhotoDB.mdb"), false) && fold(disk + QStringLiteral("/PhotoDB.mdb")));
        QCOMPARE(::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=8m"), 0);
        AlbumDir = disk;
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        qint16 status = -1;
        QString message;
        OpenDatabases(status, message);
        QVERIFY2(status == 0, qPrintable(message));
        WaitForAlbumCheck();
        QVERIFY(AlbumView.ReadOnlyDB);
        QVERIFY2(ReadOnlyReason.contains(QLatin1String("mounted read-only")), qPrintable(ReadOnlyReason));
        NodeKey key;
        key.Level = QStringLiteral("S");
        key.AlbumID = 1;
        key.SubjectID = 1;
        CopyToClipboard(status, 2, QStringLiteral("tester"), key, message);
        QVERIFY(status != 0);
        QVERIFY2(message.startsWith(QLatin1String("The database")) && message.contains(QLatin1String("mounted read-only")),
                 qPrintable(message));
        CloseDatabases(status, message);
    }

    // ---- a damaged schema ------------------------------------------------------------------

    void damagedSchemaIsReadAndRepaired_data()
    {
        QTest::addColumn<QByteArray>("stored");  // a part of a statement as the file holds it
        QTest::addColumn<QByteArray>("damaged"); // the same bytes, one of them damaged
        QTest::addColumn<QString>("named");      // what the message names
        QTest::newRow("a table's statement") << QByteArray("CREATE TABLE Photo (") << QByteArray("CREATE TABLE Photo {")
                                             << "the table Photo";
        QTest::newRow("a keyword of a table's statement") << QByteArray("CREATE TABLE AlbumSubjectID")
                                                          << QByteArray("CREATE TABLX AlbumSubjectID")
                                                          << "the table AlbumSubjectID";
        QTest::newRow("an index's statement") << QByteArray("ON Photo (AlbumID, SubjectID, PicName)")
                                              << QByteArray("ON Photo (AlbumID, SubjectID, PicNbme)")
                                              << "the index Photo_PicName";
    }

    // Before, the engine refused the whole file ("malformed database schema") and the program
    // ended, though every table's rows could still be read.
    void damagedSchemaIsReadAndRepaired()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, damaged);
        QFETCH(QString, named);
        AlbumFixture f(false);
        QVERIFY2(f.ok(), qPrintable(f.error()));
        const QString path = f.path(QStringLiteral("PhotoDB.mdb"));
        QVERIFY(fillAlbum(path));
        QStringList rows;
        {
            const DatabasePtr sound = Database::open(path, false, true);
            rows = photoRows(*sound);
        }
        QCOMPARE(rows.size(), Kept);
        QByteArray bytes = readAll(path);
        const qsizetype at = bytes.indexOf(stored);
        QVERIFY(at >= 0 && bytes.indexOf(stored, at + 1) < 0);
        bytes.replace(at, stored.size(), damaged);
        QVERIFY(writeAll(path, bytes));
        QVERIFY2(integrity(path).contains(QLatin1String("malformed database schema")), qPrintable(integrity(path)));
        const QStringList before = FolderSnapshot(f.dir());

        ModalSeam::queueAnswer(1); // yes, the repaired copy
        qint16 status = -1;
        QString message;
        OpenDatabases(status, message);
        QCOMPARE(status, qint16(0));
        WaitForAlbumCheck();
        QVERIFY(AlbumView.ReadOnlyDB);
        // Shown whole, and walked by its indexes.
        QCOMPARE(photoRows(*AlbumView.DbPhoto), rows);
        QVERIFY(AlbumView.DbPhoto->indexExists(QStringLiteral("Photo"), QStringLiteral("PicName")));
        const QString copy = f.path(QStringLiteral("PhotoDB-repaired.mdb"));
        const QList<ModalRequest> said = messagesNaming(path);
        QVERIFY(!said.isEmpty());
        QVERIFY2(said.first().text.contains(QLatin1String("is damaged")) && said.first().text.contains(named)
                     && said.first().text.contains(QLatin1String("read-only"))
                     && said.first().text.contains(QDir::toNativeSeparators(copy)),
                 qPrintable(said.first().text));
        QCOMPARE(tryToWrite(message), qint16(DbErr::ReadOnly));
        WaitForRepairedCopies();
        QVERIFY2(messagesNaming(copy).size() == 2 && messagesNaming(copy).last().text.contains(QLatin1String("All ")),
                 qPrintable(messagesNaming(copy).last().text));
        CloseDatabases(status, message);
        QVERIFY(readAll(path) == bytes);
        QCOMPARE(snapshotWithout(f.dir(), {QStringLiteral("PhotoDB-repaired.mdb")}), before);

        // The copy is complete and opens as a sound album.
        {
            const DatabasePtr repaired = Database::open(copy, false, true);
            QCOMPARE(repaired->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            QCOMPARE(photoRows(*repaired), rows);
            QCOMPARE(repaired->scalar(QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID WHERE SubjectName = 'Beach'")).toInt(), 1);
            QCOMPARE(repaired->scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'Photo'")).toInt(), Kept + 120);
        }
        AlbumView.ReadOnlyDB = false;
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(copy, path));
        OpenDatabases(status, message);
        QCOMPARE(status, qint16(0));
        WaitForAlbumCheck();
        QVERIFY(!AlbumView.ReadOnlyDB);
        QCOMPARE(tryToWrite(message), qint16(0));
        CloseDatabases(status, message);
    }

    // Copies of the album with bits flipped at seeded places: every copy the engine's check
    // calls damaged opens read-only with the message naming it (or, where not even its tables
    // can be read, is refused with a message naming it), is never switched to the write-ahead
    // log and keeps every byte.
    void bitFlippedCopiesAreNeverWritten_data()
    {
        QTest::addColumn<bool>("logged"); // kept with the write-ahead log, as this program keeps an album
        QTest::newRow("an album as it comes, with the journal") << false;
        QTest::newRow("an album as this program keeps it, with the log") << true;
    }

    void bitFlippedCopiesAreNeverWritten()
    {
        QFETCH(bool, logged);
        AlbumFixture f(false);
        QVERIFY2(f.ok(), qPrintable(f.error()));
        const QString path = f.path(QStringLiteral("PhotoDB.mdb"));
        QVERIFY(fillAlbum(path));
        if (logged)
            QVERIFY(keepWithWriteAheadLog(path));
        // The lock beside the album, which every opening for writing uses and nobody removes.
        QVERIFY(writeAll(DatabaseLockPath(path), QByteArray()));
        const QByteArray sound = readAll(path);
        int damaged = 0;
        int refused = 0;
        for (quint32 seed = 1; seed <= 50; ++seed) {
            QRandomGenerator random(seed);
            QByteArray bytes = sound;
            const int flips = 2 + int(seed % 4);
            for (int i = 0; i < flips; ++i) {
                const qsizetype at = 24 + qsizetype(random.bounded(quint32(bytes.size() - 24)));
                bytes[at] = char(bytes[at] ^ (1 << random.bounded(8)));
            }
            for (const char *companion : {"-journal", "-wal", "-shm"})
                QFile::remove(path + QLatin1String(companion));
            QVERIFY(writeAll(path, bytes));
            const QString verdict = integrity(path);
            const bool isDamaged = verdict != QLatin1String("ok");
            const QString where = QStringLiteral("seed %1 (%2)").arg(seed).arg(verdict);
            const QStringList folderBefore = FolderSnapshot(f.dir());

            ModalSeam::reset();
            ModalSeam::setAutoAnswer(true, 2);
            qint16 status = 0;
            QString message;
            OpenDatabases(status, message);
            if (status == 0) {
                WaitForAlbumCheck();
                if (isDamaged) {
                    ++damaged;
                    QVERIFY2(AlbumView.ReadOnlyDB, qPrintable(where));
                    QVERIFY2(messagesNaming(path).size() == 1, qPrintable(where));
                    QVERIFY2(tryToWrite(message) != 0, qPrintable(where));
                }
            } else {
                ++refused;
                QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(where + message));
            }
            qint16 closed = 0;
            CloseDatabases(closed, message);
            AlbumView.ReadOnlyDB = false;
            ReadOnlyReason.clear();
            if (isDamaged || status != 0) {
                QVERIFY2(readAll(path) == bytes, qPrintable(where));
                QVERIFY2(!QFileInfo::exists(path + QStringLiteral("-wal")), qPrintable(where));
                // Nothing laid beside it either: no log, index or journal left by the look.
                QVERIFY2(FolderSnapshot(f.dir()) == folderBefore,
                         qPrintable(where + QLatin1Char(' ') + FolderSnapshot(f.dir()).join(QLatin1Char(','))));
            }
        }
        qInfo("%d of 50 copies damaged and opened read-only, %d refused at their opening", damaged, refused);
        // The seeds give both kinds.
        QVERIFY2(damaged >= 5, qPrintable(QStringLiteral("%1 damaged, %2 refused").arg(damaged).arg(refused)));
    }

    // ---- the repaired copy -----------------------------------------------------------------

    void repairedCopyBesideTheDamagedFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("nameTaken"); // a file of the copy's first name is there already
        QTest::newRow("broken index: every row") << "index" << false;
        QTest::newRow("malformed table page: the rows still readable") << "table page" << false;
        // Before, the rows just after each damaged page were left out of the copy and counted
        // as lost, though the album as shown read-only held them.
        QTest::newRow("two table pages lost: the rows between and after them") << "two table pages" << false;
        QTest::newRow("headers of every other table page") << "table page headers" << false;
        QTest::newRow("broken free list, the first name taken") << "free list" << true;
    }

    void repairedCopyBesideTheDamagedFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, nameTaken);
        AlbumFixture f(false);
        QVERIFY2(f.ok(), qPrintable(f.error()));
        const QString path = f.path(QStringLiteral("PhotoDB.mdb"));
        QVERIFY(fillAlbum(path));
        QByteArray bytes = readAll(path);
        QVERIFY(damage(bytes, path, kind));
        QVERIFY(writeAll(path, bytes));
        const QString taken = f.path(QStringLiteral("PhotoDB-repaired.mdb"));
        if (nameTaken)
            QVERIFY(writeAll(taken, "someone's file"));
        const QString copy = nameTaken ? f.path(QStringLiteral("PhotoDB-repaired-2.mdb")) : taken;

        ModalSeam::queueAnswer(1); // yes, the repaired copy
        qint16 status = -1;
        QString message;
        OpenDatabases(status, message);
        QCOMPARE(status, qint16(0));
        WaitForAlbumCheck();
        WaitForRepairedCopies();
        const QList<ModalRequest> said = messagesNaming(copy);
        QCOMPARE(said.size(), 2); // the offer, then the copy made
        QVERIFY2(said.last().text.startsWith(QStringLiteral("The repaired copy ")), qPrintable(said.last().text));
        // What the album shows read-only: every photo that can still be read.
        QStringList shownNames;
        {
            RecordsetPtr rows;
            OpenSQLRecordset(status, QStringLiteral("SELECT PicName, PicDesc FROM Photo ORDER BY PicName"), rows, message);
            QCOMPARE(status, qint16(0));
            for (; !rows->eof(); rows->moveNext())
                shownNames << rows->field(0).toString();
        }
        CloseDatabases(status, message);

        QVERIFY(readAll(path) == bytes);
        if (nameTaken)
            QCOMPARE(readAll(taken), QByteArray("someone's file"));
        QCOMPARE(integrity(copy), QStringLiteral("ok"));
        DatabasePtr repaired = Database::open(copy, false, true);
        const int photos = repaired->scalar(QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt();
        QStringList copied;
        {
            const RecordsetPtr rows = repaired->openQuery(QStringLiteral("SELECT PicName FROM Photo ORDER BY PicName"));
            for (; !rows->eof(); rows->moveNext())
                copied << rows->field(0).toString();
        }
        // The copy holds every photo the album showed, and each photo that can be read at all
        // (looked up one by one, up to the highest number an index holds: the date index, which
        // only the broken index's album lacks).
        QCOMPARE(copied, shownNames);
        if (kind != QLatin1String("index"))
            QCOMPARE(copied, readableNames(path));
        // The damage is said in a user's words: the engine's own, naming its routines, come
        // only in the detail line.
        for (const QString &line : said.first().text.split(QLatin1Char('\n'))) {
            QVERIFY2(line.startsWith(QLatin1Char('(')) || !line.contains(QLatin1String("()")), qPrintable(said.first().text));
        }
        if (kind.contains(QLatin1String("table page"))) {
            QVERIFY2(photos > Kept / 2 && photos < Kept, qPrintable(QString::number(photos)));
            QVERIFY(said.last().text.contains(QLatin1String("Photo")));
            // The photos the copy lacks are named, the first few of them.
            QStringList lost;
            for (int i = 0; i < Kept; ++i) {
                const QString name = QStringLiteral("img%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
                if (!repaired->scalar(QStringLiteral("SELECT 1 FROM Photo WHERE PicName = ?"), {name}).isValid())
                    lost << name;
            }
            QVERIFY2(said.last().text.contains(QStringLiteral("%1 photo(s) could not be recovered: %2")
                                                   .arg(lost.size())
                                                   .arg(lost.mid(0, 5).join(QStringLiteral(", ")))),
                     qPrintable(said.last().text));
        } else {
            QCOMPARE(photos, Kept);
        }
        // The rows are whole, keys, names, notes and the numbers handed out included.
        QCOMPARE(repaired->scalar(QStringLiteral("SELECT PicDesc FROM Photo WHERE PicName = 'img0239.jpg'")).toString(),
                 QStringLiteral("note 239").repeated(8));
        QCOMPARE(repaired->scalar(QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID WHERE SubjectName = 'Beach'")).toInt(), 1);
        QCOMPARE(repaired->scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'Photo'")).toInt(), Kept + 120);
        QCOMPARE(repaired->scalar(QStringLiteral("SELECT COUNT(*) FROM IDs")).toInt(), 1);
        repaired->close();
        // The copy opens as a sound album.
        AlbumView.ReadOnlyDB = false;
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(copy, path));
        OpenDatabases(status, message);
        QCOMPARE(status, qint16(0));
        WaitForAlbumCheck();
        QVERIFY(!AlbumView.ReadOnlyDB);
        QCOMPARE(tryToWrite(message), qint16(0));
    }

    // ---- damage met later ------------------------------------------------------------------

    // A change asked for on the window's thread before the check's verdict is in (a big album
    // just opened, a Details edit at once) keeps the window going while it waits: the window's
    // events run, while the user's input and the forms' timers (the commands) wait; the change
    // is made once the verdict is in, and the timers go on after it.
    void changeBeforeTheVerdictKeepsTheWindowGoing()
    {
        AlbumFixture f;
        QVERIFY2(f.ok(), qPrintable(f.error()));
        WaitForAlbumCheck();
        auto verdict = std::make_shared<WriteVerdict>();
        AlbumView.DbPhoto->holdWritesFor(verdict);
        std::atomic_bool turned{false};
        QTimer beat;
        beat.setInterval(5);
        connect(&beat, &QTimer::timeout, this, [&turned] { turned = true; });
        beat.start();
        int commands = 0;
        FormTimer command(nullptr, QStringLiteral("Timer4"), 1, true);
        connect(&command, &FormTimer::timeout, this, [&commands] { ++commands; });
        // The check gives its verdict once the window's thread has turned while it waits.
        std::thread check([&turned, verdict] {
            for (int i = 0; i < 2000 && !turned; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            verdict->allow();
        });
        QString message;
        const qint16 status = tryToWrite(message);
        check.join();
        QCOMPARE(status, qint16(0));
        QVERIFY(turned);
        QCOMPARE(commands, 0);
        QCOMPARE(AlbumView.DbPhoto->scalar(QStringLiteral("SELECT count(*) FROM AlbumID WHERE AlbumName = 'New'")).toInt(), 1);
        QTRY_VERIFY(commands > 0);
    }

    // A verdict that does not come (a check stuck on a disk that stopped answering): the window
    // waits no longer than its limit, its events running meanwhile and no command starting, then
    // the change fails saying why, nothing of it made; once the verdict is in it is made.
    void changeWaitsNoLongerThanItsLimit_data()
    {
        QTest::addColumn<bool>("transaction");
        QTest::newRow("a statement") << false;
        QTest::newRow("a transaction") << true;
    }

    void changeWaitsNoLongerThanItsLimit()
    {
        REQUIRE_OWN_TIME();
        QFETCH(bool, transaction);
        AlbumFixture f;
        QVERIFY2(f.ok(), qPrintable(f.error()));
        WaitForAlbumCheck();
        constexpr int limitMs = 400;
        Database::setVerdictWaitLimitMs(limitMs);
        const auto restore = qScopeGuard([] { Database::setVerdictWaitLimitMs(0); });
        auto verdict = std::make_shared<WriteVerdict>();
        AlbumView.DbPhoto->holdWritesFor(verdict);
        int commands = 0;
        FormTimer command(nullptr, QStringLiteral("Timer4"), 1, true);
        connect(&command, &FormTimer::timeout, this, [&commands] { ++commands; });
        WindowStretch stretch;
        stretch.begin();
        OwnTimer clock;
        qint16 status = 0;
        QString message;
        if (transaction) {
            try {
                AlbumView.DbPhoto->beginTransaction();
                AlbumView.DbPhoto->rollback();
            } catch (const DbError &e) {
                status = qint16(e.number());
                message = e.description();
            }
        } else {
            status = tryToWrite(message);
        }
        const qint64 own = clock.elapsed();
        const qint64 wall = clock.wallElapsed();
        const qint64 longest = stretch.end();
        QCOMPARE(status, qint16(DbErr::Busy));
        QVERIFY2(message.contains(QLatin1String("still being checked")) && message.contains(QLatin1String("not made")),
                 qPrintable(message));
        QVERIFY2(wall >= limitMs, qPrintable(QString::number(wall)));
        QVERIFY2(own < limitMs + 1500, qPrintable(QStringLiteral("the wait took %1 ms of its own").arg(own)));
        QVERIFY2(longest < 200, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longest)));
        QCOMPARE(commands, 0);
        QCOMPARE(AlbumView.DbPhoto->scalar(QStringLiteral("SELECT count(*) FROM AlbumID WHERE AlbumName = 'New'")).toInt(), 0);

        verdict->allow();
        QCOMPARE(tryToWrite(message), qint16(0));
        QCOMPARE(AlbumView.DbPhoto->scalar(QStringLiteral("SELECT count(*) FROM AlbumID WHERE AlbumName = 'New'")).toInt(), 1);
        QTRY_VERIFY(commands > 0);
    }

    // The screen saver reads without a check. Before, a damaged page failed every read of the
    // photo table (the engine's bare "database disk image is malformed" said nothing of which
    // file). Now its reads go on around the damage: a query and a cursor's walk in an index's
    // order read every photo that can still be read, each once, in order; the damage met names
    // the file, and the copies read from take no change.
    void damageMetLaterIsReadAround_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("first table page") << "table page";
        QTest::newRow("two table pages") << "two table pages";
    }

    void damageMetLaterIsReadAround()
    {
        QFETCH(QString, kind);
        AlbumFixture f(false);
        QVERIFY2(f.ok(), qPrintable(f.error()));
        const QString path = f.path(QStringLiteral("PhotoDB.mdb"));
        QVERIFY(fillAlbum(path));
        QByteArray bytes = readAll(path);
        QVERIFY(damage(bytes, path, kind));
        QVERIFY(writeAll(path, bytes));
        const QStringList readable = readableNames(path);
        QVERIFY2(readable.size() > Kept / 2 && readable.size() < Kept, qPrintable(QString::number(readable.size())));

        ScreenSaverRun = true;
        qint16 status = -1;
        QString message;
        OpenDatabases(status, message);
        QCOMPARE(status, qint16(0));
        RecordsetPtr rows;
        OpenSQLRecordset(status, QStringLiteral("SELECT PicName, PicDesc FROM Photo ORDER BY PicName"), rows, message);
        QCOMPARE(status, qint16(0));
        QStringList read;
        for (; !rows->eof(); rows->moveNext())
            read << rows->field(0).toString();
        QCOMPARE(read, readable);
        const QString damage = AlbumView.DbPhoto->damageReadAround();
        QVERIFY2(damage.contains(QDir::toNativeSeparators(path)) && damage.contains(QLatin1String("malformed")),
                 qPrintable(damage));

        RecordsetPtr cursor;
        OpenTable(status, QStringLiteral("Photo"), QStringLiteral("PicName"), cursor, message);
        QCOMPARE(status, qint16(0));
        QStringList walked;
        for (cursor->moveFirst(); !cursor->eof(); cursor->moveNext())
            walked << cursor->field(QStringLiteral("PicName")).toString();
        QCOMPARE(walked, readable);
        cursor->close();

        QCOMPARE(tryToWrite(message), qint16(DbErr::ReadOnly));
        QCOMPARE(int(AlbumView.DbPhoto->scalar(QStringLiteral("SELECT count(*) FROM AlbumID WHERE AlbumName = 'New'")).toInt()), 0);
        CloseDatabases(status, message);
        QVERIFY(readAll(path) == bytes);
    }
};

QTEST_MAIN(TestAlbumCheck)
#include "tst_albumcheck.moc"
