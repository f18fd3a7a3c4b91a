// The album database is checked before anything writes into it: another program's file in its
// place is refused and left byte for byte; a damaged album (a broken free list, index or table
// page) is named, kept read-only and never switched to the write-ahead log, with a repaired
// copy made beside it on request; damage met later names the file.

#include "AlbumFixture.h"
#include "DamagedAlbum.h"

#include "data/AccessAdr.h"
#include "data/AccessCommon.h"
#include "data/AlbumCheck.h"
#include "data/AlbumState.h"
#include "platform/forms/ModalSeam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTest>

#include <sqlite3.h>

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

qint16 tryToWrite(QString &message)
{
    qint16 status = 0;
    ExecuteSQL(status, QStringLiteral("INSERT INTO AlbumID (AlbumName) VALUES (?)"), message, {QStringLiteral("New")});
    return status;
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
        QTest::addColumn<bool>("saver");
        QTest::addColumn<QString>("why");
        const QString foo = QStringLiteral("CREATE TABLE Foo (Id INTEGER PRIMARY KEY, Text TEXT);"
                                           "INSERT INTO Foo (Text) VALUES ('kept');");
        const QString none = QStringLiteral("holds none of the album's tables");
        QTest::newRow("one table of its own") << foo << false << false << none;
        QTest::newRow("one table of its own, rows in its log") << foo << true << false << none;
        QTest::newRow("one table of its own, in the screen saver") << foo << false << true << none;
        QTest::newRow("a table of its own named Photo")
            << QStringLiteral("CREATE TABLE Photo (Id INTEGER, Data BLOB); INSERT INTO Photo VALUES (1, x'00');")
            << false << false << "lacks the album's tables AlbumID, AlbumSubjectID, PathID, CutCopyPhoto, CutCopySubjectID";
    }

    // Before, the upgrade took the file for an old album: it said "The Sequence Number will be
    // assigned..." and wrote the album's tables into it.
    void foreignFileIsLeftAsItIs()
    {
        QFETCH(QString, schema);
        QFETCH(bool, log);
        QFETCH(bool, saver);
        QFETCH(QString, why);
        AlbumFixture f(false);
        QVERIFY2(f.ok(), qPrintable(f.error()));
        const QString path = f.path(QStringLiteral("PhotoDB.mdb"));
        QVERIFY(QFile::remove(path));
        {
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
        const QByteArray before = readAll(path);
        const QByteArray logBefore = readAll(path + QStringLiteral("-wal"));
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
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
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

    // The album as this program keeps it, with the write-ahead log: its writes go ahead after
    // the quick look, and the full look beside them finds a key of an index changed; from then
    // on the album is read-only and says so, once.
    void damageFoundByTheFullLookTakesTheWritesBack()
    {
        AlbumFixture f(false);
        QVERIFY2(f.ok(), qPrintable(f.error()));
        const QString path = f.path(QStringLiteral("PhotoDB.mdb"));
        QVERIFY(fillAlbum(path));
        {
            DatabasePtr keeper = Database::open(path, false, false);
            QVERIFY(keeper->useWriteAheadLog());
            keeper->close();
        }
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

    // Copies of the album with bits flipped at seeded places: every copy the engine's check
    // calls damaged opens read-only with the message naming it (or, where not even its tables
    // can be read, is refused with a message naming it), is never switched to the write-ahead
    // log and keeps every byte.
    void bitFlippedCopiesAreNeverWritten()
    {
        AlbumFixture f(false);
        QVERIFY2(f.ok(), qPrintable(f.error()));
        const QString path = f.path(QStringLiteral("PhotoDB.mdb"));
        QVERIFY(fillAlbum(path));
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
        CloseDatabases(status, message);

        QVERIFY(readAll(path) == bytes);
        if (nameTaken)
            QCOMPARE(readAll(taken), QByteArray("someone's file"));
        QCOMPARE(integrity(copy), QStringLiteral("ok"));
        DatabasePtr repaired = Database::open(copy, false, true);
        const int photos = repaired->scalar(QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt();
        if (kind == QLatin1String("table page")) {
            QVERIFY2(photos > Kept / 2 && photos < Kept, qPrintable(QString::number(photos)));
            QVERIFY(said.last().text.contains(QLatin1String("Photo")));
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

    // An album whose list of tables cannot be read is refused, in a message that names the
    // file and says it is damaged once, with the engine's words once after it. Before, the
    // refusal said it twice: "The database ... is damaged; it was left as it is. (The database
    // ... is damaged (malformed database schema ...).)".
    void damagedSchemaIsSaidOnce()
    {
        AlbumFixture f(false);
        QVERIFY2(f.ok(), qPrintable(f.error()));
        const QString path = f.path(QStringLiteral("PhotoDB.mdb"));
        QVERIFY(fillAlbum(path));
        QByteArray bytes = readAll(path);
        QVERIFY(damage(bytes, path, QStringLiteral("schema")));
        QVERIFY(writeAll(path, bytes));
        qint16 status = 0;
        QString message;
        OpenDatabases(status, message);
        QVERIFY(status != 0);
        const QString shown = QDir::toNativeSeparators(path);
        QVERIFY2(message.count(shown) == 1 && message.count(QLatin1String("damaged")) == 1
                     && message.count(QLatin1String("malformed database schema")) == 1,
                 qPrintable(message));
        CloseDatabases(status, message);
        QVERIFY(readAll(path) == bytes);
    }

    // ---- damage met later ------------------------------------------------------------------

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
